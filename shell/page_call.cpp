#include "shell/page_call.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"

namespace pelt::shell {
namespace {

// Names are the program's own constants; anything else is a fault in the
// program, never a value to quote.
std::string_view checked_name(std::string_view name) {
  const bool identifier =
      !name.empty() && !std::isdigit(static_cast<unsigned char>(name.front())) &&
      std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
      });
  if (!identifier)
    std::abort();
  return name;
}

// JSON is a valid script expression; text that is not UTF-8 becomes U+FFFD.
std::string script_value(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string page_call_script(const PageCall& call) {
  const std::string function{checked_name(call.function)};
  std::string args;
  for (const auto& arg : call.args) {
    if (!args.empty())
      args += ',';
    args += script_value(arg);
  }
  if (call.pending_variable.empty())
    return "window." + function + "?.(" + args + ")";
  const auto first = call.args.empty() ? nlohmann::ordered_json{} : call.args.front();
  return "if(window." + function + ") window." + function + "(" + args + "); else " +
         page_variable_script(call.pending_variable, first);
}

std::string page_variable_script(std::string_view variable, const nlohmann::ordered_json& value) {
  return "window." + std::string{checked_name(variable)} + "=" + script_value(value);
}

Status call_page(platform::Platform& platform, std::string_view view, const PageCall& call) {
  const std::string script = page_call_script(call);
  return platform::run_on_ui(platform.loop, [&]() -> Status {
    // A page that is not there is not sent anything.
    if (!platform.views.exists(view))
      return fail("no web view labelled `" + std::string{view} + "`");
    return platform.views.eval(view, script);
  });
}

}  // namespace pelt::shell
