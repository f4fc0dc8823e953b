#include "platform/gtk/gtk_page_dialogs.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "platform/gtk/view_signals.hpp"

namespace pelt::platform::gtk {
namespace {

// The page's leave question goes to the host's own dialog; the page waits
// for the answer, and so does the close that prompted it.
gboolean ask_leave_question(Shared& s, ViewEntry& entry, WebKitScriptDialog* dialog) {
  // Only finding out: the page stays, and nobody is asked. The dialog
  // closes with this answer when the handler returns.
  if (std::exchange(entry.quiet_check, false) || (entry.leaving && entry.leaving->quiet)) {
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    if (entry.leaving && entry.leaving->quiet)
      finish_leaving(entry, false);
    return TRUE;
  }
  // Copied first: the question may close the view.
  auto hook = entry.hooks.requests.leave_question;
  if (!hook)
    return FALSE;
  if (entry.leaving && entry.leaving->timer != 0) {
    g_source_remove(entry.leaving->timer);
    entry.leaving->timer = 0;
  }
  webkit_script_dialog_ref(dialog);
  auto answered = std::make_shared<std::atomic_flag>();
  auto answer = [&s, label = entry.label, dialog, answered](bool leave) {
    if (answered->test_and_set())
      return;
    s.ui.post([&s, label, dialog, leave] {
      webkit_script_dialog_confirm_set_confirmed(dialog, leave);
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
      if (ViewEntry* asked = s.view(label))
        finish_leaving(*asked, leave);
    });
  };
  const std::string label = entry.label;
  try {
    hook(label, answer);
  } catch (...) {
    answer(false);
  }
  return TRUE;
}

// alert(), confirm() and prompt() go to the host's own dialog; the page
// waits, frozen, until it is answered.
gboolean ask_script_dialog(Shared& s, ViewEntry& entry, WebKitScriptDialog* dialog,
                           ScriptDialogKind kind) {
  auto hook = entry.hooks.requests.script_dialog;
  if (!hook)
    return FALSE;
  ScriptDialog asked;
  asked.view = entry.label;
  asked.document = entry.document;
  asked.origin = origin_of(webkit_web_view_get_uri(entry.view));
  asked.kind = kind;
  const char* message = webkit_script_dialog_get_message(dialog);
  asked.message = message != nullptr ? message : "";
  if (kind == ScriptDialogKind::prompt) {
    const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog);
    asked.default_text = proposed != nullptr ? proposed : "";
  }
  webkit_script_dialog_ref(dialog);
  auto answered = std::make_shared<std::atomic_flag>();
  ScriptDialogAnswer answer = [&s, dialog, kind, answered](bool confirmed, std::string text) {
    if (answered->test_and_set())
      return;
    s.ui.post([dialog, kind, confirmed, text = std::move(text)] {
      // A prompt whose text is never set gives the page null.
      if (kind == ScriptDialogKind::confirm)
        webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
      else if (kind == ScriptDialogKind::prompt && confirmed)
        webkit_script_dialog_prompt_set_text(dialog, text.c_str());
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  };
  try {
    hook(asked, answer);
  } catch (...) {
    answer(false, {});
  }
  return TRUE;
}

}  // namespace

void finish_leaving(ViewEntry& entry, bool leave) {
  if (!entry.leaving)
    return;
  auto done = std::move(entry.leaving->done);
  if (entry.leaving->timer != 0)
    g_source_remove(entry.leaving->timer);
  entry.leaving.reset();
  if (done)
    done(leave);
}

void on_close(WebKitWebView*, gpointer data) {
  if (ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data))) {
    entry->quiet_check = false;
    finish_leaving(*entry, true);
  }
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  if (entry == nullptr)
    return FALSE;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return ask_leave_question(*ref.shared, *entry, dialog);
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return ask_script_dialog(*ref.shared, *entry, dialog, ScriptDialogKind::alert);
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return ask_script_dialog(*ref.shared, *entry, dialog, ScriptDialogKind::confirm);
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return ask_script_dialog(*ref.shared, *entry, dialog, ScriptDialogKind::prompt);
    default:
      return FALSE;
  }
}

Status ask_page_to_leave(Shared& s, ViewEntry& entry, std::chrono::milliseconds patience,
                         std::function<void(bool leave)> done, bool quiet) {
  if (entry.program_page)
    return fail("a program page is never asked to leave");
  // Finding out never replaces a question the user may be answering.
  if (quiet && entry.leaving)
    return fail("the page is being asked to leave");
  // A second request replaces the first, which is told the page may go:
  // whoever asks last decides what happens next.
  finish_leaving(entry, true);
  entry.quiet_check = quiet;
  entry.leaving = ViewEntry::Leaving{std::move(done), 0, quiet};
  entry.leaving->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(patience.count()),
      +[](gpointer data) {
        if (ViewEntry* waiting = entry_of(*static_cast<ViewRef*>(data));
            waiting != nullptr && waiting->leaving) {
          waiting->leaving->timer = 0;  // this source ends on its own
          // A page that does not answer lets go of a close; whether it
          // would have asked stays open, and counts as yes.
          finish_leaving(*waiting, !waiting->leaving->quiet);
        }
        return G_SOURCE_REMOVE;
      },
      new ViewRef{&s, entry.label}, +[](gpointer data) { delete static_cast<ViewRef*>(data); });
  webkit_web_view_try_close(entry.view);
  return {};
}

}  // namespace pelt::platform::gtk
