/*
 * Looks up which user owns the client end of a loopback TCP connection, first in a fixed table in
 * the kernel's format, then for a real connection made by the test itself. The table test needs no
 * network, while the real one ties the lookup to the running kernel.
 */
#include "browser/peer_owner.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/browser/http_client.hpp"

namespace pelt::browser {
namespace {

// A table as the kernel writes it on a little-endian machine.
constexpr std::string_view kTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
    "311782 1 0000000054668ba0 100 0 0 10 0\n"
    "   1: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1001        0 "
    "312509 1 0000000003c810ff 20 4 30 10 -1\n"
    "   2: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "312510 1 0000000003c810ff 20 4 30 10 -1\n";

TEST(TcpSocketOwner, FindsTheSocketOfExactlyThatConnection) {
  if (htonl(1) == 1)
    GTEST_SKIP() << "the table above is written for a little-endian machine";
  // Ports are plain hexadecimal in the table: 8080 is 1F90 and 54321 is D431.
  const Ipv4End server{{127, 0, 0, 1}, 8080};
  const Ipv4End client{{127, 0, 0, 1}, 54321};
  // Row 1 has the client as its local end, hence 1001. Swapped, row 2 matches; row 0 shares that
  // local end but has no remote, so it must not.
  EXPECT_EQ(tcp_socket_owner(kTable, client, server), 1001u);
  EXPECT_EQ(tcp_socket_owner(kTable, server, client), 1000u);
  EXPECT_EQ(tcp_socket_owner(kTable, {{127, 0, 0, 1}, 54322}, server), std::nullopt);
  EXPECT_EQ(tcp_socket_owner(kTable, {{127, 0, 0, 2}, 54321}, server), std::nullopt);
  EXPECT_EQ(tcp_socket_owner("", client, server), std::nullopt);
}

TEST(LoopbackClientOwner, IsThisProcessesUserForItsOwnConnection) {
  boost::asio::io_context io;
  // Port 0 lets the kernel pick a free one.
  boost::asio::ip::tcp::acceptor acceptor{io, {boost::asio::ip::address_v4::loopback(), 0}};
  testing::Connection client{acceptor.local_endpoint().port()};
  auto accepted = acceptor.accept();
  const auto remote = accepted.remote_endpoint();
  const auto owner = loopback_client_owner({remote.address().to_v4().to_bytes(), remote.port()},
                                           {{127, 0, 0, 1}, acceptor.local_endpoint().port()});
  ASSERT_TRUE(owner.has_value()) << owner.error();
  EXPECT_EQ(*owner, ::geteuid());
}

}  // namespace
}  // namespace pelt::browser
