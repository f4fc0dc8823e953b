#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "app/application.hpp"
#include "app/commands.hpp"
#include "base/folders.hpp"
#include "base/json_text.hpp"
#include "base/origin.hpp"
#include "hotkeys/desktop_route.hpp"
#include "platform/page_requests.hpp"
#include "settings/settings_file.hpp"
#include "shell/labels.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/open_watch.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

using namespace shell;

using testing::FakePlatform;
using testing::FakeRuntime;

class Startup : public ::testing::Test {
 protected:
  std::filesystem::path settings_folder() const { return home.config() / "app.ferrow.desktop"; }
  void write_settings(const std::string& text) {
    std::filesystem::create_directories(settings_folder());
    std::ofstream{settings_folder() / "settings.json"} << text;
  }

  testing::TempHome home;
  FakePlatform fake;
  FakeRuntime runtime{fake};
  CommandTable commands = command_table();
};

TEST_F(Startup, BuildsTheShellWindowHiddenShowsItThenAddsTheTrayIcon) {
  runtime.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
  EXPECT_EQ(run_application(runtime, commands), 0);

  EXPECT_EQ(runtime.calls, (std::vector<std::string>{"claim_instance app.ferrow.desktop", "start",
                                                     "open_keyboard", "run", "exit"}));
  const auto log = fake.log();
  ASSERT_GE(log.size(), 6u);
  // The shortcut service comes before any window, the tray icon after them.
  // The window's edge takes the remembered theme (none yet: light) before it shows.
  EXPECT_EQ(std::vector(log.begin(), log.begin() + 6),
            (std::vector<std::string>{"runtime.open_keyboard", "window.create main",
                                      "window.frame_light main", "view.create shell",
                                      "window.show main", "tray.create"}));
  ASSERT_TRUE(fake.tray());
  EXPECT_EQ(fake.tray()->tooltip, "Pelt · 青舟");

  const auto& window = fake.window(kMainWindow)->options;
  EXPECT_EQ(window.title, "Pelt · 青舟");
  EXPECT_EQ(window.size, (base::LogicalSize{1040, 700}));
  EXPECT_EQ(window.min_size, (base::LogicalSize{410, 430}));
  EXPECT_TRUE(window.centred && window.resizable && window.shadow && window.taskbar);
  EXPECT_FALSE(window.transparent);

  const auto& shell = fake.view(kShellView)->options;
  EXPECT_EQ(shell.window, "main");
  EXPECT_EQ(shell.address, base::app_url("index.html"));
  EXPECT_TRUE(shell.program_page);
  EXPECT_EQ(shell.bounds, (base::LogicalRect{0, 0, 1040, 700}));
}

TEST_F(Startup, ASavedSiteStartsLoadingFirstAndTheShellPageLetsItGoFirst) {
  write_settings(R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})");
  runtime.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
  EXPECT_EQ(run_application(runtime, commands), 0);

  const auto log = fake.log();
  const auto at = [&](const std::string& entry) {
    return std::ranges::find(log, entry) - log.begin();
  };
  EXPECT_LT(at("window.create main"), at("view.create site"));
  EXPECT_LT(at("view.create site"), at("view.create shell"));
  EXPECT_LT(at("view.create shell"), at("window.show main"));
  ASSERT_TRUE(fake.view(kSiteView) && fake.view(kShellView));
  EXPECT_EQ(fake.view(kSiteView)->address, "https://example.com/");
  EXPECT_FALSE(fake.view(kSiteView)->options.load_after);
  const auto& after = fake.view(kShellView)->options.load_after;
  ASSERT_TRUE(after);
  EXPECT_EQ(after->view, kSiteView);
  // A slow website holds the bar back for a moment only.
  EXPECT_GT(after->at_most.count(), 0);
  EXPECT_LE(after->at_most.count(), 1000);
  // The shell page made after the site still gets only the bar.
  EXPECT_EQ(fake.view(kShellView)->bounds, (base::LogicalRect{0, 0, 1040, 40}));
  EXPECT_EQ(fake.view(kSiteView)->bounds, (base::LogicalRect{0, 40, 1040, 660}));
}

TEST_F(Startup, TheSavedProxyIsTheEngines) {
  write_settings(
      R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G", "proxy": "http://127.0.0.1:3128"})");
  runtime.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
  EXPECT_EQ(run_application(runtime, commands), 0);
  EXPECT_EQ(fake.network_proxy(),
            (platform::NetworkProxy{.mode = platform::NetworkProxy::Mode::custom,
                                    .address = "http://127.0.0.1:3128"}));
}

TEST_F(Startup, TheSavedSpellingLanguagesAreTheCheckers) {
  write_settings(R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G",
                     "spell_languages": ["de-DE", "en-US"]})");
  runtime.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
  EXPECT_EQ(run_application(runtime, commands), 0);
  EXPECT_EQ(fake.spelling_languages(),
            (std::optional<std::vector<std::string>>{{"de_DE", "en_US"}}));
}

