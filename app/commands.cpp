#include "app/commands.hpp"

#include "frame/frame_actions.hpp"
#include "settings/config_reader.hpp"
#include "settings/configuration.hpp"
#include "settings/save.hpp"
#include "site/browsing.hpp"
#include "site/enter_site.hpp"
#include "site/metadata.hpp"

namespace pelt::app {
namespace {

using Handler = std::function<CommandResult(AppState&, const platform::Caller&)>;

// A command whose argument members are all ignored.
Command without_args(std::string name, Execution execution, Handler run) {
  return Command{std::move(name), execution,
                 [run = std::move(run)](const CommandCall& call) -> Result<CommandJob> {
                   return CommandJob{[run, &state = call.state, caller = call.caller] {
                     return run(state, caller);
                   }};
                 }};
}

}  // namespace

CommandTable command_table() {
  CommandTable table;
  // The stored settings, read afresh.
  table.push_back(
      without_args("configuration", Execution::ui_thread,
                   [](AppState&, const platform::Caller&) { return settings::configuration(); }));
  // Opens the stored site in the caller's window.
  table.push_back(without_args(
      "enter_site", Execution::task_pool,
      [](AppState& state, const platform::Caller& caller) -> CommandResult {
        if (auto entered = site::enter_site(state.platform, state.downloads, caller.window);
            !entered) {
          return std::unexpected(entered.error());
        }
        return "null";
      }));
  // Checks, stores and applies a settings record from a program page.
  table.push_back(Command{
      "save", Execution::task_pool, [](const CommandCall& call) -> Result<CommandJob> {
        auto member = required_arg(call.args, "config", "save");
        if (!member)
          return std::unexpected(member.error());
        // Read by the settings file's own rules, from the member's JSON text.
        auto config = settings::read_config(
            (*member)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (!config)
          return fail(invalid_arg("config", "save", config.error().message));
        return CommandJob{
            [&state = call.state, view = call.caller.label, config = *config]() -> CommandResult {
              if (auto saved = settings::save(state.platform, state.hotkeys, state.downloads, view, config); !saved)
                return std::unexpected(saved.error());
              return "null";
            }};
      }});
  // A window action from a program page; answers the caller's window's
  // maximised state.
  table.push_back(
      Command{"frame", Execution::task_pool, [](const CommandCall& call) -> Result<CommandJob> {
                auto action = required_string_arg(call.args, "action", "frame");
                if (!action)
                  return std::unexpected(action.error());
                auto theme = optional_string_arg(call.args, "theme", "frame");
                if (!theme)
                  return std::unexpected(theme.error());
                return CommandJob{[&state = call.state, window = call.caller.window,
                                   action = *action, theme = *theme]() -> CommandResult {
                  auto maximised = frame::frame_action(state.platform, window, action, theme);
                  if (!maximised)
                    return std::unexpected(maximised.error());
                  return *maximised ? "true" : "false";
                }};
              }});
  // The find bar of the shell page: finds in the site view.
  table.push_back(
      Command{"find", Execution::ui_thread, [](const CommandCall& call) -> Result<CommandJob> {
                auto action = required_string_arg(call.args, "action", "find");
                if (!action)
                  return std::unexpected(action.error());
                auto request = site::find_request(*action);
                if (!request)
                  return fail(invalid_arg("action", "find", "unknown action `" + *action + "`"));
                auto text = optional_string_arg(call.args, "text", "find");
                if (!text)
                  return std::unexpected(text.error());
                return CommandJob{[&state = call.state, request = *request,
                                   text = text->value_or("")]() -> CommandResult {
                  if (auto found = site::find_in_site(state.platform, request, text); !found)
                    return std::unexpected(found.error());
                  return "null";
                }};
              }});
  // The site's title, theme and icon, or null.
  table.push_back(without_args("metadata", Execution::task_pool,
                               [](AppState& state, const platform::Caller&) -> CommandResult {
                                 return site::site_metadata(state.platform);
                               }));
  return table;
}

}  // namespace pelt::app
