#pragma once

// An in-memory runtime for testing host logic: windows and views are
// records, every call is logged in order, and any operation can be told to
// fail once. The "UI thread" is whichever thread runs the posted tasks.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.hpp"

namespace pelt::testing {

struct FakeWindow {
  platform::WindowOptions options;
  std::string title;
  bool visible = false;
  bool minimised = false;
  bool maximised = false;
  bool enabled = true;
  platform::PhysicalSize size;
  platform::PhysicalPosition position;
  double scale = 1;
};

struct FakeView {
  platform::WebViewOptions options;
  platform::LogicalRect bounds;
  std::string address;
  std::vector<std::string> scripts_run;
  std::vector<platform::ScriptResultHandler> pending_results;
};

class FakePlatform {
 public:
  FakePlatform();
  platform::Platform platform();

  // Makes the next call of `operation` (e.g. "set_bounds") fail with `error`.
  void fail_next(const std::string& operation, const std::string& error);

  // Runs everything posted so far, and what that posts in turn.
  void run_posted();

  std::vector<std::string> log() const;
  void clear_log();

  // Direct access for assertions and set-up; hold no reference across calls
  // that may add or remove windows or views.
  FakeWindow* window(std::string_view label);
  FakeView* view(std::string_view label);
  std::vector<std::string> opened_addresses() const;
  std::vector<std::pair<std::string, std::string>> message_boxes() const;
  std::optional<int> exit_requested() const;

  // How many evaluations in `label` wait for their value.
  std::size_t pending_scripts(std::string_view label) const;

  // Hands the value of the oldest pending script evaluation in `label`.
  bool answer_script(std::string_view label, Result<std::string> json);

  // Tests may set these before the code under test runs.
  Status next_open_result;  // what open_with_default_handler answers

 private:
  friend class FakeLoopImpl;
  friend class FakeWindowsImpl;
  friend class FakeViewsImpl;
  friend class FakeDialogsImpl;
  friend class FakeDesktopImpl;

  Status take_failure(const std::string& operation);
  void record(std::string entry);

  mutable std::recursive_mutex mutex_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::map<std::string, FakeView, std::less<>> views_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> log_;
  std::deque<platform::UiTask> posted_;
  std::vector<std::string> opened_;
  std::vector<std::pair<std::string, std::string>> boxes_;
  std::optional<int> exit_code_;

  std::unique_ptr<platform::EventLoop> loop_;
  std::unique_ptr<platform::Windows> windows_api_;
  std::unique_ptr<platform::WebViews> views_api_;
  std::unique_ptr<platform::Dialogs> dialogs_api_;
  std::unique_ptr<platform::Desktop> desktop_api_;
};

// A runtime around a FakePlatform: the instance role is set by the test and
// run() drains posted work until an exit is requested.
class FakeRuntime final : public platform::Runtime {
 public:
  explicit FakeRuntime(FakePlatform& fake) : fake_(fake) {}

  platform::InstanceRole role = platform::InstanceRole::primary;
  Status start_result;
  std::optional<platform::RuntimeConfig> config;
  platform::Events events;
  std::vector<std::string> calls;
  // Runs inside run() before the loop drains, as the user would act.
  std::function<void(FakeRuntime&)> while_running;

  Result<platform::InstanceRole> claim_instance(std::string_view identifier) override;
  Status start(platform::RuntimeConfig config, platform::Events events) override;
  int run() override;
  platform::Platform platform() override { return fake_.platform(); }

 private:
  FakePlatform& fake_;
};

}  // namespace pelt::testing