TEST_F(Startup, WithoutASiteTheShellPageLoadsAtOnce) {
  for (const char* settings : {static_cast<const char*>(nullptr),
                               R"({"url": "ftp://example.com/", "shortcut": "Ctrl+Alt+G"})"}) {
    std::filesystem::remove_all(home.config());
    if (settings != nullptr)
      write_settings(settings);
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    each.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
    EXPECT_EQ(run_application(each, commands), 0);
    EXPECT_FALSE(each_fake.view(kSiteView));
    ASSERT_TRUE(each_fake.view(kShellView));
    EXPECT_FALSE(each_fake.view(kShellView)->options.load_after);
  }
}

TEST_F(Startup, TheRuntimeGetsThePagesTheIconAndOneDataFolder) {
  runtime.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
  run_application(runtime, commands);
  ASSERT_TRUE(runtime.config);
  const auto& config = *runtime.config;
  EXPECT_EQ(config.identifier, "app.ferrow.desktop");
  for (const char* page :
       {"index.html", "main.js", "shell.js", "overlay.js", "style.css", "mark.svg"}) {
    EXPECT_TRUE(config.assets.contains(page)) << page;
  }
  EXPECT_EQ(config.assets.at("index.html").mime_type, "text/html");
  // Module scripts run only when served with a script type.
  EXPECT_EQ(config.assets.at("main.js").mime_type, "text/javascript");
  EXPECT_EQ(config.data_folder, (home.data() / "app.ferrow.desktop").string());
  EXPECT_EQ(config.icon_images.size(), 6u);
}

TEST_F(Startup, ASecondStartHandsOverAndCreatesNothing) {
  runtime.role = platform::InstanceRole::handed_over;
  EXPECT_EQ(run_application(runtime, commands), 0);
  EXPECT_EQ(runtime.calls, std::vector<std::string>{"claim_instance app.ferrow.desktop"});
  EXPECT_TRUE(fake.log().empty());
}

TEST_F(Startup, ASecondStartAsksTheRunningInstanceForWhatItsLineSays) {
  const std::pair<StartMode, platform::HandOver> cases[] = {
      {StartMode::normal, platform::HandOver::wake},
      {StartMode::toggle, platform::HandOver::toggle},
      // The login entry leaves a running instance alone.
      {StartMode::background, platform::HandOver::quiet},
  };
  for (const auto& [mode, asked] : cases) {
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    each.role = platform::InstanceRole::handed_over;
    EXPECT_EQ(run_application(each, commands, mode), 0);
    EXPECT_EQ(each.hand_over, asked);
    EXPECT_TRUE(each_fake.log().empty());
  }
}

TEST_F(Startup, ABackgroundStartStaysInTheTrayOnlyWithASiteAndATrayHost) {
  constexpr const char* kSite = R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})";
  struct Case {
    StartMode mode;
    const char* settings;  // nullptr: no file
    bool tray_host;
    bool shown;
  };
  const Case cases[] = {
      {StartMode::background, kSite, true, false},
      {StartMode::background, kSite, false, true},
      {StartMode::background, nullptr, true, true},
      {StartMode::background, R"({"url": "", "shortcut": "Ctrl+Alt+G"})", true, true},
      // A saved address the page would refuse shows the page and its form.
      {StartMode::background, R"({"url": "ftp://example.com/", "shortcut": "Ctrl+Alt+G"})", true,
       true},
      {StartMode::background, R"({"url": "https://example.com",)", true, true},
      {StartMode::normal, kSite, true, true},
  };
  for (const auto& c : cases) {
    const std::string name =
        std::string{c.mode == StartMode::background ? "background" : "normal"} + ", " +
        (c.settings ? c.settings : "no file") + (c.tray_host ? ", tray host" : ", no tray host");
    std::filesystem::remove_all(home.config());
    if (c.settings != nullptr)
      write_settings(c.settings);
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    each_fake.tray_host = c.tray_host;
    bool visible_while_running = !c.shown;
    each.while_running = [&](FakeRuntime& r) {
      visible_while_running = each_fake.window(kMainWindow)->visible;
      r.platform().loop.request_exit(0);
    };
    EXPECT_EQ(run_application(each, commands, c.mode), 0) << name;
    EXPECT_EQ(visible_while_running, c.shown) << name;
    // Hidden or not, the window, its page and the tray icon are all there.
    EXPECT_TRUE(each_fake.view(kShellView)) << name;
    EXPECT_TRUE(each_fake.tray()) << name;
  }
}

