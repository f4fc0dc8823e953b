#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

// How often the files in one folder are opened, by the kernel's own count
// (inotify): a test sees every read of a file, whoever makes it, without a
// seam in the code that reads. The kernel merges an event into the one
// before it when the two are the same, so the watch takes the closes too:
// opens that follow one another each end with a close in between.
namespace pelt::testing {

class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0)
      watching_ = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE) >= 0;
  }
  ~OpenWatch() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watching() const { return watching_; }

  // The opens of `name` since the last call, or since the watch began. An
  // open is in the queue by the time the call that made it returns.
  int opens(std::string_view name) {
    int count = 0;
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t size; (size = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_OPEN) != 0 && event->len > 0 && name == event->name)
          ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int fd_;
  bool watching_ = false;
};

}  // namespace pelt::testing
