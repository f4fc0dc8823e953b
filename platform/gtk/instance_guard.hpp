#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/runtime.hpp"

namespace pelt::platform::gtk {

// One running instance per user: the first process holds a lock file and
// listens on a socket beside it; a later start finds the lock taken and
// sends the running one a message over the socket.
//
// A message is one short line of text (a word such as "wake"), ended by a
// newline or by the sender closing its side; the running instance answers
// "ok\n" once it has acted on it. Clients are read as their bytes arrive,
// never waited for: any process of the user can connect and stay silent,
// and that must not hold up the window.
class InstanceGuard {
 public:
  // A message longer than this is no message of ours: the client is dropped.
  static constexpr std::size_t kMaxMessageBytes = 64;
  // Clients read at once; a new one beyond this pushes out the oldest.
  static constexpr std::size_t kMaxClients = 8;
  // How long a client has, from its connection, to say its line.
  static constexpr std::chrono::milliseconds kClientDeadline{1000};

  // Runs on the UI thread with the line, without its newline.
  using MessageHandler = std::function<void(std::string_view message)>;

  InstanceGuard() = default;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  // A later start wakes the running one only when `hand_over` says so.
  Result<InstanceRole> claim(const std::filesystem::path& folder, HandOver hand_over);

  // Starts answering later starts on the UI thread's main loop.
  void listen(MessageHandler on_message);

  // Clients connected and not yet answered or dropped.
  std::size_t clients_waiting() const { return clients_.size(); }

 private:
  struct Client {
    int fd = -1;
    unsigned watch = 0;
    unsigned timer = 0;
    std::string text;  // what has arrived so far
  };

  void accept_clients();
  void add_client(int fd);
  // Reads what client `id` has sent; answers it once its line is whole.
  void read_client(std::uint64_t id);
  void drop_client(std::uint64_t id);
  void drop_oldest_client();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  unsigned source_ = 0;
  std::filesystem::path socket_path_;
  MessageHandler on_message_;
  std::map<std::uint64_t, Client> clients_;  // by arrival: the first is the oldest
  std::uint64_t next_client_ = 1;
};

// The line a second start sends for `what` (wake or toggle), and what a
// received line asks for.
std::string_view hand_over_word(HandOver what);
HandOver hand_over_of(std::string_view message);

}  // namespace pelt::platform::gtk
