#include "browser/peer_owner.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/os_error.hpp"

namespace pelt::browser {
namespace {

// How the table writes an end: the address as the 32-bit word it is in
// memory (network byte order read natively) and the port, both in
// upper-case hexadecimal: "0100007F:1F90" for 127.0.0.1:8080 on x86.
std::string table_form(const Ipv4End& end) {
  std::uint32_t word;
  std::memcpy(&word, end.address.data(), sizeof word);
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", word, static_cast<unsigned>(end.port));
  return text;
}

}  // namespace

std::optional<unsigned> tcp_socket_owner(std::string_view table, const Ipv4End& end,
                                         const Ipv4End& peer) {
  const std::string local = table_form(end);
  const std::string remote = table_form(peer);
  std::istringstream lines{std::string{table}};
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    std::istringstream fields{line};
    std::string slot, local_address, remote_address, state, queues, timer, retransmits;
    unsigned uid;
    if (!(fields >> slot >> local_address >> remote_address >> state >> queues >> timer >>
          retransmits >> uid))
      continue;
    if (local_address == local && remote_address == remote)
      return uid;
  }
  return std::nullopt;
}

Result<std::optional<unsigned>> loopback_client_owner(const Ipv4End& client,
                                                      const Ipv4End& server) {
  std::ifstream file{"/proc/net/tcp"};
  if (!file)
    return fail(base::os_error_text(errno));
  std::ostringstream text;
  text << file.rdbuf();
  return tcp_socket_owner(text.str(), client, server);
}

}  // namespace pelt::browser
