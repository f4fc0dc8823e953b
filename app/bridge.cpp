/*
 * Takes calls from the program's own pages, decides whether they may run, and sends each result
 * back. dispatch_command checks access, parses the arguments, lets the command's prepare step bind
 * them into a job, then runs that job on the UI thread or as a task. The argument helpers at the
 * end are for prepare steps and build the rejection texts. Failures travel as Result values, and
 * exceptions from prepare or the job are turned into the same form.
 */
#include "app/bridge.hpp"

#include <algorithm>

#include "base/json_value.hpp"
#include "base/origin.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/notice.hpp"

namespace pelt::app {
namespace {

// The pointer leads into `table` and holds only while the table is unchanged. Of two commands with
// one name, the first is found.
const Command* find_command(const CommandTable& table, std::string_view name) {
  const auto found = std::ranges::find(table, name, &Command::name);
  return found == table.end() ? nullptr : &*found;
}

// A barred caller and an unknown command get the same text.
std::string not_allowed(std::string_view name) {
  return "Command " + std::string{name} + " not allowed by ACL";
}

std::string invalid_args(std::string_view key, std::string_view command) {
  return "invalid args `" + std::string{key} + "` for command `" + std::string{command} + "`: ";
}

// For key `url` and command `open` this reads: invalid args `url` for command `open`: command open
// missing required key url.
std::string missing_key(std::string_view key, std::string_view command) {
  return invalid_args(key, command) + "command " + std::string{command} + " missing required key " +
         std::string{key};
}

// Arguments that are not an object, such as the null used for unreadable JSON, count as having no
// members, so a required key is then reported as missing.
const nlohmann::json* member(const nlohmann::json& args, std::string_view key) {
  if (!args.is_object())
    return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

// A fault inside a command must not cross the engine's C callback (or end a
// worker): it settles the call as a rejection the page shows.
template <class Work>
CommandResult without_exceptions(Work&& work) {
  try {
    return work();
  } catch (const std::exception& error) {
    // The exception's own text reaches the page, so whatever a command throws becomes visible
    // there.
    return fail(std::string{"internal error: "} + error.what());
  } catch (...) {
    return fail("internal error");
  }
}

}  // namespace

bool is_call_allowed(const CommandTable& table, std::string_view name,
                     const platform::Caller& caller) {
  // The label and origin come from the runtime, which knows which view a
  // message arrived from and what that view has committed to; a page can
  // change neither.
  const bool program_view =
      caller.label == shell::kShellView || caller.label == shell::kOverlayView;
  // A notice in a view's place answers its own buttons and nothing else.
  const bool notice =
      caller.label.starts_with(shell::kNoticePrefix) && name == shell::kNoticeCommand;
  // All three parts must hold. A notice view that names any command but kNoticeCommand is refused
  // even if the table has it, and a shell view showing another origin is refused for every
  // command.
  return (program_view || notice) && caller.origin == base::app_origin() &&
         find_command(table, name) != nullptr;
}

void dispatch_command(AppState& state, const CommandTable& table, const platform::Caller& caller,
                      const std::string& name, const std::string& args_json,
                      platform::CommandReply reply) {
  // Each branch below replies once and returns, except the last, which hands the reply to the
  // task.
  platform::require_ui_thread(state.platform.loop);
  if (!is_call_allowed(table, name, caller)) {
    reply(fail(not_allowed(name)));
    return;
  }
  // Never null here, since is_call_allowed has just found the same name in the same table.
  const Command& command = *find_command(table, name);
  const nlohmann::json args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
  CommandJob job;
  const CommandResult prepared = without_exceptions([&]() -> CommandResult {
    // CommandCall's `args` refers to a temporary that ends with this statement. A prepare step
    // must copy what its job needs; a job that kept the reference would read freed memory, on the
    // UI thread as well as in a task.
    auto decoded =
        command.prepare(CommandCall{state, caller, args.is_discarded() ? nlohmann::json{} : args});
    if (!decoded)
      return fail(decoded.error());
    job = std::move(*decoded);
    // Only marks success; this value is not sent to the page.
    return "null";
  });
  if (!prepared) {
    reply(prepared);
    return;
  }
  if (command.execution == Execution::ui_thread) {
    reply(without_exceptions(job));
    return;
  }
  // Job and reply move into the task because this function returns before it runs. The reply is
  // then called from the task, not from the UI thread.
  state.tasks.spawn(
      [job = std::move(job), reply = std::move(reply)] { reply(without_exceptions(job)); });
}

std::string invalid_arg(std::string_view key, std::string_view command, std::string_view detail) {
  return invalid_args(key, command) + std::string{detail};
}

// A member that is present but null passes, and the pointer leads into `args`, so it must not
// outlive them.
Result<const nlohmann::json*> required_arg(const nlohmann::json& args, std::string_view key,
                                           std::string_view command) {
  const nlohmann::json* value = member(args, key);
  if (value == nullptr)
    return fail(missing_key(key, command));
  return value;
}

Result<std::string> required_string_arg(const nlohmann::json& args, std::string_view key,
                                        std::string_view command) {
  auto value = required_arg(args, key, command);
  if (!value)
    return std::unexpected(value.error());
  // Null ends up here as a type error, not as a missing key. A 5 gives: invalid type: integer `5`,
  // expected a string.
  if (!(*value)->is_string()) {
    return fail(invalid_args(key, command) + "invalid type: " + describe_json_value(**value) +
                ", expected a string");
  }
  return (*value)->get<std::string>();
}

Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                       std::string_view key,
                                                       std::string_view command) {
  const nlohmann::json* value = member(args, key);
  // An empty string is not null and comes back as a present, empty value.
  if (value == nullptr || value->is_null())
    return std::optional<std::string>{};
  if (!value->is_string()) {
    return fail(invalid_args(key, command) + "invalid type: " + describe_json_value(*value) +
                ", expected a string");
  }
  return std::optional<std::string>{value->get<std::string>()};
}

}  // namespace pelt::app
