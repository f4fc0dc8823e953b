/*
 * Checks the path of a page's call to a command: the caller's label and origin are judged, the
 * arguments decoded, the job run on the UI thread or the task pool, and the outcome handed to the
 * reply. The Bridge fixture adds a probe command to the program's own table and collects outcomes
 * in Replies, which can wait because pool answers arrive from other threads. Tests that hang a
 * local object into the shared state must take it out again before they end.
 */
#include "app/bridge.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "app/commands.hpp"
#include "base/origin.hpp"
#include "permissions/broker.hpp"
#include "shell/notice.hpp"
#include "site/page_loads.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

using platform::Caller;
using testing::FakePlatform;

// Collects the answers of calls, which may arrive on worker threads.
class Replies {
 public:
  // The returned function keeps a bare pointer to this object, so a test has to wait for its
  // answers before the fixture is destroyed.
  platform::CommandReply reply() {
    return [this](Result<std::string> outcome) {
      std::lock_guard lock{mutex_};
      answers_.push_back(std::move(outcome));
      arrived_.notify_all();
    };
  }
  // Waits at most five seconds and then returns a copy of whatever has arrived, which may be fewer
  // than asked for. Callers therefore check the size before they index. A count of 0 returns at
  // once.
  std::vector<Result<std::string>> wait_for(std::size_t count) {
    std::unique_lock lock{mutex_};
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return answers_.size() >= count; });
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Result<std::string>> answers_;
};

class Bridge : public ::testing::Test {
 protected:
  Bridge() {
    // A probe beside the program's own commands: records whom it ran for.
    table.push_back(
        Command{"now", Execution::ui_thread, [this](const CommandCall& call) -> Result<CommandJob> {
                  // A handler works in two steps: it reads the call and returns a job that runs
                  // afterwards. The label is copied into the job, so the job does not depend on
                  // the call still being there.
                  return CommandJob{[this, label = call.caller.label] {
                    ran.push_back("now from " + label);
                    return CommandResult{"1"};
                  }};
                }});
  }

  void call(const Caller& caller, const std::string& name, const std::string& args) {
    dispatch_command(state, table, caller, name, args, replies.reply());
  }

  // The defaults describe a page that belongs to the program, so a test spells out only what
  // differs. The window is "main" whatever the label.
  static Caller from(std::string label, std::string origin = base::app_origin()) {
    return Caller{std::move(label), "main", std::move(origin)};
  }

  // A command that ran when it should not have would store its files here.
  testing::TempHome home;
  FakePlatform fake;
  TaskPool tasks{2};
  browser::DownloadService downloads{fake.platform()};
  AppState state{fake.platform(), tasks, {}, downloads};
  CommandTable table = command_table();
  std::vector<std::string> ran;
  Replies replies;
};

TEST_F(Bridge, OnlyProgramPagesOnTheProgramsOriginMayCall) {
  struct Case {
    Caller caller;
    bool allowed;
  };
  // Label and origin must both fit. A program view showing a foreign page is refused, and so is a
  // foreign label on the program's origin. The http row and the empty origin show that neither a
  // similar nor an absent origin will do.
  const Case cases[] = {
      {from("shell"), true},
      {from("overlay"), true},
      {from("site"), false},
      {from("other"), false},
      {from("shell", "https://example.com"), false},
      {from("shell", "http://app.pelt.localhost"), false},
      {from("overlay", ""), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_call_allowed(table, "now", c.caller), c.allowed)
        << c.caller.label << " " << c.caller.origin;
  }
  // A notice's page answers its buttons, and may do nothing else.
  EXPECT_TRUE(is_call_allowed(table, "notice", from("notice-site")));
  EXPECT_TRUE(is_call_allowed(table, "notice", from("notice-popup-1")));
  EXPECT_FALSE(is_call_allowed(table, "now", from("notice-site")));
  EXPECT_FALSE(is_call_allowed(table, "save", from("notice-site")));
  EXPECT_FALSE(is_call_allowed(table, "notice", from("notice-site", "https://example.com")));
  // The caller here has the program's origin, so it is the label without the notice- prefix that
  // is refused.
  EXPECT_FALSE(is_call_allowed(table, "notice", from("site")));
}

TEST_F(Bridge, RefusedCallsRunNoHandler) {
  // Three different reasons give the same wording: a caller without the right, a name not in the
  // table, and a name in the wrong letter case. The page cannot tell from the answer which it was.
  call(from("site"), "now", "{}");
  call(from("shell"), "reload", "{}");
  call(from("shell"), "Now", "{}");
  const auto answers = replies.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].error(), "Command now not allowed by ACL");
  EXPECT_EQ(answers[1].error(), "Command reload not allowed by ACL");
  EXPECT_EQ(answers[2].error(), "Command Now not allowed by ACL");
  EXPECT_TRUE(ran.empty());
}

