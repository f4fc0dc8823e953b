#pragma once

// The command bridge: how the program's own pages call the host. A call
// names a command and carries one JSON object of named arguments; it settles
// with the command's JSON result or an error text.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/state.hpp"
#include "base/json_value.hpp"
#include "platform/runtime.hpp"

namespace pelt::app {

// A command's result as JSON text, or the text the page's promise rejects with.
using CommandResult = Result<std::string>;

enum class Execution {
  ui_thread,  // runs inside the dispatcher and answers before it returns
  task_pool,  // runs as a task; the answer follows when it finishes
};

struct CommandCall {
  AppState& state;
  platform::Caller caller;
  const nlohmann::json& args;  // the argument object (null when absent or unreadable)
};

// The work of one accepted call, its arguments already decoded.
using CommandJob = std::function<CommandResult()>;

struct Command {
  std::string name;
  Execution execution;
  // Decodes the arguments and binds them into a job. A decoding error
  // rejects the call before anything runs.
  std::function<Result<CommandJob>(const CommandCall&)> prepare;
};

using CommandTable = std::vector<Command>;

// The access rule: only the shell page and the overlay page, while they show
// the program's own origin, may call a command, and only one in the table.
bool is_call_allowed(const CommandTable& table, std::string_view name,
                     const platform::Caller& caller);

// Handles one call arriving on the UI thread.
void dispatch_command(AppState& state, const CommandTable& table, const platform::Caller& caller,
                      const std::string& name, const std::string& args_json,
                      platform::CommandReply reply);

// Argument decoding, with the rejection texts the pages show.
Result<std::string> required_string_arg(const nlohmann::json& args, std::string_view key,
                                        std::string_view command);
// Absent and null both mean none.
Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                       std::string_view key,
                                                       std::string_view command);
// A member present with any JSON value; `missing key` when absent.
Result<const nlohmann::json*> required_arg(const nlohmann::json& args, std::string_view key,
                                           std::string_view command);

// The rejection of a member that is present but unreadable: the same
// beginning as the type errors, then `detail`.
std::string invalid_arg(std::string_view key, std::string_view command, std::string_view detail);

// How a JSON value's type reads in a type error, e.g. "integer `5`".
using base::describe_json_value;

}  // namespace pelt::app