TEST_F(Startup, AWindowHiddenForTheTrayComesBackByTheShortcutTheIconOrAnotherStart) {
  write_settings(R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})");
  runtime.while_running = [this](FakeRuntime& r) {
    EXPECT_FALSE(fake.window(kMainWindow)->visible);
    r.events.tray.activate();
    EXPECT_TRUE(fake.window(kMainWindow)->visible);
    ASSERT_TRUE(r.platform().windows.hide("main"));
    r.events.process.second_instance(platform::HandOver::wake);
    EXPECT_TRUE(fake.window(kMainWindow)->visible);
    r.platform().loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, commands, StartMode::background), 0);
}

TEST_F(Startup, AWindowHiddenForTheTrayShowsWhenTheIconCannotBeMade) {
  write_settings(R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})");
  fake.fail_next("tray.create", "cannot reach the session bus");
  bool visible = false;
  runtime.while_running = [&](FakeRuntime& r) {
    visible = fake.window(kMainWindow)->visible;
    r.platform().loop.request_exit(0);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_application(runtime, commands, StartMode::background), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(visible);
}

TEST_F(Startup, TheHandOverWakesTheShellWindow) {
  runtime.while_running = [this](FakeRuntime& r) {
    ASSERT_TRUE(r.platform().windows.hide("main"));
    fake.clear_log();
    r.events.process.second_instance(platform::HandOver::wake);
    r.platform().loop.request_exit(0);
  };
  run_application(runtime, commands);
  EXPECT_EQ(fake.log().front(), "window.show main");
  EXPECT_TRUE(fake.window(kMainWindow)->visible);
}

// A toggle handed over does what the shortcut does: the window in front
// hides, a hidden or minimised one comes back; a wake never hides.
TEST_F(Startup, AToggleHandedOverHidesTheWindowInFrontAndWakesItOtherwise) {
  using platform::HandOver;
  runtime.while_running = [this](FakeRuntime& r) {
    auto& windows = r.platform().windows;
    ASSERT_TRUE(windows.focus("main"));
    r.events.process.second_instance(HandOver::wake);
    EXPECT_TRUE(fake.window(kMainWindow)->visible) << "a wake leaves the window in front";
    r.events.process.second_instance(HandOver::toggle);
    EXPECT_FALSE(fake.window(kMainWindow)->visible);
    r.events.process.second_instance(HandOver::toggle);
    EXPECT_TRUE(fake.window(kMainWindow)->visible);
    ASSERT_TRUE(windows.minimise("main"));
    r.events.process.second_instance(HandOver::toggle);
    EXPECT_TRUE(fake.window(kMainWindow)->visible);
    EXPECT_FALSE(fake.window(kMainWindow)->minimised);
    r.platform().loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, commands, StartMode::toggle), 0);
}

// With nothing running, a toggle start is a start like any other: the
// window shows, also for a saved site with a tray to hide in.
TEST_F(Startup, AToggleStartWithNothingRunningShowsTheWindow) {
  write_settings(R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})");
  bool visible = false;
  runtime.while_running = [&](FakeRuntime& r) {
    visible = fake.window(kMainWindow)->visible;
    r.platform().loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, commands, StartMode::toggle), 0);
  EXPECT_TRUE(visible);
}

TEST_F(Startup, FailuresEndWithTheReportAndShowNothing) {
  struct Case {
    const char* failing;
    const char* report;
  };
  const Case cases[] = {
      {"start", "无法启动 Pelt: no display\n"},
      {"window.create", "无法启动 Pelt: no display\n"},
      {"view.create", "无法启动 Pelt: no display\n"},
      {"window.show", "无法启动 Pelt: no display\n"},
  };
  for (const auto& c : cases) {
    FakePlatform failing_fake;
    FakeRuntime failing_runtime{failing_fake};
    if (std::string{c.failing} == "start") {
      failing_runtime.start_result = fail("no display");
    } else {
      failing_fake.fail_next(c.failing, "no display");
    }
    ::testing::internal::CaptureStderr();
    EXPECT_NE(run_application(failing_runtime, commands), 0) << c.failing;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
    EXPECT_FALSE(failing_fake.window(kMainWindow) && failing_fake.window(kMainWindow)->visible)
        << c.failing;
    EXPECT_TRUE(std::ranges::find(failing_runtime.calls, "run") == failing_runtime.calls.end());
    EXPECT_FALSE(failing_fake.tray()) << c.failing;
  }
}

// A call from the shell page, as it makes them at its start; the answer is
// in by the time this returns.
CommandResult call_from_shell(FakeRuntime& r, const std::string& name) {
  std::promise<CommandResult> answer;
  r.events.command(platform::Caller{"shell", "main", base::app_origin()}, name, "{}",
                   [&](CommandResult result) { answer.set_value(std::move(result)); });
  return answer.get_future().get();
}

