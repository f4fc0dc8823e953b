#pragma once

// A stand-in desktop for hand-off tests: the "default browser" only records
// the address it is asked to open, and the message boxes record what they
// said and whether the staged folder was already gone at that moment.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop_services.hpp"
#include "platform/event_loop.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::browser::testing {

class StandInBrowser final : public platform::Desktop {
 public:
  void set_program_icon(std::vector<platform::Image>) override {}
  void set_launcher_count(std::int64_t) override {}
  Status start_program(const std::vector<std::string>&) override { return fail("not here"); }
  Status open_with_default_handler(std::string_view address) override {
    std::lock_guard lock{mutex_};
    if (!result)
      return result;
    opened_.emplace_back(address);
    changed_.notify_all();
    return {};
  }

  // The `index`-th address opened, once it has been.
  std::string wait_for(std::size_t index = 0,
                       std::chrono::milliseconds timeout = std::chrono::seconds{10}) {
    std::unique_lock lock{mutex_};
    if (!changed_.wait_for(lock, timeout, [&] { return opened_.size() > index; }))
      return {};
    return opened_[index];
  }

  std::vector<std::string> opened() {
    std::lock_guard lock{mutex_};
    return opened_;
  }

  Status result;  // set before the hand-off starts

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> opened_;
};

struct Box {
  std::string title;
  std::string text;
  bool folder_existed;
};

class BoxRecorder final : public platform::Dialogs {
 public:
  void message_box(std::string_view title, std::string_view text) override {
    std::lock_guard lock{mutex_};
    boxes_.push_back({std::string{title}, std::string{text},
                      !watched.empty() && std::filesystem::exists(watched)});
  }
  void post_message_box(std::string_view title, std::string_view text) override {
    message_box(title, text);
  }
  std::vector<Box> boxes() {
    std::lock_guard lock{mutex_};
    return boxes_;
  }

  std::filesystem::path watched;  // set before the hand-off starts

 private:
  std::mutex mutex_;
  std::vector<Box> boxes_;
};

// The fake runtime with the stand-ins above for browser and boxes.
struct HandOffDesktop {
  HandOffDesktop() {
    auto base = fake.platform();
    platform.emplace(platform::Platform{base.loop, base.windows, base.views, boxes, browser,
                                        base.tray, base.network});
  }
  pelt::testing::FakePlatform fake;
  StandInBrowser browser;
  BoxRecorder boxes;
  std::optional<platform::Platform> platform;
};

}  // namespace pelt::browser::testing