TEST_F(Bridge, UiThreadCommandsAnswerBeforeTheDispatcherReturns) {
  call(from("overlay"), "now", "{\"ignored\": [1, 2]}");
  // Asking for 0 answers does not wait, so the one found here must have arrived before
  // dispatch_command returned.
  const auto answers = replies.wait_for(0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), "1");
  EXPECT_EQ(ran, std::vector<std::string>{"now from overlay"});
}

// The program's own commands, through the dispatcher: an argument they cannot
// read rejects the call, and nothing reaches a window, a view or a file.
TEST_F(Bridge, ArgumentsAreDecodedBeforeAnythingRuns) {
  struct Case {
    const char* command;
    const char* caller;
    const char* args;
    const char* error;
  };
  // Null and unreadable text count as an empty object, so they give the same error as {}. A key
  // that is absent and a key of the wrong type are told apart in the wording. In the save rows,
  // 300 fails because a u8 ends at 255. The first permission row has readable arguments and is
  // refused for its caller, by the command itself.
  const Case cases[] = {
      {"frame", "shell", "{}",
       "invalid args `action` for command `frame`: command frame missing required key action"},
      {"frame", "shell", "null",
       "invalid args `action` for command `frame`: command frame missing required key action"},
      {"frame", "shell", "not json",
       "invalid args `action` for command `frame`: command frame missing required key action"},
      {"frame", "shell", "{\"action\": 5}",
       "invalid args `action` for command `frame`: invalid type: integer `5`, expected a string"},
      {"frame", "shell", "{\"action\": null}",
       "invalid args `action` for command `frame`: invalid type: null, expected a string"},
      {"frame", "shell", "{\"action\": \"max\", \"theme\": true}",
       "invalid args `theme` for command `frame`: invalid type: boolean `true`, expected a string"},
      {"frame", "shell", "{\"action\": [\"max\"]}",
       "invalid args `action` for command `frame`: invalid type: sequence, expected a string"},

      {"find", "shell", "{}",
       "invalid args `action` for command `find`: command find missing required key action"},
      {"find", "shell", R"({"action": 1})",
       "invalid args `action` for command `find`: invalid type: integer `1`, expected a string"},
      {"find", "shell", R"({"action": "replace"})",
       "invalid args `action` for command `find`: unknown action `replace`"},
      {"find", "shell", R"({"action": "search", "text": ["a"]})",
       "invalid args `text` for command `find`: invalid type: sequence, expected a string"},

      {"save", "shell", "{}",
       "invalid args `config` for command `save`: command save missing required key config"},
      {"save", "overlay", R"({"config": null})",
       "invalid args `config` for command `save`: invalid type: null, expected struct Config"},
      {"save", "shell", R"({"config": "https://a.example/"})",
       "invalid args `config` for command `save`: invalid type: string \"https://a.example/\", "
       "expected struct Config"},
      {"save", "shell", R"({"config": {"url": "https://a.example/"}})",
       "invalid args `config` for command `save`: missing field `shortcut`"},
      {"save", "shell",
       R"({"config": {"url": "https://a.example/", "shortcut": "Alt+Q", "keys": [300]}})",
       "invalid args `config` for command `save`: invalid value: integer `300`, expected u8"},

      {"permission", "shell", R"({"id": 1, "answer": "allow"})",
       "permission: only the dialog may answer"},
      {"permission", "overlay", "{}",
       "invalid args `id` for command `permission`: command permission missing required key id"},
      {"permission", "overlay", R"({"id": -1, "answer": "allow"})",
       "invalid args `id` for command `permission`: expected a dialog number"},
      {"permission", "overlay", R"({"id": "1", "answer": "allow"})",
       "invalid args `id` for command `permission`: expected a dialog number"},
      {"permission", "overlay", R"({"id": 1})",
       "invalid args `answer` for command `permission`: command permission missing required key "
       "answer"},
      {"permission", "overlay", R"({"id": 1, "answer": "maybe"})",
       "invalid args `answer` for command `permission`: unknown answer `maybe`"},

      {"notice", "notice-site", "{}",
       "invalid args `action` for command `notice`: command notice missing required key action"},
      {"notice", "notice-site", R"({"action": true})",
       "invalid args `action` for command `notice`: invalid type: boolean `true`, expected a "
       "string"},
  };
  for (const auto& c : cases) call(from(c.caller), c.command, c.args);
  // Answers are matched to cases by position. That works because a decoding error is answered
  // during the dispatch, even for a command such as frame whose job would run on the pool; two
  // workers could otherwise swap answers.
  const auto answers = replies.wait_for(std::size(cases));
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_FALSE(answers[i]) << cases[i].command << " " << cases[i].args;
    EXPECT_EQ(answers[i].error(), cases[i].error) << cases[i].command << " " << cases[i].args;
  }
  EXPECT_EQ(fake.log(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(home.config()));
}

