#include "app/bridge.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/origin.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::app {
namespace {

using platform::Caller;
using testing::FakePlatform;

// Collects the answers of calls, which may arrive on worker threads.
class Replies {
 public:
  platform::CommandReply reply() {
    return [this](Result<std::string> outcome) {
      std::lock_guard lock{mutex_};
      answers_.push_back(std::move(outcome));
      arrived_.notify_all();
    };
  }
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
    // A handler that records its decoded arguments; `slow` blocks until released.
    table.push_back(
        Command{"now", Execution::ui_thread, [this](const CommandCall& call) -> Result<CommandJob> {
                  return CommandJob{[this, label = call.caller.label] {
                    ran.push_back("now from " + label);
                    return CommandResult{"1"};
                  }};
                }});
    table.push_back(
        Command{"frame", Execution::task_pool, [](const CommandCall& call) -> Result<CommandJob> {
                  auto action = required_string_arg(call.args, "action", "frame");
                  if (!action)
                    return std::unexpected(action.error());
                  auto theme = optional_string_arg(call.args, "theme", "frame");
                  if (!theme)
                    return std::unexpected(theme.error());
                  return CommandJob{[action = *action, theme = *theme]() -> CommandResult {
                    if (action == "boom")
                      return fail("未知窗口操作");
                    return "\"" + action + "/" + theme.value_or("none") + "\"";
                  }};
                }});
  }

  void call(const Caller& caller, const std::string& name, const std::string& args) {
    dispatch_command(state, table, caller, name, args, replies.reply());
  }

  static Caller from(std::string label, std::string origin = platform::app_origin()) {
    return Caller{std::move(label), "main", std::move(origin)};
  }

  FakePlatform fake;
  TaskPool tasks{2};
  browser::DownloadService downloads{fake.platform()};
  AppState state{fake.platform(), tasks, {}, downloads};
  CommandTable table;
  std::vector<std::string> ran;
  Replies replies;
};

TEST_F(Bridge, OnlyProgramPagesOnTheProgramsOriginMayCall) {
  struct Case {
    Caller caller;
    bool allowed;
  };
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
}

TEST_F(Bridge, RefusedCallsRunNoHandler) {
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
  const auto answers = replies.wait_for(0);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value(), "1");
  EXPECT_EQ(ran, std::vector<std::string>{"now from overlay"});
}

TEST_F(Bridge, ArgumentsAreDecodedBeforeAnythingRuns) {
  struct Case {
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {"{}",
       "invalid args `action` for command `frame`: command frame missing required key action"},
      {"null",
       "invalid args `action` for command `frame`: command frame missing required key action"},
      {"not json",
       "invalid args `action` for command `frame`: command frame missing required key action"},
      {"{\"action\": 5}",
       "invalid args `action` for command `frame`: invalid type: integer `5`, expected a string"},
      {"{\"action\": null}",
       "invalid args `action` for command `frame`: invalid type: null, expected a string"},
      {"{\"action\": \"max\", \"theme\": true}",
       "invalid args `theme` for command `frame`: invalid type: boolean `true`, expected a string"},
      {"{\"action\": [\"max\"]}",
       "invalid args `action` for command `frame`: invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) call(from("shell"), "frame", c.args);
  const auto answers = replies.wait_for(std::size(cases));
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_FALSE(answers[i]) << cases[i].args;
    EXPECT_EQ(answers[i].error(), cases[i].error) << cases[i].args;
  }
}

TEST_F(Bridge, TaskPoolCommandsSettleEachWithItsOwnOutcome) {
  call(from("shell"), "frame", R"({"action": "max"})");
  call(from("shell"), "frame", R"({"action": "state", "theme": "dark"})");
  call(from("shell"), "frame", R"({"action": "boom", "theme": null})");
  auto answers = replies.wait_for(3);
  ASSERT_EQ(answers.size(), 3u);
  std::vector<std::string> outcomes;
  for (const auto& answer : answers)
    outcomes.push_back(answer ? *answer : "error: " + answer.error());
  std::ranges::sort(outcomes);
  EXPECT_EQ(outcomes,
            (std::vector<std::string>{"\"max/none\"", "\"state/dark\"", "error: 未知窗口操作"}));
}

TEST_F(Bridge, AFaultInsideACommandSettlesTheCallInsteadOfEscaping) {
  table.push_back(Command{"throws_now", Execution::ui_thread, [](const CommandCall&) {
                            return Result<CommandJob>{CommandJob{
                                []() -> CommandResult { throw std::runtime_error("broken"); }}};
                          }});
  table.push_back(Command{"throws_later", Execution::task_pool, [](const CommandCall&) {
                            return Result<CommandJob>{
                                CommandJob{[]() -> CommandResult { throw 42; }}};
                          }});
  table.push_back(Command{"throws_decoding", Execution::task_pool,
                          [](const CommandCall& call) -> Result<CommandJob> {
                            (void)call.args.at("missing");  // nlohmann throws
                            return CommandJob{};
                          }});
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
  fake.start_ui_thread();
  EXPECT_DEATH(call(from("shell"), "now", "{}"), "must run on the UI thread");
}

TEST(JsonDescription, NamesEachType) {
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("1.5")), "floating point `1.5`");
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("\"x\"")), "string \"x\"");
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("{}")), "map");
  EXPECT_EQ(describe_json_value(nlohmann::json::parse("-3")), "integer `-3`");
}

}  // namespace
}  // namespace pelt::app
