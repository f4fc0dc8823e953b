#include "browser/hand_offs.hpp"

#include <system_error>

namespace pelt::browser {

HandOffs::HandOffs(platform::Platform platform, HandOffLimits limits)
    : platform_(platform), limits_(limits) {}

void HandOffs::reap_finished() {
  // A finished thread has at most its last instructions left: joining it
  // here is short.
  std::erase_if(threads_, [](const Thread& t) { return t.done->load(); });
}

Status HandOffs::start(std::optional<StagedDownload> staged) {
  std::lock_guard lock{mutex_};
  if (stopped_)
    return {};  // the program is ending; `staged` is deleted on return
  reap_finished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::jthread thread{[this, done, staged = std::move(staged)](std::stop_token stop) mutable {
      serve_download(platform_, std::move(staged), limits_, stop);
      done->store(true);
    }};
    threads_.push_back({std::move(done), std::move(thread)});
  } catch (const std::system_error& error) {
    return fail(std::string{"无法启动文件传送："} + error.what());
  }
  return {};
}

void HandOffs::stop_all() {
  std::list<Thread> ending;
  {
    std::lock_guard lock{mutex_};
    stopped_ = true;
    ending.swap(threads_);
  }
  for (auto& t : ending) t.thread.request_stop();
  ending.clear();  // joins
}

std::size_t HandOffs::running() {
  std::lock_guard lock{mutex_};
  reap_finished();
  return threads_.size();
}

}  // namespace pelt::browser
