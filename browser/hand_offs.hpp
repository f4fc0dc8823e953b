#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "browser/hand_off.hpp"

namespace pelt::browser {

// The running hand-off threads, one per completed download. They never
// touch the registry; this only lets the program end them before it goes.
class HandOffs {
 public:
  explicit HandOffs(platform::Platform platform, HandOffLimits limits = {});
  ~HandOffs() { stop_all(); }
  HandOffs(const HandOffs&) = delete;
  HandOffs& operator=(const HandOffs&) = delete;

  // Runs serve_download for `staged` on a new thread and returns at once.
  // When no thread can be started, the staged download is deleted and the
  // error comes back.
  Status start(std::optional<StagedDownload> staged);

  // Asks every hand-off to end, waits for their threads and refuses new
  // ones from here on. Their servers close and their folders are deleted.
  void stop_all();

  // Hand-offs that have not ended yet.
  std::size_t running();

 private:
  struct Thread {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  void reap_finished();  // with mutex_ held

  platform::Platform platform_;
  HandOffLimits limits_;
  std::mutex mutex_;
  std::list<Thread> threads_;  // guarded by mutex_
  bool stopped_ = false;       // guarded by mutex_
};

}  // namespace pelt::browser