TEST_F(Bridge, ANoticesButtonReachesTheNoticeShownForItsView) {
  ASSERT_TRUE(state.platform.windows.create({.label = "main", .size = {1040, 700}}));
  // Made but not yet put into the state, so the first press below finds no notice although one is
  // shown.
  site::LoadTroubles troubles{
      {}, nullptr, state.save_failures, state.full_screen, state.site.snapshot};
  std::vector<std::string> pressed;
  ASSERT_TRUE(
      troubles.notices().show(state.platform, "site", "main", shell::NoticePage{},
                              [&](std::string_view action) { pressed.emplace_back(action); }));
  // Without the app's part in page loads there is no notice to press.
  call(from("notice-site"), "notice", R"({"action": "retry"})");
  state.site.troubles = &troubles;
  call(from("notice-site"), "notice", R"({"action": "retry"})");
  // The part after notice- names the view: notice-site reaches the notice shown for "site", while
  // popup-1 has none.
  call(from("notice-popup-1"), "notice", R"({"action": "trust"})");
  const auto answers = replies.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].error(), "notice: no notice is shown here");
  EXPECT_EQ(answers[1].value(), "null");
  EXPECT_EQ(answers[2].error(), "notice: no notice is shown here");
  EXPECT_EQ(pressed, std::vector<std::string>{"retry"});
  // The state is a fixture member and outlives this local object, so the pointer must not stay
  // behind.
  state.site.troubles = nullptr;
}

TEST_F(Bridge, ClearingTheSitesPermissionsForgetsTheTrustedCertificatesToo) {
  testing::TempFolder data;
  permissions::PermissionService permissions{state.platform, state.dialogs, state.save_failures,
                                             data.path()};
  site::LoadTroubles troubles{data.path(), nullptr, state.save_failures, state.full_screen,
                              state.site.snapshot};
  // A SHA-256 digest is 64 hexadecimal digits. The parentheses matter: braces would make a string
  // of two characters.
  const std::string sha256(64, 'e');
  // Trusting a certificate only gives the new content; write stores it. Without this step there
  // would be no file whose removal could be checked.
  ASSERT_TRUE(troubles.trust().write(*troubles.trust().trust("nas.home.arpa", sha256)));
  ASSERT_TRUE(std::filesystem::exists(data.path() / site::kTrustFileName));
  state.permissions = &permissions;
  state.site.troubles = &troubles;
  call(from("overlay"), "forget_permissions", "{}");
  const auto answers = replies.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0]) << answers[0].error();
  EXPECT_EQ(troubles.trust().verdict("nas.home.arpa", sha256), site::CertificateVerdict::unknown);
  EXPECT_FALSE(std::filesystem::exists(data.path() / site::kTrustFileName));
  state.permissions = nullptr;
  state.site.troubles = nullptr;
}

// The form's languages: each dictionary the checker has, by tag and name,
// and the checker's defaults; a dictionary whose name is no language is
// not offered.
TEST_F(Bridge, SpellingOffersTheDictionariesByTagAndName) {
  // The underscores of the dictionary names become hyphens, so sr_Latn_RS is offered as
  // sr-Latn-RS. hyph_de_DE is the name that is no language and has to be dropped.
  fake.set_spelling_dictionaries(
      {.installed = {"de_DE", "en_US", "hyph_de_DE", "sr_Latn_RS"}, .defaults = {"de_DE"}});
  call(from("overlay"), "spelling", "{}");
  const auto answers = replies.wait_for(1);
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0]) << answers[0].error();
  EXPECT_EQ(nlohmann::json::parse(*answers[0]), nlohmann::json::parse(R"({
    "installed": [
      {"tag": "de-DE", "name": "德语（德国）"},
      {"tag": "en-US", "name": "英语（美国）"},
      {"tag": "sr-Latn-RS", "name": "塞尔维亚语（拉丁文，塞尔维亚）"}
    ],
    "default": ["de-DE"]})"));
}

