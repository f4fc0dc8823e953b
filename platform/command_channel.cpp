#include "platform/command_channel.hpp"

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/json_text.hpp"

namespace pelt::platform {

std::string command_binding(std::string_view label, std::string_view channel) {
  // The handler exists only where the backend set up a program page's
  // channel, so elsewhere this finds nothing. The binding cannot be
  // replaced or removed by the page's own scripts.
  return R"JS((() => {
  const handler = )JS" +
         std::string{channel} + R"JS(;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const label = )JS" +
         base::json_quote(label) + R"JS(;
  const invoke = (name, args) => Promise.resolve()
    .then(() => post({ name: String(name), args: JSON.stringify(args === undefined ? {} : args) }))
    .then((reply) => {
      const outcome = JSON.parse(reply);
      if (outcome.ok) return outcome.value;
      throw outcome.error;
    });
  Object.defineProperty(window, "__pelt", {
    value: Object.freeze({ label, invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();)JS";
}

Result<CommandMessage> read_command_message(std::string_view message_json) {
  const auto message = nlohmann::json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object())
    return fail("malformed command call");
  const auto name = message.find("name");
  const auto args = message.find("args");
  if (name == message.end() || !name->is_string() || args == message.end() || !args->is_string())
    return fail("malformed command call");
  return CommandMessage{name->get<std::string>(), args->get<std::string>()};
}

std::string command_reply_text(const Result<std::string>& outcome) {
  if (outcome)
    return "{\"ok\":true,\"value\":" + *outcome + "}";
  return "{\"ok\":false,\"error\":" + base::json_quote(outcome.error()) + "}";
}

void take_command_call(const CommandHandler& handler, const std::optional<Caller>& caller,
                       const std::optional<std::string>& message_json,
                       std::function<void(std::string reply)> respond) {
  if (!caller || !handler) {
    respond(command_reply_text(fail("the command channel is closed")));
    return;
  }
  const Result<CommandMessage> message =
      message_json ? read_command_message(*message_json) : fail("malformed command call");
  if (!message) {
    respond(command_reply_text(std::unexpected(message.error())));
    return;
  }
  // Settles once: a command that answers twice, or answers and then
  // throws, cannot answer the page twice.
  auto settled = std::make_shared<std::atomic_flag>();
  CommandReply reply = [settled, respond = std::move(respond)](Result<std::string> outcome) {
    if (settled->test_and_set())
      return;
    respond(command_reply_text(outcome));
  };
  // Nothing may unwind through the engine's C frames; a fault settles the call.
  try {
    handler(*caller, message->name, message->args_json, reply);
  } catch (...) {
    reply(fail("internal error"));
  }
}

}  // namespace pelt::platform
