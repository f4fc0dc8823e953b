/*
 * Decides websites' permission requests from a table of remembered answers, or by asking the user
 * through a dialog in the overlay window. A request the table cannot settle joins a queue, and its
 * callbacks run once its dialog is answered, fails to show, is covered by an earlier answer or is
 * found gone. While `on_screen_` is set, the queue's front is the dialog that was put up. Changes
 * to the table go back to the caller as numbered file states, which store_permissions() writes.
 * start() replaces the whole table, so it comes before the first request.
 */
#include "permissions/broker.hpp"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "frame/overlay.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/save_failure.hpp"
#include "shell/shell_window.hpp"
#include "url/url.hpp"

namespace pelt::permissions {

using platform::PermissionKind;
using shell::kMainWindow;
using shell::kOverlayWindow;

namespace {

constexpr std::string_view kDialogKind = "permission";

// The site as the dialog names it: its host, and the port when it is not
// the scheme's own, so two sites on one host are told apart.
std::string host_of(std::string_view origin) {
  auto parsed = url::parse_url(origin);
  if (!parsed || !parsed->host)
    return std::string{origin};
  std::string host = *parsed->host;
  if (parsed->port)
    host += ":" + std::to_string(*parsed->port);
  return host;
}

// Requests that shared a dialog all get the same answer here; emptying the list afterwards keeps a
// callback from running twice.
void settle(std::vector<platform::PermissionAnswer>& answers, bool allowed) {
  for (auto& answer : answers) {
    if (answer)
      answer(allowed);
  }
  answers.clear();
}

}  // namespace

std::optional<PromptAnswer> prompt_answer_from(std::string_view name) {
  if (name == "allow")
    return PromptAnswer::allow;
  if (name == "deny")
    return PromptAnswer::deny;
  if (name == "dismiss")
    return PromptAnswer::dismiss;
  return std::nullopt;
}

void log_to_stderr(std::string_view line) {
  std::fprintf(stderr, "Pelt: %.*s\n", static_cast<int>(line.size()), line.data());
}

PermissionBroker::PermissionBroker(platform::Platform& platform, frame::Dialogs& dialogs,
                                   LogSink log)
    : platform_(platform), dialogs_(dialogs), log_(std::move(log)) {}

void PermissionBroker::start(const std::filesystem::path& folder) {
  platform::require_ui_thread(platform_.loop);
  auto loaded = load_permissions(folder);
  if (loaded.ignored) {
    log_("已忽略网站权限文件 " + (folder / kPermissionsFileName).string() + "：" + *loaded.ignored +
         "。网站会被重新询问；在保存新的选择之前，文件保持原样。");
  }
  table_ = std::move(loaded.table);
  tell_engine();
}

// With the microphone allowed and the camera unknown the result is none; with the camera denied it
// is false, whatever the order or the other answers. An empty list would count as allowed for a
// site in the table, so request() turns empty lists away first.
std::optional<bool> PermissionBroker::remembered(const std::string& origin,
                                                 const std::vector<PermissionKind>& kinds) const {
  auto site = table_.find(origin);
  if (site == table_.end())
    return std::nullopt;
  // One refused kind refuses the whole request; all must be allowed to
  // allow it without asking.
  bool all_allowed = true;
  for (PermissionKind kind : kinds) {
    auto found = site->second.find(kind);
    if (found == site->second.end()) {
      all_allowed = false;
    } else if (found->second == Decision::deny) {
      return false;
    }
  }
  if (all_allowed)
    return true;
  return std::nullopt;
}

void PermissionBroker::request(const platform::PermissionRequest& request,
                               platform::PermissionAnswer answer) {
  platform::require_ui_thread(platform_.loop);
  const auto origin = site_origin(request.origin);
  const auto kinds = normalised_kinds(request.kinds);
  if (!origin || kinds.empty()) {
    // Pages that are not websites (local files, inline documents) are
    // never asked about.
    answer(false);
    return;
  }
  if (auto known = remembered(*origin, kinds)) {
    answer(*known);
    return;
  }
  // Both lists are sorted and free of repeats, so comparing them in order compares them as sets.
  // The dialog on screen is still in the queue and can be joined too.
  auto same = std::ranges::find_if(
      queue_, [&](const Dialog& d) { return d.origin == *origin && d.kinds == kinds; });
  if (same != queue_.end()) {
    same->answers.push_back(std::move(answer));
    return;
  }
  Dialog dialog{next_id_++, *origin, host_of(*origin), kinds, {}};
  dialog.answers.push_back(std::move(answer));
  queue_.push_back(std::move(dialog));
  present_next(false);
}

std::optional<platform::PermissionState> PermissionBroker::state(std::string_view origin,
                                                                 PermissionKind kind) const {
  platform::require_ui_thread(platform_.loop);
  const auto site = site_origin(origin);
  if (!site)
    return std::nullopt;
  if (auto known = remembered(*site, {kind}))
    return *known ? platform::PermissionState::granted : platform::PermissionState::denied;
  return platform::PermissionState::prompt;
}

void PermissionBroker::present_waiting() {
  platform::require_ui_thread(platform_.loop);
  // While the dialog that replaced ours is up, the overlay is visible and our request stays at the
  // front; once it is gone, the front is denied and makes way for the next.
  if (on_screen_ && !queue_.empty() && !overlay_visible()) {
    settle(queue_.front().answers, false);
    queue_.pop_front();
    on_screen_ = false;
  }
  present_next(false);
}

bool PermissionBroker::overlay_visible() const {
  if (!platform_.windows.exists(kOverlayWindow))
    return false;
  auto visible = platform_.windows.is_visible(kOverlayWindow);
  return !visible || *visible;  // in doubt, the dialog is still there
}

std::optional<std::uint64_t> PermissionBroker::shown() const {
  if (!on_screen_ || queue_.empty())
    return std::nullopt;
  return queue_.front().id;
}

// `overlay_is_ours` is true when answer() calls: the visible overlay is then the dialog just
// answered, which must not hold up its successor.
bool PermissionBroker::window_in_view(bool overlay_is_ours) const {
  // A failed query counts against showing: the request waits for the next
  // time the window takes the focus.
  if (!shell::main_window_on_screen(platform_))
    return false;
  // Another dialog (settings, the close confirmation) is up: the user's
  // work there is not taken away; the request waits until it is closed.
  return overlay_is_ours || !overlay_visible();
}

// Works strictly from the front until a dialog is up, the queue is empty or the window is not in
// view, so a front that has to wait holds back those behind it.
void PermissionBroker::present_next(bool overlay_is_ours) {
  while (!on_screen_ && !queue_.empty()) {
    Dialog& next = queue_.front();
    // An earlier answer may already cover it (the microphone alone, after
    // the microphone and the camera together were allowed).
    if (auto known = remembered(next.origin, next.kinds)) {
      settle(next.answers, *known);
      queue_.pop_front();
      continue;
    }
    if (!window_in_view(overlay_is_ours))
      return;
    // A dialog that cannot be shown is denied without being remembered: the queue moves on, and
    // the site can ask again.
    if (auto shown = present(next); !shown) {
      log_("无法显示网站权限对话框：" + shown.error());
      settle(next.answers, false);
      queue_.pop_front();
      continue;
    }
    on_screen_ = true;
  }
}

Status PermissionBroker::present(const Dialog& dialog) {
  nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
  for (PermissionKind kind : dialog.kinds) kinds.push_back(kind_name(kind));
  nlohmann::ordered_json request;
  request["id"] = dialog.id;
  request["host"] = dialog.host;
  request["kinds"] = std::move(kinds);
  return frame::show_overlay(platform_, dialogs_,
                             {std::string{kDialogKind}, std::nullopt, std::move(request)});
}

// Say dialog 1 asks for microphone and camera, and dialog 2 behind it for the microphone at the
// same site. Allowing 1 fills the table first, so present_next() settles 2 from it without showing
// it. After a dismiss the table is unchanged, and 2 still needs the user.
std::optional<PermissionWrite> PermissionBroker::answer(std::uint64_t id, PromptAnswer answer) {
  platform::require_ui_thread(platform_.loop);
  if (!on_screen_ || queue_.empty() || queue_.front().id != id)
    return std::nullopt;
  Dialog dialog = std::move(queue_.front());
  queue_.pop_front();
  on_screen_ = false;

  std::optional<PermissionWrite> write;
  if (answer == PromptAnswer::allow || answer == PromptAnswer::deny) {
    auto& answers = table_[dialog.origin];
    for (PermissionKind kind : dialog.kinds)
      answers[kind] = answer == PromptAnswer::allow ? Decision::allow : Decision::deny;
    // Counting up before use gives the first change number 1; PermissionFile::write() goes by the
    // number to keep an older state from replacing a newer one.
    write = PermissionWrite{++generation_, format_permissions(table_)};
    if (std::ranges::find(dialog.kinds, PermissionKind::notifications) != dialog.kinds.end())
      tell_engine();
  }
  settle(dialog.answers, answer == PromptAnswer::allow);

  // The overlay still shows the answered dialog: the next one takes its
  // place, or it goes.
  present_next(true);
  if (!on_screen_) {
    if (auto dismissed = frame::dismiss_overlay(platform_, dialogs_); !dismissed)
      log_("无法关闭网站权限对话框：" + dismissed.error());
  }
  return write;
}

// `origin` becomes the key as given, so it must already have the form site_origin() returns;
// lookups would miss it in another.
PermissionWrite PermissionBroker::grant(const std::string& origin, PermissionKind kind) {
  platform::require_ui_thread(platform_.loop);
  table_[origin][kind] = Decision::allow;
  if (kind == PermissionKind::notifications)
    tell_engine();
  return PermissionWrite{++generation_, format_permissions(table_)};
}

PermissionWrite PermissionBroker::forget() {
  platform::require_ui_thread(platform_.loop);
  table_.clear();
  tell_engine();
  // No bytes means the file is removed. The number still goes up, so an earlier change that
  // reaches the file late is skipped.
  return PermissionWrite{++generation_, std::nullopt};
}

// Both lists are built in full from the table each time; a site with no answer about notifications
// is in neither.
void PermissionBroker::tell_engine() {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
  for (const auto& [origin, answers] : table_) {
    auto found = answers.find(PermissionKind::notifications);
    if (found == answers.end())
      continue;
    (found->second == Decision::allow ? allowed : denied).push_back(origin);
  }
  platform_.views.set_notification_permissions(std::move(allowed), std::move(denied));
}

}  // namespace pelt::permissions

namespace pelt::permissions {

Status store_permissions(PermissionService& service, const PermissionWrite& change) {
  auto stored = service.file.write(change);
  if (stored)
    return stored;
  // One text serves the log, the message box and the caller.
  const std::string text = shell::save_failure_text(
      "网站权限文件", service.file.folder() / kPermissionsFileName, stored.error());
  service.log(text);
  shell::show_save_failure_once(service.boxes, service.save_failures, text);
  return fail(text);
}

}  // namespace pelt::permissions
