#pragma once

// A website's own dialogs (alert, confirm, prompt) as the program's dialog
// over the window, naming the site. The page waits, frozen, for each
// answer, so it can open them only one after another; a page that does so
// without end is offered, from its second dialog on, to stop them: its
// document's later dialogs are then answered at once (an alert closed,
// confirm false, prompt null) until the page is left or reloaded.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_requests.hpp"
#include "platform/platform.hpp"

namespace pelt::frame {

// The overlay's kind for a website's dialog.
inline constexpr std::string_view kSiteDialogKind = "site";

// How much of a page's text the dialog holds, in characters. A message
// longer than this is cut and ends in "…": nobody reads further in a
// dialog, and the page could otherwise hand it megabytes. The prompt's
// field holds at most kPromptTextLimit of the proposed text, and what the
// user confirms is what the field shows: a page never gets back text the
// user did not see.
inline constexpr std::size_t kMessageLimit = 3000;
inline constexpr std::size_t kPromptTextLimit = 65536;

// `text` cut to at most `limit` characters (code points), never inside
// one; with `ellipsis` a cut text ends in "…" (within the limit). Malformed
// UTF-8 becomes U+FFFD first.
std::string bounded_text(std::string_view text, std::size_t limit, bool ellipsis);

// The site as the dialog names it: "host[:port]" of the page's origin, or
// "此网页" for a page without a host.
std::string dialog_host(std::string_view origin);

// What the dialog's page is given.
struct SiteDialogView {
  std::uint64_t id = 0;
  platform::ScriptDialogKind kind = platform::ScriptDialogKind::alert;
  std::string host;
  std::string message;       // bounded
  std::string default_text;  // bounded, prompt only
  bool offer_stop = false;   // the check "不再显示此页面的对话框"
};

// The dialogs waiting for the user and the pages that stopped theirs.
// Plain bookkeeping, no windows: one thread (the UI thread) uses it.
class SiteDialogQueue {
 public:
  // Takes a page's dialog. A page that stopped its dialogs is answered at
  // once (false returned); else the dialog waits its turn (true).
  bool add(platform::ScriptDialog dialog, platform::ScriptDialogAnswer answer);
  // The first waiting dialog goes on screen, unless one is there already.
  std::optional<SiteDialogView> take_next();
  std::optional<std::uint64_t> shown() const;
  // The user's answer to the dialog on screen; with `stop_page` its page's
  // later dialogs are answered at once. False, changing nothing, when `id`
  // is not the dialog on screen.
  bool answer(std::uint64_t id, bool confirmed, std::string text, bool stop_page);
  // The dialog on screen went without an answer (another dialog took its
  // place): it counts as 取消.
  void drop_shown();
  // Every dialog, on screen or waiting, is answered 取消.
  void cancel_all();
  std::size_t waiting() const { return queue_.size(); }

 private:
  struct Entry {
    std::uint64_t id = 0;
    platform::ScriptDialog dialog;
    platform::ScriptDialogAnswer answer;
  };
  // Per view: the document its counts are for.
  struct Page {
    std::uint64_t document = 0;
    std::size_t shown = 0;
    bool stopped = false;
  };
  Page& page_of(const platform::ScriptDialog& dialog);

  std::deque<Entry> queue_;  // the front one is on screen when `on_screen_`
  bool on_screen_ = false;
  std::map<std::string, Page, std::less<>> pages_;
  std::uint64_t next_id_ = 1;
};

// The program's glue, all on the UI thread, keeping its queue in `dialogs`
// (dialogs.hpp).
struct Dialogs;

// A website's dialog: shown over the window at once when the user can see
// the window and no other dialog is up, else it waits for that. While the
// program is quitting, it is answered 取消 at once.
void ask_site_dialog(platform::Platform& platform, Dialogs& dialogs, platform::ScriptDialog dialog,
                     platform::ScriptDialogAnswer answer);

// The user's answer from the dialog; the next waiting dialog takes its
// place, or the overlay goes.
void answer_site_dialog(platform::Platform& platform, Dialogs& dialogs, std::uint64_t id,
                        bool confirmed, std::string text, bool stop_page);

// The window is back in view or another dialog went: a waiting dialog is
// shown.
void present_waiting_site_dialog(platform::Platform& platform, Dialogs& dialogs);

// Whether a website's dialog is on screen.
bool site_dialog_shown(const Dialogs& dialogs);

// Another dialog replaces the site's on screen: the site's counts as 取消.
void drop_site_dialog(Dialogs& dialogs);

// While held (the program is quitting), every dialog, waiting or new, is
// answered 取消 at once, so a page cannot stand between the user and quit.
void hold_site_dialogs(Dialogs& dialogs, bool held);

}  // namespace pelt::frame
