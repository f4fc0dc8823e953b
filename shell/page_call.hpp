#pragma once

// The one way the host calls into a program page (the shell page in `shell`
// or its copy in `overlay`). Every such call is a function the page puts on
// `window`; the arguments travel as JSON, quoted here and nowhere else, so
// no text from a settings file or a website can end up as script.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace pelt::shell {

struct PageCall {
  // A function of the page, e.g. "requestClose" (an identifier).
  std::string_view function;
  // Its arguments, in order; member order inside objects is kept.
  nlohmann::ordered_json args = nlohmann::ordered_json::array();
  // For a page whose script may not have run yet: when the function does not
  // exist, the first argument is left in this window variable instead, for
  // the page to pick up when it starts. Empty: such a call does nothing.
  std::string_view pending_variable = {};
};

// The script for `call`, e.g. "window.requestClose?.()".
std::string page_call_script(const PageCall& call);

// The script that sets a window variable, e.g. "window.pendingOverlay={...}";
// used as a view's document-start script.
std::string page_variable_script(std::string_view variable, const nlohmann::ordered_json& value);

// Sends `call` to the page in `view` without waiting for the page to run it.
// Fails when the view does not exist or the engine refuses the script.
Status call_page(platform::Platform& platform, std::string_view view, const PageCall& call);

}  // namespace pelt::shell
