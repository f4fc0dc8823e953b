#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace pelt::browser {

// One end of an IPv4 TCP connection.
struct Ipv4End {
  std::array<unsigned char, 4> address;  // in the order written: 127.0.0.1 is {127, 0, 0, 1}
  std::uint16_t port;
};

// The user id that owns the socket at `end` connected to `peer`, as the
// kernel's table of IPv4 TCP sockets (the text of /proc/net/tcp) lists it;
// nothing when the table has no such socket.
std::optional<unsigned> tcp_socket_owner(std::string_view table, const Ipv4End& end,
                                         const Ipv4End& peer);

// The same, read from this machine's table: who runs the client at `client`
// that is connected to our `server` end. Only a client on this machine can
// be found.
Result<std::optional<unsigned>> loopback_client_owner(const Ipv4End& client, const Ipv4End& server);

}  // namespace pelt::browser