// From settings.json to the site's first load: start-up reads the file, and
// the shell page's `configuration` and `enter_site` answer from that read.
TEST_F(Startup, TheSettingsFileIsReadOnceFromTheStartToTheSitesFirstLoad) {
  struct Case {
    const char* settings;  // nullptr: no file
    CommandResult configuration;
    CommandResult entered;
  };
  const Case cases[] = {
      // The site view shows the address in its stored form.
      {R"({"url": " HTTPS://Example.com ", "shortcut": "Ctrl+Alt+G"})",
       R"({"url":" HTTPS://Example.com ","shortcut":"Ctrl+Alt+G","keys":[]})", "null"},
      {nullptr, R"({"url":"","shortcut":"Ctrl+Alt+G","keys":[17,18,71]})",
       fail("请输入完整网址，例如 https://example.com")},
      {R"({"url": "ftp://example.com/", "shortcut": "Ctrl+Alt+G"})",
       R"({"url":"ftp://example.com/","shortcut":"Ctrl+Alt+G","keys":[]})",
       fail("请输入可访问的 HTTP 或 HTTPS 网站地址")},
      {R"({"url": "https://example.com",)", fail("EOF while parsing a value at line 1 column 30"),
       fail("EOF while parsing a value at line 1 column 30")},
  };
  for (const auto& c : cases) {
    const std::string name = c.settings ? c.settings : "no file";
    std::filesystem::remove_all(home.config());
    std::filesystem::create_directories(settings_folder());
    if (c.settings != nullptr)
      write_settings(c.settings);
    testing::OpenWatch watch{settings_folder()};
    ASSERT_TRUE(watch.watching());
    (void)watch.opens("settings.json");  // the test's own writing
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    CommandResult configuration, entered;
    each.while_running = [&](FakeRuntime& r) {
      configuration = call_from_shell(r, "configuration");
      entered = call_from_shell(r, "enter_site");
      r.platform().loop.request_exit(0);
    };
    EXPECT_EQ(run_application(each, commands), 0) << name;
    EXPECT_EQ(configuration, c.configuration) << name;
    EXPECT_EQ(entered, c.entered) << name;
    EXPECT_EQ(watch.opens("settings.json"), c.settings != nullptr ? 1 : 0) << name;
    ASSERT_EQ(each_fake.view(kSiteView) != nullptr, c.entered.has_value()) << name;
    if (c.entered) {
      EXPECT_EQ(each_fake.view(kSiteView)->address, "https://example.com/") << name;
    }
  }
}

// A file written, replaced, broken or removed after start-up is read again,
// once, by the first of the two calls, and both answer from the new read.
TEST_F(Startup, ASettingsFileChangedSinceTheStartIsReadAgain) {
  constexpr const char* kSite = R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})";
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file at the start
    std::function<void(const std::filesystem::path& folder)> change;
    CommandResult configuration;
    CommandResult entered;
    const char* shown;  // the site view's address, nullptr: no view
    int opens;          // a missing file is read without opening it
  };
  const Case cases[] = {
      {"written after a first start", nullptr,
       [](const std::filesystem::path& folder) {
         std::ofstream{folder / "settings.json"}
             << R"({"url": "https://other.example/", "shortcut": "Alt+Q"})";
       },
       R"({"url":"https://other.example/","shortcut":"Alt+Q","keys":[]})", "null",
       "https://other.example/", 1},
      // The view that start-up made keeps its page, as a second
      // `enter_site` always left it.
      {"replaced", kSite,
       [](const std::filesystem::path&) {
         ASSERT_TRUE(settings::store_config(
             settings::Config{"https://other.example/", "Alt+Q", {}, false}));
       },
       R"({"url":"https://other.example/","shortcut":"Alt+Q","keys":[]})", "null",
       "https://example.com/", 1},
      {"broken in place", kSite,
       [](const std::filesystem::path& folder) {
         std::ofstream{folder / "settings.json"} << R"({"url": "https://example.com",)";
       },
       fail("EOF while parsing a value at line 1 column 30"),
       fail("EOF while parsing a value at line 1 column 30"), "https://example.com/", 1},
      {"removed", kSite,
       [](const std::filesystem::path& folder) {
         std::filesystem::remove(folder / "settings.json");
       },
       R"({"url":"","shortcut":"Ctrl+Alt+G","keys":[17,18,71]})",
       fail("请输入完整网址，例如 https://example.com"), "https://example.com/", 0},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(home.config());
    std::filesystem::create_directories(settings_folder());
    if (c.before != nullptr)
      write_settings(c.before);
    testing::OpenWatch watch{settings_folder()};
    ASSERT_TRUE(watch.watching());
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    CommandResult configuration, entered;
    int read_again = -1;
    each.while_running = [&](FakeRuntime& r) {
      c.change(settings_folder());
      (void)watch.opens("settings.json");  // the start's read and the test's own writing
      configuration = call_from_shell(r, "configuration");
      entered = call_from_shell(r, "enter_site");
      read_again = watch.opens("settings.json");
      r.platform().loop.request_exit(0);
    };
    EXPECT_EQ(run_application(each, commands), 0) << c.name;
    EXPECT_EQ(configuration, c.configuration) << c.name;
    EXPECT_EQ(entered, c.entered) << c.name;
    EXPECT_EQ(read_again, c.opens) << c.name;
    ASSERT_EQ(each_fake.view(kSiteView) != nullptr, c.shown != nullptr) << c.name;
    if (c.shown != nullptr) {
      EXPECT_EQ(each_fake.view(kSiteView)->address, c.shown) << c.name;
    }
  }
}

