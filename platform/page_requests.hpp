#pragma once

// What a website's page asks of the user: permissions and what it would
// get, notifications and the clicks on them, its own dialogs and its leave
// question. They reach the hooks of the view whose page asks
// (WebViewHooks::requests); the program builds one set of these hooks and
// gives it to each website view, and a popup's page has its opener's.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelt::platform {

// What a site may ask the user for.
enum class PermissionKind { notifications, microphone, camera, screen, geolocation, popups };

struct PermissionRequest {
  std::string view;    // label of the asking view
  std::string origin;  // "scheme://host[:port]" of the page the view shows
  // One kind, or the microphone and the camera together for one stream.
  std::vector<PermissionKind> kinds;
};

// Settles one permission request on the UI thread: true lets the site use
// what it asked for. Only the first call counts; a request whose answers
// are all dropped unanswered is denied.
using PermissionAnswer = std::function<void(bool allowed)>;

enum class PermissionState { granted, denied, prompt };

// What a notification says on the desktop, in UTF-8.
struct NotificationText {
  std::string title;
  std::string body;
  bool operator==(const NotificationText&) const = default;
};

// A website's notification on its way to the desktop.
struct SiteNotification {
  std::string view;       // label of the view whose page sent it
  std::string origin;     // "scheme://host[:port]" of that page
  NotificationText text;  // as the page wrote it
};

enum class ScriptDialogKind { alert, confirm, prompt };

// A website's page opened alert(), confirm() or prompt() and waits, frozen,
// for the answer.
struct ScriptDialog {
  std::string view;  // label of the asking view
  // Which document of the view asks: every page the view shows (a new
  // address, a reload, a history step) has a number of its own, larger
  // than the one before. Changes made by the page's own history calls
  // (pushState) keep the number.
  std::uint64_t document = 0;
  std::string origin;  // "scheme://host[:port]" of the page, "" when it has no host
  ScriptDialogKind kind = ScriptDialogKind::alert;
  std::string message;       // as the page gave it: any text, any length
  std::string default_text;  // the prompt's proposed answer; empty for the others
};

// Settles one script dialog, once, from any thread. `confirmed` is 确定
// (true for an alert that was simply closed too); `text` is the prompt's
// answer and counts only when confirmed: a prompt that is not confirmed
// gives the page null.
using ScriptDialogAnswer = std::function<void(bool confirmed, std::string text)>;

// What a website's page asks of the user, as hooks of its view. Program
// pages ask nothing. A hook left empty leaves the engine's own way, as each
// says. All on the UI thread.
struct PageRequestHooks {
  // The page asks for a permission. The answer may come much later; the
  // engine waits for it without blocking anything. Without this hook every
  // request is denied.
  std::function<void(const PermissionRequest& request, PermissionAnswer answer)> permission;
  // The page at `origin` (or one of its frames) asks what it would get
  // (navigator.permissions.query, the names of its devices); no value leaves
  // the engine's own answer.
  std::function<std::optional<PermissionState>(std::string_view origin, PermissionKind kind)>
      permission_state;
  // The page sent a notification: what of it the desktop shows now, if
  // anything (its text may be cut, or it may be held back). A click on it
  // tells the page. Without this hook every notification goes as the page
  // wrote it.
  std::function<std::optional<NotificationText>(const SiteNotification& notification)> notification;
  // The user clicked a notification of the view `view` on the desktop: one
  // its page sent (the page has been told already) or one shown in its name
  // (WebViews::show_notification). It may come after the view has gone.
  std::function<void(std::string_view view)> notification_clicked;
  // The page asks its leave question (a beforeunload handler that wants to
  // keep the user) before it is closed, reloaded or navigated away from.
  // The page waits, frozen, until `answer` is called (once, from any
  // thread; true leaves). Without this hook the engine asks in its own
  // dialog.
  std::function<void(std::string_view view, std::function<void(bool leave)> answer)> leave_question;
  // The page opened one of its own dialogs. Without this hook the engine
  // shows its own.
  std::function<void(const ScriptDialog& dialog, ScriptDialogAnswer answer)> script_dialog;
};

}  // namespace pelt::platform