TEST_F(Bridge, OnlyTheSettingsDialogMakesANewApp) {
  testing::TempHome home;
  call(from("shell"), "new_app", R"({"name": "Mail", "url": "https://mail.example.com"})");
  // The right caller, but without an address. Together with the call above it shows that caller
  // and arguments are both settled before any folder is made.
  call(from("overlay"), "new_app", R"({"name": "Mail"})");
  auto answers = replies.wait_for(2);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0]);
  EXPECT_FALSE(answers[1]);
  EXPECT_FALSE(std::filesystem::exists(home.config() / "app.ferrow.desktop.mail"));
  call(from("overlay"), "new_app", R"({"name": "Mail", "url": "https://mail.example.com"})");
  answers = replies.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  ASSERT_TRUE(answers[2]) << answers[2].error();
  EXPECT_EQ(*answers[2], R"({"id":"app.ferrow.desktop.mail","name":"Mail"})");
}

TEST_F(Bridge, TaskPoolCommandsSettleEachWithItsOwnOutcome) {
  ASSERT_TRUE(state.platform.windows.create({.label = "main", .size = {1040, 700}}));
  ASSERT_TRUE(state.platform.windows.create({.label = "overlay", .size = {1040, 700}}));
  // Three window actions at once, each answering for its own caller's window.
  call(Caller{"overlay", "overlay", base::app_origin()}, "frame", R"({"action": "max"})");
  call(from("shell"), "frame", R"({"action": "state", "theme": "dark"})");
  // A null theme counts as none given, unlike the value true in the decoding cases, so the error
  // that comes back is about the unknown action.
  call(from("shell"), "frame", R"({"action": "boom", "theme": null})");
  auto answers = replies.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  std::vector<std::string> outcomes;
  for (const auto& answer : answers)
    outcomes.push_back(answer ? *answer : "error: " + answer.error());
  // Two workers share three jobs and may finish them in any order, so the outcomes are sorted
  // before they are compared.
  std::ranges::sort(outcomes);
  EXPECT_EQ(outcomes, (std::vector<std::string>{"error: 未知窗口操作", "false", "true"}));
  EXPECT_TRUE(fake.window("overlay")->maximised);
  EXPECT_FALSE(fake.window("main")->maximised);
  EXPECT_EQ(fake.window("main")->frame_theme, platform::FrameTheme::dark);
}

TEST_F(Bridge, AFaultInsideACommandSettlesTheCallInsteadOfEscaping) {
  table.push_back(Command{"throws_now", Execution::ui_thread, [](const CommandCall&) {
                            return Result<CommandJob>{CommandJob{
                                []() -> CommandResult { throw std::runtime_error("broken"); }}};
                          }});
  table.push_back(Command{"throws_later", Execution::task_pool, [](const CommandCall&) {
                            // An int is not a std::exception and carries no text, so the answer is
                            // the bare "internal error" without a colon.
                            return Result<CommandJob>{
                                CommandJob{[]() -> CommandResult { throw 42; }}};
                          }});
  table.push_back(Command{"throws_decoding", Execution::task_pool,
                          [](const CommandCall& call) -> Result<CommandJob> {
                            (void)call.args.at("missing");  // nlohmann throws
                            return CommandJob{};
                          }});
  // The pool's fault is called last so that the positions below hold. The first two are answered
  // during their dispatch, the second because decoding fails before its job would reach the pool;
  // only the third arrives from a worker.
  call(from("shell"), "throws_now", "{}");
  call(from("shell"), "throws_decoding", "{}");
  call(from("shell"), "throws_later", "{}");
  const auto answers = replies.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].error(), "internal error: broken");
  EXPECT_TRUE(answers[1].error().starts_with("internal error: ")) << answers[1].error();
  EXPECT_EQ(answers[2].error(), "internal error");
}

TEST_F(Bridge, DispatchBelongsToTheUiThread) {
  // Once the fake has a UI thread of its own, the test's thread no longer counts as one.
  // EXPECT_DEATH runs the call in a child process, so the abort does not end the test run.
  fake.start_ui_thread();
  EXPECT_DEATH(call(from("shell"), "now", "{}"), "must run on the UI thread");
}

TEST(JsonDescription, NamesEachType) {
  // Numbers and strings are described with their value, an object only by its kind, so a large
  // argument does not fill the error text.
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("1.5")), "floating point `1.5`");
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("\"x\"")), "string \"x\"");
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("{}")), "map");
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("-3")), "integer `-3`");
}

}  // namespace
}  // namespace pelt::app