constexpr platform::KeyCode kG = 42, kF12 = 96;

TEST_F(Startup, TheSavedCombinationIsTakenBeforeTheWindowsExist) {
  const std::pair<const char*, platform::KeyChord> cases[] = {
      // no file: the default Ctrl+Alt+G
      {nullptr, {{.control = true, .alt = true}, kG}},
      // a corrupt file: the default, silently
      {R"({"url": "https://example.com",)", {{.control = true, .alt = true}, kG}},
      {R"({"url": "", "shortcut": "Alt+F12", "keys": []})", {{.alt = true}, kF12}},
      {R"({"url": "", "shortcut": "Alt+F12", "keys": [71, 16]})", {{.shift = true}, kG}},
  };
  for (const auto& [settings, chord] : cases) {
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    if (settings != nullptr)
      write_settings(settings);
    std::set<platform::KeyChord> grabbed;
    each.while_running = [&](FakeRuntime& r) {
      grabbed = r.keyboard.grabbed();
      r.platform().loop.request_exit(0);
    };
    EXPECT_EQ(run_application(each, commands), 0);
    EXPECT_EQ(grabbed, std::set{chord}) << (settings ? settings : "no settings file");
    EXPECT_TRUE(each_fake.message_boxes().empty());
    EXPECT_TRUE(each.keyboard.grabbed().empty()) << "the grab ends with the program";
  }
}

TEST_F(Startup, ACombinationThatCannotBeTakenIsReportedAndTheProgramRunsOn) {
  struct Case {
    const char* settings;
    const char* error;
  };
  const Case cases[] = {
      {nullptr, "该组合已被系统保留或被其他程序占用"},  // another program holds Ctrl+Alt+G
      {R"({"url": "", "shortcut": "ctrl+alt+g", "keys": []})", "请录制有效的键盘组合"},
      {R"({"url": "", "shortcut": "Ctrl+Alt+G", "keys": [1, 71]})", "请录制有效的键盘组合"},
  };
  for (const auto& c : cases) {
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    each.keyboard.hold_elsewhere({{.control = true, .alt = true}, kG});
    if (c.settings != nullptr)
      write_settings(c.settings);
    each.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
    EXPECT_EQ(run_application(each, commands), 0);
    EXPECT_EQ(
        each_fake.message_boxes(),
        (std::vector<std::pair<std::string, std::string>>{
            {"青舟", std::string{"唤醒快捷键不可用："} + c.error + "。请在设置中重新录制。"}}));
    const auto log = each_fake.log();
    // Posted without waiting for the user, once the shell window is shown
    // and the tray icon is there.
    auto shown = std::ranges::find(log, "window.show main");
    auto tray = std::ranges::find(log, "tray.create");
    auto box = std::ranges::find(log, "post_message_box 青舟");
    EXPECT_TRUE(shown < tray && tray < box && box != log.end()) << ::testing::PrintToString(log);
    EXPECT_TRUE(std::ranges::find(each.calls, "run") != each.calls.end());
  }
}

TEST_F(Startup, CommandsReachTheShortcutThreadThroughTheState) {
  // A command as `save` will be: a task that hands the service a new
  // combination and waits for its answer.
  const CommandTable probe{
      Command{"probe", Execution::task_pool, [](const CommandCall& call) -> Result<CommandJob> {
                return CommandJob{[&state = call.state]() -> CommandResult {
                  if (auto updated = state.hotkeys.update({17, 65}); !updated)
                    return fail(updated.error());
                  return "null";
                }};
              }}};
  std::promise<CommandResult> answer;
  std::optional<CommandResult> result;
  std::set<platform::KeyChord> grabbed;
  runtime.while_running = [&](FakeRuntime& r) {
    r.events.command(platform::Caller{"shell", "main", base::app_origin()}, "probe", "{}",
                     [&](CommandResult json) { answer.set_value(std::move(json)); });
    result = answer.get_future().get();
    grabbed = r.keyboard.grabbed();
    r.platform().loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, probe), 0);
  EXPECT_EQ(result, CommandResult{"null"});
  EXPECT_EQ(grabbed, (std::set{platform::KeyChord{{.control = true}, 38}}));
}

