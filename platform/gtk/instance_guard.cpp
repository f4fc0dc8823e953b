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

#include "platform/os_error.hpp"

namespace pelt::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// How long a second start keeps trying to reach the first one.
constexpr auto kHandOverLimit = std::chrono::seconds(10);

std::string os_error(std::string_view what) {
  return std::string{what} + ": " + os_error_text(errno);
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
  return what == HandOver::toggle ? "toggle\n" : "wake\n";
}

HandOver hand_over_of(std::string_view message) {
  // Older programs said "wake" and nothing else; anything that is not the
  // toggle word keeps that meaning.
  return message.starts_with("toggle") ? HandOver::toggle : HandOver::wake;
}

namespace {

// The second start's side: say what it asks for and wait for the running
// instance to confirm. Any failure still ends this process quietly.
void tell_running(const std::filesystem::path& socket_path, HandOver what) {
  const auto deadline = Clock::now() + kHandOverLimit;
  auto address = socket_address(socket_path);
  if (!address)
    return;
  while (Clock::now() < deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
      const std::string_view word = hand_over_word(what);
      if (::send(fd, word.data(), word.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(word.size()) &&
          wait_for(fd, POLLIN, deadline)) {
        char answer[8];
        (void)::recv(fd, answer, sizeof answer, 0);
      }
      ::close(fd);
      return;
    }
    ::close(fd);
    // The running instance may still be starting up and not listening yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

InstanceGuard::~InstanceGuard() {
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
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK)
      return fail(os_error("cannot lock " + lock_path.string()));
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (hand_over != HandOver::quiet)
      tell_running(socket_path_, hand_over);
    return InstanceRole::handed_over;
  }

  // We hold the lock, so any socket file left here belongs to a process
  // that has ended.
  ::unlink(socket_path_.c_str());
  auto address = socket_address(socket_path_);
  if (!address)
    return std::unexpected(address.error());
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0)
    return fail(os_error("cannot create the instance socket"));
  if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
      ::listen(listen_fd_, 8) != 0) {
    return fail(os_error("cannot listen on " + socket_path_.string()));
  }
  return InstanceRole::primary;
}

void InstanceGuard::listen(std::function<void(HandOver)> on_hand_over) {
  if (listen_fd_ < 0)
    return;
  on_hand_over_ = std::move(on_hand_over);
  source_ = g_unix_fd_add(
      listen_fd_, G_IO_IN,
      [](int fd, GIOCondition, gpointer data) -> gboolean {
        auto& guard = *static_cast<InstanceGuard*>(data);
        for (;;) {
          const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (client < 0)
            break;
          // Read what the second start asks for so the peer's send
          // completes, then confirm.
          HandOver what = HandOver::wake;
          if (wait_for(client, POLLIN, Clock::now() + std::chrono::milliseconds(500))) {
            char request[64];
            const ssize_t got = ::recv(client, request, sizeof request, MSG_DONTWAIT);
            if (got > 0)
              what = hand_over_of(std::string_view{request, static_cast<std::size_t>(got)});
          }
          if (guard.on_hand_over_)
            guard.on_hand_over_(what);
          static constexpr char kDone[] = "ok\n";
          (void)::send(client, kDone, sizeof kDone - 1, MSG_NOSIGNAL);
          ::close(client);
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

}  // namespace pelt::platform::gtk
