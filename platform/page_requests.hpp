#pragma once

// What a website's page asks of the user: permissions, notifications, its
// own dialogs and its leave question.

#include <chrono>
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

// A website's notification on its way to the desktop.
struct SiteNotification {
  std::string view;    // label of the view whose page sent it
  std::string origin;  // "scheme://host[:port]" of that page
  std::string title;
  std::string body;
};

// What goes to the desktop now, and whether to ask again later.
struct NotificationPlan {
  bool show = false;
  std::string title;  // what is shown, when `show`
  std::string body;
  // Some were held back: PermissionEvents::notification_due is to be called for the
  // same view and origin after this long.
  std::optional<std::chrono::milliseconds> ask_again_in;
};

// Websites asking for what only the user may give.
struct PermissionEvents {
  // A website (never a program page) asks for a permission. The answer may
  // come much later; the engine waits for it without blocking anything.
  // Without this handler every request is denied.
  std::function<void(const PermissionRequest& request, PermissionAnswer answer)> request;
  // A website asks what it would get (navigator.permissions.query); no
  // value leaves the engine's own answer.
  std::function<std::optional<PermissionState>(std::string_view origin, PermissionKind kind)> state;
  // The user clicked a website's notification on the desktop; the page has
  // been told already.
  std::function<void(std::string_view view)> notification_clicked;
  // A website's notification is about to go to the desktop: what of it is
  // shown now (its text may be cut, or it may be held back). Without this
  // handler every notification goes as the site wrote it.
  std::function<NotificationPlan(const SiteNotification& notification)> site_notification;
  // The time a plan asked for has come: what to show in place of the
  // notifications held back. A click on it counts as a click on one of them.
  std::function<NotificationPlan(std::string_view view, std::string_view origin)> notification_due;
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

// What a website's page asks of the user.
struct PageEvents {
  // A website's page asks its leave question (a beforeunload handler that
  // wants to keep the user) before it is closed, reloaded or navigated
  // away from. The page waits, frozen, until `answer` is called (once, from
  // any thread; true leaves). Without this handler the engine asks in its
  // own dialog.
  std::function<void(std::string_view view, std::function<void(bool leave)> answer)> leave_question;
  // A website's page opened one of its own dialogs. Without this handler
  // the engine shows its own.
  std::function<void(const ScriptDialog& dialog, ScriptDialogAnswer answer)> script_dialog;
};

}  // namespace pelt::platform