// A call as the shell page's binding posts it goes through the command
// channel to the program's commands, and its reply comes back to the UI
// thread as the envelope the binding reads, whichever thread settled it.
TEST_F(Startup, AProgramPagesCallsReachTheCommandsAndAreAnsweredOnTheUiThread) {
  const CommandTable probe{
      Command{"now", Execution::ui_thread,
              [](const CommandCall&) -> Result<CommandJob> {
                return CommandJob{[] { return CommandResult{R"({"at":"ui"})"}; }};
              }},
      Command{"later", Execution::task_pool, [](const CommandCall&) -> Result<CommandJob> {
                return CommandJob{[]() -> CommandResult { return fail("from a worker"); }};
              }}};
  struct Case {
    const char* view;
    std::optional<std::string> message;
    std::string reply;
  };
  const Case cases[] = {
      {"shell", R"({"name":"now","args":"{}"})", R"({"ok":true,"value":{"at":"ui"}})"},
      {"shell", R"({"name":"later","args":"{}"})", R"({"ok":false,"error":"from a worker"})"},
      {"shell", R"({"name":"save","args":"{}"})",
       R"({"ok":false,"error":"Command save not allowed by ACL"})"},
      {"shell", R"({"name":"now"})", R"({"ok":false,"error":"malformed command call"})"},
      {"shell", std::nullopt, R"({"ok":false,"error":"malformed command call"})"},
      {"gone", R"({"name":"now","args":"{}"})",
       R"({"ok":false,"error":"the command channel is closed"})"},
  };
  std::vector<std::optional<std::string>> replies(std::size(cases));
  bool all_on_ui_thread = true;
  runtime.while_running = [&](FakeRuntime& r) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      r.command_from_page(cases[i].view, cases[i].message, [&, i](std::string reply) {
        all_on_ui_thread = all_on_ui_thread && fake.on_ui_thread();
        replies[i] = std::move(reply);
      });
    }
    // Replies are posted; the worker's arrives when it has run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::ranges::any_of(replies, [](const auto& reply) { return !reply; }) &&
           std::chrono::steady_clock::now() < deadline) {
      fake.run_posted();
      std::this_thread::yield();
    }
    r.platform().loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, probe), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(replies[i], cases[i].reply) << cases[i].message.value_or("(none)");
  EXPECT_TRUE(all_on_ui_thread);
}

// What the settings form and the start-up report say about the wake
// shortcut: nothing in an X11 session; in a Wayland session where the
// desktop takes no shortcut, that it works only with the focus, and the
// command to bind, which names this binary by its path (no `pelt` on PATH
// runs it).
TEST_F(Startup, TheSettingsFormAndTheReportSayWhenTheShortcutWorksOnlyWithTheFocus) {
  const std::string program = base::executable_path().value().string();
  const std::string focus_only = hotkeys::focus_only_note(program + " --toggle");
  struct Case {
    platform::SessionInfo session;
    Status portal;
    std::string note;
  };
  const Case cases[] = {
      {{.wayland = false}, {}, ""},
      {{.wayland = true}, {}, ""},  // the portal took it
      {{.wayland = true}, fail("no portal"), focus_only},
  };
  for (const auto& c : cases) {
    FakePlatform each_fake;
    FakeRuntime each{each_fake};
    each.desktop.info = c.session;
    each.desktop.portal = c.portal;
    std::promise<CommandResult> answer;
    CommandResult note;
    each.while_running = [&](FakeRuntime& r) {
      r.events.command(platform::Caller{"overlay", "main", base::app_origin()}, "shortcut_note",
                       "{}", [&](CommandResult json) { answer.set_value(std::move(json)); });
      note = answer.get_future().get();
      r.platform().loop.request_exit(0);
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_application(each, commands), 0);
    const std::string report = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(note.has_value()) << note.error();
    EXPECT_EQ(*note, base::json_quote(c.note));
    EXPECT_EQ(report.find("Pelt: " + focus_only) != std::string::npos, !c.note.empty()) << report;
  }
}

TEST_F(Startup, WithoutAKeyboardConnectionStartUpFails) {
  runtime.keyboard_result = fail("no display");
  ::testing::internal::CaptureStderr();
  EXPECT_NE(run_application(runtime, commands), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "无法启动 Pelt: 无法启动快捷键服务：no display\n");
  EXPECT_EQ(fake.window(kMainWindow), nullptr) << "no window is built";
}

