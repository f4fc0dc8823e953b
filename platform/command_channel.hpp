#pragma once

// How the program's own pages call the host, whatever engine shows them.
// The page gets `window.__pelt` (its view's label and `invoke`), which
// posts each call as one message, {name, args} with `args` already JSON
// text, and reads the reply it is answered with, {"ok":true,"value":…} or
// {"ok":false,"error":"…"}. Binding, checking, routing and replies live
// here; a backend supplies only the channel: it delivers what a program
// page posted, with the identity of the view it came from, and hands a
// reply text back to the page.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelt::platform {

// Who made a command call, as the runtime knows it: the page cannot change
// any of it. `origin` is the scheme and host of the page the view has
// committed to ("pelt://app.pelt.localhost" for the program's own pages).
struct Caller {
  std::string label;
  std::string window;
  std::string origin;
};

// Settles one command call: the JSON text of the result, or the rejection
// text. Callable once, from any thread; later calls are ignored.
using CommandReply = std::function<void(Result<std::string> json)>;

// Where calls go (Events::command): the command's name and its arguments
// as JSON text, as the page sent them.
using CommandHandler = std::function<void(const Caller&, const std::string& name,
                                          const std::string& args_json, CommandReply reply)>;

// The page's side, run before any script of the page: defines
// `window.__pelt` for the view labelled `label`. `channel` is a script
// expression for the engine's message handler, an object whose
// postMessage(value) answers with a promise of the reply text; where it
// yields nothing the page gets no binding.
std::string command_binding(std::string_view label, std::string_view channel);

// One call as the binding posts it.
struct CommandMessage {
  std::string name;
  std::string args_json;
};

// The posted value, as JSON text, checked: an object whose `name` and
// `args` are strings. Anything else is a malformed call.
Result<CommandMessage> read_command_message(std::string_view message_json);

// The reply text the binding reads for `outcome`, whose value is JSON text.
std::string command_reply_text(const Result<std::string>& outcome);

// Hands one call a program page posted to `handler`. `caller` is the view
// it arrived from, none when that view is gone; `message_json` the posted
// value as JSON text, none when it has no JSON form. `respond` gets the
// reply text once: at once for a call that goes nowhere (no handler or
// caller, a malformed message, a handler that throws), else when the
// handler settles it, from the thread that does. A handler that drops its
// reply unsettled leaves `respond` uncalled.
void take_command_call(const CommandHandler& handler, const std::optional<Caller>& caller,
                       const std::optional<std::string>& message_json,
                       std::function<void(std::string reply)> respond);

}  // namespace pelt::platform
