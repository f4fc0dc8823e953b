#include "platform/gtk/instance_guard.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "base/os_error.hpp"

namespace pelt::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// How long a second start keeps trying to reach the first one.
constexpr auto kHandOverLimit = std::chrono::seconds(10);

std::string os_error(std::string_view what) {
  return std::string{what} + ": " + base::os_error_text(errno);
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof(address.sun_path))
    return fail("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0)
      return true;
    if (ready == 0 || errno != EINTR)
      return false;
  }
}

}  // namespace

std::string_view hand_over_word(HandOver what) {
  switch (what) {
    case HandOver::toggle:
      return "toggle\n";
    case HandOver::quit:
      return "quit\n";
    case HandOver::wake:
    case HandOver::quiet:
      break;
  }
  return "wake\n";
}

HandOver hand_over_of(std::string_view message) {
  // Older programs said "wake" and nothing else; anything that is not the
  // toggle word keeps that meaning.
  if (message.starts_with("toggle"))
    return HandOver::toggle;
  if (message.starts_with("quit"))
    return HandOver::quit;
  return HandOver::wake;
}

namespace {

// The second start's side. True when the running instance listens: it has
// then been told `what` (nothing for HandOver::quiet; a connection closed
// without a word is dropped there) and, within `deadline`, said it is done.
bool tell_running(const sockaddr_un& address, HandOver what, Clock::time_point deadline) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return false;
  }
  if (what != HandOver::quiet) {
    const std::string_view word = hand_over_word(what);
    if (::send(fd, word.data(), word.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(word.size()) &&
        wait_for(fd, POLLIN, deadline)) {
      char answer[8];
      (void)::recv(fd, answer, sizeof answer, 0);
    }
  }
  ::close(fd);
  return true;
}

// What a client's GLib sources carry: the client is looked up again on each
// call, since it may have been dropped in the meantime.
struct ClientRef {
  InstanceGuard* guard;
  std::uint64_t id;
};

void free_client_ref(gpointer data) {
  delete static_cast<ClientRef*>(data);
}

}  // namespace

InstanceGuard::~InstanceGuard() {
  while (!clients_.empty()) drop_client(clients_.begin()->first);
  if (source_ != 0)
    g_source_remove(source_);
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    std::error_code ignored;
    std::filesystem::remove(socket_path_, ignored);
  }
  if (lock_fd_ >= 0)
    ::close(lock_fd_);
}

Result<InstanceRole> InstanceGuard::claim(const std::filesystem::path& folder, HandOver hand_over) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return fail("cannot create " + folder.string() + ": " + error.message());
  // The lock and socket must be ours alone: refuse a folder someone else
  // owns (possible for the fallback folder in the shared temp folder).
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return fail("unsafe runtime folder " + folder.string());
  }
  ::chmod(folder.c_str(), 0700);

  const auto lock_path = folder / "instance.lock";
  socket_path_ = folder / "instance.sock";
  lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0)
    return fail(os_error("cannot open " + lock_path.string()));
  auto address = socket_address(socket_path_);
  if (!address)
    return std::unexpected(address.error());
  // The lock may be held by an instance that runs (it listens, or soon
  // will: it may still be starting) or, for a moment, by `--list-apps`
  // looking whether one runs: try again until one of them answers.
  const auto deadline = Clock::now() + kHandOverLimit;
  while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    if (errno != EWOULDBLOCK)
      return fail(os_error("cannot lock " + lock_path.string()));
    if (tell_running(*address, hand_over, deadline) || Clock::now() >= deadline) {
      ::close(lock_fd_);
      lock_fd_ = -1;
      return InstanceRole::handed_over;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // We hold the lock, so any socket file left here belongs to a process
  // that has ended.
  ::unlink(socket_path_.c_str());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0)
    return fail(os_error("cannot create the instance socket"));
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
      ::listen(listen_fd_, 32) != 0) {
    return fail(os_error("cannot listen on " + socket_path_.string()));
  }
  return InstanceRole::primary;
}

void InstanceGuard::listen(MessageHandler on_message) {
  if (listen_fd_ < 0)
    return;
  on_message_ = std::move(on_message);
  source_ = g_unix_fd_add(
      listen_fd_, G_IO_IN,
      [](int, GIOCondition, gpointer data) -> gboolean {
        static_cast<InstanceGuard*>(data)->accept_clients();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void InstanceGuard::accept_clients() {
  // A bounded batch per turn of the loop: a flood of connections cannot
  // keep the loop here, and what is left is still readable next turn.
  for (int taken = 0; taken < 64; ++taken) {
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0)
      return;
    add_client(client);
  }
}

void InstanceGuard::add_client(int fd) {
  if (clients_.size() >= kMaxClients)
    drop_oldest_client();
  const std::uint64_t id = next_client_++;
  Client& client = clients_[id];
  client.fd = fd;
  client.watch = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](int, GIOCondition, gpointer data) -> gboolean {
        const auto& ref = *static_cast<ClientRef*>(data);
        ref.guard->read_client(ref.id);
        return G_SOURCE_CONTINUE;
      },
      new ClientRef{this, id}, free_client_ref);
  client.timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kClientDeadline.count()),
      [](gpointer data) -> gboolean {
        const auto& ref = *static_cast<ClientRef*>(data);
        auto found = ref.guard->clients_.find(ref.id);
        if (found != ref.guard->clients_.end()) {
          found->second.timer = 0;  // ends with this call
          ref.guard->drop_client(ref.id);
        }
        return G_SOURCE_REMOVE;
      },
      new ClientRef{this, id}, free_client_ref);
  // A second start sends its line right after connecting: it is usually
  // here already.
  read_client(id);
}

void InstanceGuard::read_client(std::uint64_t id) {
  auto found = clients_.find(id);
  if (found == clients_.end())
    return;
  Client& client = found->second;
  bool ended = false;
  for (;;) {
    char buffer[kMaxMessageBytes + 1];
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      client.text.append(buffer, static_cast<std::size_t>(got));
      if (client.text.find('\n') != std::string::npos || client.text.size() > kMaxMessageBytes)
        break;
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    ended = true;  // the client closed its side, or the connection failed
    break;
  }
  const std::size_t newline = client.text.find('\n');
  const std::size_t length = newline != std::string::npos ? newline : client.text.size();
  if (length > kMaxMessageBytes || (newline == std::string::npos && ended && length == 0)) {
    drop_client(id);
    return;
  }
  if (newline == std::string::npos && !ended)
    return;  // more to come

  const std::string message = client.text.substr(0, length);
  const int fd = std::exchange(client.fd, -1);
  drop_client(id);
  // The handler may turn the loop (a dialog): the client is already out of
  // the table, and nothing of ours is touched after it returns.
  if (on_message_)
    on_message_(message);
  static constexpr char kDone[] = "ok\n";
  (void)::send(fd, kDone, sizeof kDone - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

void InstanceGuard::drop_client(std::uint64_t id) {
  auto found = clients_.find(id);
  if (found == clients_.end())
    return;
  Client client = std::move(found->second);
  clients_.erase(found);
  if (client.watch != 0)
    g_source_remove(client.watch);
  if (client.timer != 0)
    g_source_remove(client.timer);
  if (client.fd >= 0)
    ::close(client.fd);
}

void InstanceGuard::drop_oldest_client() {
  if (!clients_.empty())
    drop_client(clients_.begin()->first);
}

}  // namespace pelt::platform::gtk