// A desktop without a message bus has no notification area either; the
// window stays reachable by the shortcut and a second start.
TEST_F(Startup, WithoutTheTrayIconTheProgramStillRuns) {
  fake.fail_next("tray.create", "cannot reach the session bus: no such file");
  runtime.while_running = [this](FakeRuntime& r) {
    EXPECT_TRUE(fake.window(kMainWindow)->visible);
    ASSERT_TRUE(r.platform().windows.hide("main"));
    r.events.process.second_instance(platform::HandOver::wake);
    EXPECT_TRUE(fake.window(kMainWindow)->visible);
    r.platform().loop.request_exit(0);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_application(runtime, commands), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "无法创建托盘图标: cannot reach the session bus: no such file\n");
  EXPECT_EQ(runtime.calls, (std::vector<std::string>{"claim_instance app.ferrow.desktop", "start",
                                                     "open_keyboard", "run", "exit"}));
  EXPECT_FALSE(fake.tray());
}

TEST_F(Startup, TheTrayIconAndItsMenuReachTheirHandlers) {
  runtime.while_running = [this](FakeRuntime& r) {
    auto p = r.platform();
    // A left click, then each menu item, on a hidden window.
    ASSERT_TRUE(p.windows.hide("main"));
    r.events.tray.activate();
    EXPECT_TRUE(fake.window(kMainWindow)->visible);

    ASSERT_TRUE(p.windows.hide("main"));
    r.events.tray.menu("wake");
    EXPECT_TRUE(fake.window(kMainWindow)->visible);

    ASSERT_TRUE(p.windows.hide("main"));
    r.events.tray.menu("settings");
    EXPECT_TRUE(fake.window(kMainWindow)->visible);
    EXPECT_EQ(fake.view(kShellView)->scripts_run.back(), "window.openSettings?.()");

    r.events.tray.menu("no-such-item");
    EXPECT_FALSE(fake.exit_requested());
    r.events.tray.menu("quit");
    EXPECT_EQ(fake.exit_requested(), 0);
  };
  EXPECT_EQ(run_application(runtime, commands), 0);
  // The loop's final event followed the quit.
  EXPECT_EQ(runtime.calls.back(), "exit");
}

TEST_F(Startup, AnExitRequestEndsWithItsCode) {
  runtime.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(7); };
  EXPECT_EQ(run_application(runtime, commands), 7);
}

TEST_F(Startup, TheStartRemovesTheStagedFilesOfARunThatWasKilled) {
  namespace fs = std::filesystem;
  // A killed run's folder: its lock file is there, and no one holds it.
  const fs::path abandoned = home.temp() / "Pelt-k1lled";
  fs::create_directory(abandoned);
  std::ofstream{abandoned / "owner.lock"};
  fs::create_directories(abandoned / ".tmpAbCdEf");
  std::ofstream{abandoned / ".tmpAbCdEf" / "payload"} << "the site's file";
  runtime.while_running = [](FakeRuntime& r) { r.platform().loop.request_exit(0); };
  EXPECT_EQ(run_application(runtime, commands), 0);
  EXPECT_FALSE(fs::exists(abandoned));
}

// What the overlay's page is asked to show: its kind, or "" for nothing.
std::string overlay_kind(FakePlatform& fake) {
  if (fake.view(kOverlayWindow) == nullptr || !fake.window(kOverlayWindow)->visible)
    return "";
  const std::string source = fake.view(kOverlayWindow)->options.scripts.at(0).source;
  return nlohmann::json::parse(source.substr(source.find('=') + 1))["kind"];
}

// What the site's pages ask reaches the program through the site view's
// own hooks, and a popup's through its opener's: the broker answers what
// the file remembers, a notification goes through the gate and its click
// brings the window back, the page's dialog and its leave question go to
// the overlay. The program's own pages ask nothing.
TEST_F(Startup, TheSitesRequestsReachTheProgramThroughItsView) {
  using platform::PermissionKind;
  using platform::PermissionState;
  constexpr const char* kOrigin = "https://example.com";
  write_settings(R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})");
  const auto data = home.data() / "app.ferrow.desktop";
  std::filesystem::create_directories(data);
  std::ofstream{data / "permissions.json"}
      << R"({"https://example.com": {"popups": "allow", "notifications": "allow", "camera": "deny"}})";

  runtime.while_running = [&](FakeRuntime& r) {
    auto p = r.platform();
    ASSERT_NE(fake.view(kSiteView), nullptr);
    EXPECT_EQ(fake.permission_state(kSiteView, kOrigin, PermissionKind::camera),
              PermissionState::denied);
    std::vector<bool> answers;
    const auto answer = [&](bool allowed) { answers.push_back(allowed); };
    fake.request_permission(kSiteView, {"", kOrigin, {PermissionKind::notifications}}, answer);
    ASSERT_EQ(fake.open_popup(kSiteView, kOrigin, "https://example.com/sign-in"),
              platform::PopupChance::possible);
    ASSERT_NE(fake.view("popup-1"), nullptr);
    fake.request_permission("popup-1", {"", kOrigin, {PermissionKind::camera}}, answer);
    fake.request_permission(kShellView, {"", base::app_origin(), {PermissionKind::camera}}, answer);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));

    ASSERT_TRUE(p.windows.hide("main"));
    EXPECT_TRUE(fake.send_notification("popup-1", kOrigin, {"新消息", std::string(600, 'x')}));
    EXPECT_FALSE(fake.send_notification(kShellView, base::app_origin(), {"程序", ""}));
    ASSERT_EQ(fake.notifications().size(), 1u);
    EXPECT_EQ(fake.notifications()[0].text.body, std::string(499, 'x') + "…") << "the gate's";
    fake.click_notification(0);
    EXPECT_TRUE(fake.window(kMainWindow)->visible);

    std::optional<bool> confirmed;
    ASSERT_TRUE(fake.open_script_dialog(
        kSiteView, {"", 1, kOrigin, platform::ScriptDialogKind::confirm, "确定吗？", ""},
        [&](bool yes, std::string) { confirmed = yes; }));
    EXPECT_EQ(overlay_kind(fake), "site");
    std::optional<bool> leave;
    ASSERT_TRUE(fake.ask_leave_question(kSiteView, [&](bool yes) { leave = yes; }));
    EXPECT_EQ(overlay_kind(fake), "leave");
    EXPECT_EQ(confirmed, false) << "the question took the dialog's place";
    EXPECT_FALSE(leave) << "it waits for the user";
    p.loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, commands), 0);
}

