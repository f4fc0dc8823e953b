/*
 * Checks the text protocol that carries a page's command calls: parsing a call, wrapping an answer
 * and generating the script that joins the two, all on plain strings. The channel tests then run
 * take_command_call from end to end. A caller and a raw message go in, the CommandHandler gets the
 * parsed call with a CommandReply to answer through, and the envelope text comes out of the last
 * callback. Recording both ends tells a call refused before the handler from one the command
 * itself rejected. At most one envelope may leave per call, however the command ends.
 */
#include "platform/command_channel.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelt::platform {
namespace {

// The args member is a string that holds JSON, so parsing the message removes exactly one level of
// escaping and leaves the inner text unparsed for the command.
TEST(CommandMessage, TakesOnlyANameAndArgumentsAsText) {
  auto call = read_command_message(R"({"name":"frame","args":"{\"action\":\"close\"}"})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->name, "frame");
  EXPECT_EQ(call->args_json, R"({"action":"close"})");

  // Key order is free, an unknown member such as extra is ignored, and a name outside ASCII comes
  // through unchanged.
  auto more = read_command_message(R"({"args":"{}","name":"名字","extra":[1]})");
  ASSERT_TRUE(more) << more.error();
  EXPECT_EQ(more->name, "名字");
  EXPECT_EQ(more->args_json, "{}");

  // Both members must be present and be strings: args as the object {} is refused although the
  // string "{}" passes above. The last entry is a complete call but for its closing brace.
  for (const char* bad :
       {"", "not json", "null", "[]", R"("frame")", "{}", R"({"name":"frame"})", R"({"args":"{}"})",
        R"({"name":1,"args":"{}"})", R"({"name":"frame","args":{}})",
        R"({"name":null,"args":"{}"})", R"({"name":"frame","args":"{}")"}) {
    auto refused = read_command_message(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), "malformed command call") << bad;
  }
}

TEST(CommandReplyText, IsTheEnvelopeTheBindingReads) {
  // A value is spliced in as JSON text, so null stays a bare null, while an error is encoded as a
  // JSON string.
  EXPECT_EQ(command_reply_text(std::string{"null"}), R"({"ok":true,"value":null})");
  EXPECT_EQ(command_reply_text(std::string{R"({"a":[1,"x"]})"}),
            R"({"ok":true,"value":{"a":[1,"x"]}})");
  EXPECT_EQ(command_reply_text(fail("Command x not allowed by ACL")),
            R"({"ok":false,"error":"Command x not allowed by ACL"})");
  // Whatever an error says, the envelope reads back as JSON with it.
  const std::string errors[] = {"say \"no\"\n\\ </script>", "无法连接"};
  // The quotes, newline and backslash in the first error would break the envelope if it were
  // joined together without escaping.
  for (const std::string& error : errors) {
    // With false as the last argument the parser does not throw. Bad text gives a discarded value,
    // which fails is_object below.
    const auto envelope = nlohmann::json::parse(command_reply_text(fail(error)), nullptr, false);
    ASSERT_TRUE(envelope.is_object()) << error;
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["error"], error);
  }
  // Text that is not UTF-8 still makes an envelope that reads back.
  const auto broken = nlohmann::json::parse(command_reply_text(fail("\x01\xff")), nullptr, false);
  // The byte 0xff cannot occur in UTF-8, and nlohmann's dump throws on it by default. Only the
  // type is checked, which leaves open what replaces the byte.
  ASSERT_TRUE(broken.is_object());
  EXPECT_TRUE(broken["error"].is_string());
}

