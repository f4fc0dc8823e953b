#include "app/commands.hpp"

#include <chrono>
#include <cstdio>

#include "app/apps.hpp"
#include "app/bar_actions.hpp"
#include "app/enter_site.hpp"
#include "app/save.hpp"
#include "app/spelling.hpp"
#include "base/folders.hpp"
#include "base/json_text.hpp"
#include "frame/frame_actions.hpp"
#include "frame/leave.hpp"
#include "frame/site_dialogs.hpp"
#include "hotkeys/desktop_route.hpp"
#include "hotkeys/shortcut_text.hpp"
#include "permissions/broker.hpp"
#include "platform/ui_thread.hpp"
#include "settings/config_value.hpp"
#include "settings/config_writer.hpp"
#include "settings/configuration.hpp"
#include "shell/labels.hpp"
#include "shell/notice.hpp"
#include "site/bar_notices.hpp"
#include "site/browsing.hpp"
#include "site/metadata.hpp"
#include "site/user_folder.hpp"

namespace pelt::app {
namespace {

using Handler = std::function<CommandResult(AppState&, const platform::Caller&)>;

// How long one `shortcut_note` call holds a worker while the desktop's
// portal has not answered: briefly, as a save may be waiting for the
// other one; the page asks again after a null.
constexpr std::chrono::milliseconds kShortcutNoteWait{1000};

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
  // The stored settings: what start-up read, unless the file changed since.
  table.push_back(without_args("configuration", Execution::ui_thread,
                               [](AppState& state, const platform::Caller&) {
                                 return settings::configuration(*state.settings.read());
                               }));
  // What the settings form says about the wake shortcut in this session (a
  // JSON string, empty when there is nothing to say), or null while the
  // desktop has not answered yet: the page asks again.
  table.push_back(without_args("shortcut_note", Execution::task_pool,
                               [](AppState& state, const platform::Caller&) -> CommandResult {
                                 if (!state.desktop_route)
                                   return "null";
                                 const auto note =
                                     state.desktop_route->settled_note(kShortcutNoteWait);
                                 return note ? base::json_quote(*note) : std::string{"null"};
                               }));
  // The spell checker's dictionaries, for the form's choice of languages.
  table.push_back(without_args("spelling", Execution::task_pool,
                               [](AppState& state, const platform::Caller&) -> CommandResult {
                                 return spelling_choices_json(
                                     state.platform.views.spelling_dictionaries());
                               }));
  // The settings dialog's 打开自定义样式文件夹: the folder of user.css and
  // user.js in the file manager, with examples the first time.
  table.push_back(without_args("open_user_folder", Execution::task_pool,
                               [](AppState& state, const platform::Caller&) -> CommandResult {
                                 if (auto opened = site::open_user_folder(state.platform); !opened)
                                   return std::unexpected(opened.error());
                                 return "null";
                               }));
  // What is wrong with user.css and user.js that the form has not said yet
  // (a JSON array of texts).
  table.push_back(without_args(
      "user_files", Execution::ui_thread,
      [](AppState& state, const platform::Caller&) -> CommandResult {
        nlohmann::json problems = nlohmann::json::array();
        for (auto& problem : site::user_file_problems_for_form(state.site.user_content))
          problems.push_back(std::move(problem));
        // A path need not be UTF-8.
        return problems.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }));
  // What the settings form says of the ad-blocking switch:
  // {"available": bool, "note": text}.
  table.push_back(without_args("block_lists", Execution::ui_thread,
                               [](AppState& state, const platform::Caller&) -> CommandResult {
                                 if (!state.ad_blocking)
                                   return std::string{R"({"available":false,"note":""})"};
                                 return state.ad_blocking->status_json();
                               }));
  // The caller's page has painted its bar: the picture standing in for it goes.
  table.push_back(
      without_args("painted", Execution::ui_thread,
                   [](AppState& state, const platform::Caller& caller) -> CommandResult {
                     if (auto revealed = state.platform.views.reveal(caller.label); !revealed)
                       return std::unexpected(revealed.error());
                     return "null";
                   }));
  // Opens the stored site in the caller's window.
  table.push_back(without_args(
      "enter_site", Execution::task_pool,
      [](AppState& state, const platform::Caller& caller) -> CommandResult {
        if (auto entered =
                app::enter_site(state.platform, state.site, state.settings, caller.window);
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
        // Read once, by the settings file's own rules.
        auto config = settings::config_from_json(**member);
        if (!config)
          return fail(invalid_arg("config", "save", config.error()));
        return CommandJob{
            [&state = call.state, view = call.caller.label, config = *config]() -> CommandResult {
              auto saved = app::save(state, view, config);
              if (!saved)
                return std::unexpected(saved.error());
              // The desktop's copy of the shortcut follows in the
              // background: its portal may ask the user first.
              if (state.desktop_route) {
                state.tasks.spawn([route = state.desktop_route, keys = hotkeys::keys_of(config)] {
                  const hotkeys::WakeRoute found = route->follow(keys);
                  if (!found.note.empty())
                    std::fprintf(stderr, "Pelt: %s\n", found.note.c_str());
                });
              }
              return settings::to_compact_json(*saved);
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
                // The bar's theme, for a drawn bar that stands in for its next copy.
                if (call.caller.label == shell::kShellView && *theme)
                  call.state.bar->theme_shown(**theme);
                return CommandJob{[&state = call.state, window = call.caller.window,
                                   action = *action, theme = *theme]() -> CommandResult {
                  auto maximised =
                      frame::frame_action(state.platform, state.dialogs, window, action, theme);
                  if (!maximised)
                    return std::unexpected(maximised.error());
                  return *maximised ? "true" : "false";
                }};
              }});
  // The user's answer in the permission dialog: `id` of the dialog and
  // `answer` "allow", "deny" or "dismiss". Only the overlay
  // shows that dialog.
  table.push_back(Command{
      "permission", Execution::task_pool, [](const CommandCall& call) -> Result<CommandJob> {
        if (call.caller.label != shell::kOverlayView)
          return fail("permission: only the dialog may answer");
        auto id = required_arg(call.args, "id", "permission");
        if (!id)
          return std::unexpected(id.error());
        if (!(*id)->is_number_unsigned())
          return fail(invalid_arg("id", "permission", "expected a dialog number"));
        auto name = required_string_arg(call.args, "answer", "permission");
        if (!name)
          return std::unexpected(name.error());
        auto answer = permissions::prompt_answer_from(*name);
        if (!answer)
          return fail(invalid_arg("answer", "permission", "unknown answer `" + *name + "`"));
        return CommandJob{[&state = call.state, id = (*id)->get<std::uint64_t>(),
                           answer = *answer]() -> CommandResult {
          if (state.permissions == nullptr)
            return fail(std::string{permissions::kNoPermissionService});
          std::optional<permissions::PermissionWrite> change;
          (void)platform::run_on_ui(state.platform.loop,
                                    [&] { change = state.permissions->broker.answer(id, answer); });
          // The answer holds for this run even when it cannot be kept; the
          // log says why.
          if (change)
            (void)permissions::store_permissions(*state.permissions, *change);
          return "null";
        }};
      }});
  // The settings dialog's new app: `name` and `url` make a further app as
  // `--new-app` does, and it starts as a program of its own. Answers its
  // identifier and name.
  table.push_back(Command{
      "new_app", Execution::task_pool, [](const CommandCall& call) -> Result<CommandJob> {
        if (call.caller.label != shell::kOverlayView)
          return fail("new_app: only the settings dialog may make an app");
        auto name = required_string_arg(call.args, "name", "new_app");
        if (!name)
          return std::unexpected(name.error());
        auto url = required_string_arg(call.args, "url", "new_app");
        if (!url)
          return std::unexpected(url.error());
        return CommandJob{[&state = call.state, name = *name, url = *url]() -> CommandResult {
          return app::add_app(state.platform, name, url);
        }};
      }});
  // Forgets every website's remembered permissions.
  table.push_back(without_args(
      "forget_permissions", Execution::task_pool,
      [](AppState& state, const platform::Caller&) -> CommandResult {
        if (state.permissions == nullptr)
          return fail(std::string{permissions::kNoPermissionService});
        std::optional<permissions::PermissionWrite> change;
        (void)platform::run_on_ui(state.platform.loop,
                                  [&] { change = state.permissions->broker.forget(); });
        if (auto stored = permissions::store_permissions(*state.permissions, *change); !stored)
          return fail("无法清除网站权限：" + stored.error());
        // The certificates the user chose to trust go with the answers.
        // The engine keeps its allowances until the program ends.
        if (state.site.troubles != nullptr) {
          auto& trust = state.site.troubles->trust();
          if (auto forgotten = trust.write(trust.forget()); !forgotten)
            return fail("无法清除网站权限：" + forgotten.error());
        }
        return "null";
      }));
  // A notice in a view's place reports a press of its button `action`.
  table.push_back(Command{std::string{shell::kNoticeCommand}, Execution::ui_thread,
                          [](const CommandCall& call) -> Result<CommandJob> {
                            auto action = required_string_arg(call.args, "action", "notice");
                            if (!action)
                              return std::unexpected(action.error());
                            return CommandJob{[&state = call.state, notice = call.caller.label,
                                               action = *action]() -> CommandResult {
                              if (state.site.troubles == nullptr ||
                                  !state.site.troubles->notices().press(notice, action))
                                return fail("notice: no notice is shown here");
                              return "null";
                            }};
                          }});
  // The find bar of the shell page: finds in the site view.
  table.push_back(Command{
      "find", Execution::ui_thread, [](const CommandCall& call) -> Result<CommandJob> {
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
          // Kept for a copy of the bar that has to start afresh.
          if (request == site::FindRequest::close)
            state.bar->find_shown(std::nullopt);
          else if (request == site::FindRequest::open || request == site::FindRequest::search)
            state.bar->find_shown(text);
          if (auto found = site::find_in_site(state.platform, request, text); !found)
            return std::unexpected(found.error());
          return "null";
        }};
      }});
  // The user's answer to the website's leave question: `leave` true for
  // 离开, false for 取消 (and Escape or closing). Only the overlay asks it.
  table.push_back(Command{
      "leave", Execution::ui_thread, [](const CommandCall& call) -> Result<CommandJob> {
        if (call.caller.label != shell::kOverlayView)
          return fail("leave: only the dialog may answer");
        auto leave = required_arg(call.args, "leave", "leave");
        if (!leave)
          return std::unexpected(leave.error());
        if (!(*leave)->is_boolean())
          return fail(invalid_arg("leave", "leave", "expected a boolean"));
        return CommandJob{[&state = call.state, leave = (*leave)->get<bool>()]() -> CommandResult {
          frame::answer_leave_question(state.platform, state.dialogs, leave);
          return "null";
        }};
      }});
  // The user's answer to a website's own dialog: `id` of the dialog,
  // `confirmed` for 确定, the prompt's `text`, and `stop` when the user
  // ticked 不再显示此页面的对话框. Only the overlay shows it.
  table.push_back(Command{
      "site_dialog", Execution::ui_thread, [](const CommandCall& call) -> Result<CommandJob> {
        if (call.caller.label != shell::kOverlayView)
          return fail("site_dialog: only the dialog may answer");
        auto id = required_arg(call.args, "id", "site_dialog");
        if (!id)
          return std::unexpected(id.error());
        if (!(*id)->is_number_unsigned())
          return fail(invalid_arg("id", "site_dialog", "expected a dialog number"));
        auto confirmed = required_arg(call.args, "confirmed", "site_dialog");
        if (!confirmed)
          return std::unexpected(confirmed.error());
        if (!(*confirmed)->is_boolean())
          return fail(invalid_arg("confirmed", "site_dialog", "expected a boolean"));
        auto text = optional_string_arg(call.args, "text", "site_dialog");
        if (!text)
          return std::unexpected(text.error());
        const auto stop = call.args.find("stop");
        if (stop != call.args.end() && !stop->is_boolean())
          return fail(invalid_arg("stop", "site_dialog", "expected a boolean"));
        return CommandJob{[&state = call.state, id = (*id)->get<std::uint64_t>(),
                           confirmed = (*confirmed)->get<bool>(), text = text->value_or(""),
                           stop = stop != call.args.end() && stop->get<bool>()]() -> CommandResult {
          frame::answer_site_dialog(state.platform, state.dialogs, id, confirmed, text, stop);
          return "null";
        }};
      }});
  // The bar's own controls: `action` "home" brings the site view back to the
  // saved address; the control of notice `id` ("allow_popups",
  // "keep_site_links") does what it says, as the permission dialog and the
  // settings dialog would. The keyboard goes back to the site.
  table.push_back(Command{
      "bar", Execution::task_pool, [](const CommandCall& call) -> Result<CommandJob> {
        if (call.caller.label != shell::kShellView)
          return fail("bar: only the bar may ask");
        auto action = required_string_arg(call.args, "action", "bar");
        if (!action)
          return std::unexpected(action.error());
        std::uint64_t id = 0;
        if (*action != "home") {
          auto member = required_arg(call.args, "id", "bar");
          if (!member)
            return std::unexpected(member.error());
          if (!(*member)->is_number_unsigned())
            return fail(invalid_arg("id", "bar", "expected a notice number"));
          id = (*member)->get<std::uint64_t>();
        }
        if (*action != "home" && *action != site::kAllowPopups && *action != site::kKeepSiteLinks)
          return fail(invalid_arg("action", "bar", "unknown action `" + *action + "`"));
        return CommandJob{[&state = call.state, action = *action, id]() -> CommandResult {
          return app::bar_action(state, action, id);
        }};
      }});
  // The site's title, theme and icon, or null.
  table.push_back(without_args("metadata", Execution::task_pool,
                               [](AppState& state, const platform::Caller&) -> CommandResult {
                                 return site::site_metadata(state.platform, state.site.snapshot);
                               }));
  return table;
}

}  // namespace pelt::app