TEST_F(Startup, TheRunsEndDeletesEveryStagedDownload) {
  namespace fs = std::filesystem;
  write_settings(
      R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G", "keys": [17, 18, 71]})");
  const std::string temp = home.temp().string();

  std::string staged;
  std::optional<bool> emptied_by_the_final_event;
  runtime.while_running = [&](FakeRuntime& r) {
    r.events.process.exit = [&, exit = r.events.process.exit] {
      exit();
      emptied_by_the_final_event = fs::is_empty(temp);
    };
    r.events.command({"shell", "main", base::app_origin()}, "enter_site", "{}",
                     [](Result<std::string>) {});
    for (int i = 0; i < 500 && fake.view(kSiteView) == nullptr; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds{10});
    ASSERT_NE(fake.view(kSiteView), nullptr);
    const auto hooks = fake.view(kSiteView)->options.hooks;
    staged = "/home/user/Downloads/report.pdf";
    ASSERT_EQ(hooks.downloads.started("https://example.com/report.pdf", staged),
              platform::DownloadDecision::proceed);
    std::ofstream{staged} << "waiting for the browser";
    r.platform().loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, commands), 0);
  EXPECT_TRUE(staged.starts_with(temp + "/Pelt-")) << staged;
  EXPECT_EQ(emptied_by_the_final_event, true)
      << "the loop's final event removes the staging folder";
}

// The bar's page ending: the drawn bar with the site's look stands in while
// the page loads again, and a bar that keeps ending still closes with the
// confirmation.
TEST_F(Startup, TheBarsPageComesBackAndABarThatKeepsEndingStillAsksOnClose) {
  write_settings(R"({"url": "https://example.com/", "shortcut": "Ctrl+Alt+G"})");
  runtime.while_running = [this](FakeRuntime& r) {
    fake.view(kSiteView)->options.hooks.metadata.world_message(
        R"({"title":"Inbox","theme":"dark","icon":"","fallback":""})");
    const auto end_bar = [&] {
      fake.view(kShellView)->options.hooks.process.terminated(platform::ProcessEnd::crashed);
      fake.run_posted();
    };
    end_bar();
    ASSERT_TRUE(fake.view(kShellView)->stand_in);
    EXPECT_EQ(fake.view(kShellView)->stand_in->title, "Inbox");
    EXPECT_EQ(fake.view(kShellView)->stand_in->theme, platform::FrameTheme::dark);
    const platform::WindowEvent close{"main", platform::WindowEventKind::close_requested};
    EXPECT_EQ(r.events.window(close), platform::CloseResponse::prevent);
    EXPECT_EQ(fake.view(kShellView)->scripts_run.back(), "window.requestClose?.()")
        << "the page that comes back asks";
    EXPECT_FALSE(fake.window(kOverlayWindow));

    end_bar();
    end_bar();
    fake.clear_log();
    end_bar();
    EXPECT_EQ(std::ranges::count(fake.log(), std::string{"view.navigate shell"}), 0);
    EXPECT_EQ(r.events.window(close), platform::CloseResponse::prevent);
    ASSERT_TRUE(fake.view(kOverlayView)) << "the drawn bar's close asks all the same";
    EXPECT_EQ(fake.view(kOverlayView)->options.scripts.at(0).source,
              R"(window.pendingOverlay={"kind":"confirm","theme":null})");
    r.platform().loop.request_exit(0);
  };
  EXPECT_EQ(run_application(runtime, commands), 0);
}

}  // namespace
}  // namespace pelt::app