TEST(CommandBinding, QuotesTheLabelAndUsesTheBackendsChannel) {
  // The label tries to end its string literal and run a statement; it must come out escaped. The
  // second argument is different: it is inserted as a bare script expression.
  const std::string binding =
      command_binding("shell\"; alert(1); \"", "window.webkit.messageHandlers.pelt");
  EXPECT_NE(binding.find("const handler = window.webkit.messageHandlers.pelt;"), std::string::npos);
  EXPECT_NE(binding.find(R"(const label = "shell\"; alert(1); \"";)"), std::string::npos);
  // These member names have to match the ones read_command_message requires, and args must be
  // stringified first because an object there is refused.
  EXPECT_NE(binding.find(R"(post({ name: String(name), args: JSON.stringify()"), std::string::npos)
      << "the message the channel carries";
  EXPECT_NE(binding.find("if (outcome.ok) return outcome.value;"), std::string::npos)
      << "the envelope it reads";
  EXPECT_NE(binding.find("Object.defineProperty(window, \"__pelt\""), std::string::npos);
}

// One call taken as a backend hands it over, and what it was answered.
struct Taken {
  std::vector<std::string> replies;
  std::vector<std::string> handled;
};

const Caller kShell{"shell", "main", "pelt://app.pelt.localhost"};

TEST(CommandChannel, HandsTheCallOnAndAnswersOnce) {
  struct Case {
    const char* what;
    std::optional<Caller> caller;
    std::optional<std::string> message;
    std::function<void(CommandReply)> command;  // empty: no handler
    std::vector<std::string> handled;
    std::vector<std::string> replies;
  };
  // The value is captured by copy because the returned function outlives this call.
  const auto answers = [](std::string value) {
    return [value](CommandReply reply) { reply(value); };
  };
  const Case cases[] = {
      {"answered",
       kShell,
       R"({"name":"now","args":"{\"a\":1}"})",
       answers("5"),
       {"shell main pelt://app.pelt.localhost now {\"a\":1}"},
       {R"({"ok":true,"value":5})"}},
      {"rejected",
       kShell,
       R"({"name":"now","args":"{}"})",
       [](CommandReply reply) { reply(fail("no")); },
       {"shell main pelt://app.pelt.localhost now {}"},
       {R"({"ok":false,"error":"no"})"}},
      {"answered twice: the first counts",
       kShell,
       R"({"name":"now","args":"{}"})",
       [](CommandReply reply) {
         // Both calls go to the same reply; only the first may produce an envelope.
         reply(std::string{"1"});
         reply(std::string{"2"});
       },
       {"shell main pelt://app.pelt.localhost now {}"},
       {R"({"ok":true,"value":1})"}},
      {"a fault",
       kShell,
       R"({"name":"now","args":"{}"})",
       [](CommandReply) { throw std::runtime_error("boom"); },
       {"shell main pelt://app.pelt.localhost now {}"},
       {R"({"ok":false,"error":"internal error"})"}},
      {"a fault after the answer",
       kShell,
       R"({"name":"now","args":"{}"})",
       [](CommandReply reply) {
         reply(std::string{"true"});
         // An int is not a std::exception, so the channel has to catch whatever is thrown. The
         // answer is already out, so no "internal error" may follow it.
         throw 1;
       },
       {"shell main pelt://app.pelt.localhost now {}"},
       {R"({"ok":true,"value":true})"}},
      {"dropped unanswered",
       kShell,
       R"({"name":"now","args":"{}"})",
       [](CommandReply) {},
       {"shell main pelt://app.pelt.localhost now {}"},
       {}},
      {"no handler",
       kShell,
       R"({"name":"now","args":"{}"})",
       {},
       {},
       {R"({"ok":false,"error":"the command channel is closed"})"}},
      {"the view is gone",
       std::nullopt,
       R"({"name":"now","args":"{}"})",
       answers("1"),
       {},
       {R"({"ok":false,"error":"the command channel is closed"})"}},
      {"malformed",
       kShell,
       R"({"name":"now"})",
       answers("1"),
       {},
       {R"({"ok":false,"error":"malformed command call"})"}},
      {"no JSON form",
       kShell,
       std::nullopt,
       answers("1"),
       {},
       {R"({"ok":false,"error":"malformed command call"})"}},
  };
  for (const auto& c : cases) {
    Taken taken;
    CommandHandler handler;
    if (c.command) {
      handler = [&](const Caller& caller, const std::string& name, const std::string& args,
                    CommandReply reply) {
        // Recorded before the command runs, so that a command that throws still counts as handed
        // on.
        taken.handled.push_back(caller.label + " " + caller.window + " " + caller.origin + " " +
                                name + " " + args);
        c.command(std::move(reply));
      };
    }
    take_command_call(handler, c.caller, c.message,
                      [&](std::string reply) { taken.replies.push_back(std::move(reply)); });
    EXPECT_EQ(taken.handled, c.handled) << c.what;
    EXPECT_EQ(taken.replies, c.replies) << c.what;
  }
}

TEST(CommandChannel, AnAnswerMayComeFromAnotherThreadLater) {
  // Outlives take_command_call, so the reply has to own whatever it needs to answer later.
  CommandReply kept;
  const CommandHandler handler = [&](const Caller&, const std::string&, const std::string&,
                                     CommandReply reply) { kept = std::move(reply); };
  std::vector<std::string> replies;
  std::thread::id answered_on;
  take_command_call(handler, kShell, R"({"name":"later","args":"{}"})", [&](std::string reply) {
    replies.push_back(std::move(reply));
    answered_on = std::this_thread::get_id();
  });
  EXPECT_TRUE(replies.empty()) << "nothing until the command settles";
  ASSERT_TRUE(kept);
  std::thread worker{[&] {
    kept(std::string{"\"done\""});
    kept(std::string{"\"again\""});
  }};
  // Read before the join, since a joined std::thread no longer reports its id.
  const std::thread::id worker_id = worker.get_id();
  // The join also makes the worker's writes to replies and answered_on visible here, so neither
  // needs a lock.
  worker.join();
  EXPECT_EQ(replies, std::vector<std::string>{R"({"ok":true,"value":"done"})"});
  EXPECT_EQ(answered_on, worker_id) << "the backend takes the reply to its own thread";
}

}  // namespace
}  // namespace pelt::platform
