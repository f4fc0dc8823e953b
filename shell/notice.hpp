#pragma once

// The program's own page in place of a view's page: over the site area of
// the main window (beneath the bar, which stays in reach), or filling a
// popup's page area. It says why the page is not there (the server cannot
// be reached, its certificate was refused, …) and offers what can be done;
// the view and whatever it shows stay beneath, untouched.
//
// A notice is a copy of the shell page (a program page, in the program
// pages' process, never the website's) labelled after its view, so its
// buttons reach the host through the `notice` command with the page's
// label as the caller, which no website can be.

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/platform.hpp"
#include "shell/reload_budget.hpp"
#include "shell/shell_window.hpp"

namespace pelt::shell {

// The label of the notice that stands in for `view`'s page, and its window
// variable: the page it is to show, waiting when its script starts.
std::string notice_label(std::string_view view);
inline constexpr std::string_view kNoticePrefix = "notice-";
inline constexpr std::string_view kPendingNotice = "pendingNotice";
// The one command a notice's page may call: {"action": …}, a button's.
inline constexpr std::string_view kNoticeCommand = "notice";

struct NoticeButton {
  std::string action;  // what the handler hears
  std::string label;
  // The button the notice stresses, which has the keyboard (the first
  // such): Enter takes it. A risky choice is never one.
  bool primary = false;
};

// A named value the notice lists (a certificate's issuer, its fingerprint).
struct NoticeFact {
  std::string name;
  std::string value;
  bool code = false;  // shown in a fixed-width face, breakable anywhere
};

struct NoticePage {
  std::string kind;  // the picture above the heading: "unreachable", "certificate"
  std::string heading;
  std::vector<std::string> paragraphs;
  std::vector<NoticeFact> facts;
  std::vector<NoticeButton> buttons;
  // A small line under the buttons; "{seconds}" in it counts down, once a
  // second, from `countdown`.
  std::string note;
  std::optional<std::chrono::milliseconds> countdown;
  // A step is under way (the page is loading again): the buttons wait.
  bool waiting = false;
  // What F5 and Ctrl+R do on the notice, as a browser's reload would: the
  // action of a button, or none.
  std::string reload_action;
  // What Escape does on the notice: the action of a button, or none.
  std::string cancel_action;
  // "dark" or "light" as the bar shows it; none follows the desktop.
  std::optional<std::string> theme;
};

// The page as the notice's script reads it.
nlohmann::ordered_json notice_json(const NoticePage& page);

// What the notice's buttons do: the action of the button pressed, on the UI
// thread.
using NoticeHandler = std::function<void(std::string_view action)>;

// The notices up, by the view they stand in for. UI thread only.
inline constexpr std::size_t kNoticeReloads = 3;
inline constexpr std::chrono::milliseconds kNoticeReloadSpan = std::chrono::minutes{10};

class Notices {
 public:
  // The main window's notice lies where the site does, full screen too.
  explicit Notices(const FullScreen& full_screen) : full_screen_(full_screen) {}

  // Shows `page` over the page of `view`, in `window`: the first time it
  // makes the notice's page (placed as the view is, on top of it; in the
  // main window the layout keeps it there), later only the new content,
  // in the same page. The keyboard goes to the notice. `on_action`
  // replaces the handler before. A notice whose page ends with the program
  // pages' process comes back with the same content, as often as the bar's
  // page does (kNoticeReloads in kNoticeReloadSpan); past that it goes, and
  // the view's own page shows.
  Status show(platform::Platform& platform, std::string_view view, std::string_view window,
              const NoticePage& page, NoticeHandler on_action);
  // Takes `view`'s notice away; the keyboard goes back to the view.
  // Nothing for a view without one.
  Status close(platform::Platform& platform, std::string_view view);
  bool shown(std::string_view view) const;
  // The notice labelled `notice` (a calling page's label) reports a press
  // of `action`. False when no notice has that label.
  bool press(std::string_view notice, std::string_view action);
  // `view`'s notice went with its window: its handler goes too.
  void forget(std::string_view view);

 private:
  Status make_page(platform::Platform& platform, std::string_view view, std::string_view window,
                   const nlohmann::ordered_json& json);
  // The notice of `view` lost its page's process.
  void page_ended(platform::Platform platform, const std::string& view);

  const FullScreen& full_screen_;
  std::map<std::string, NoticeHandler, std::less<>> handlers_;  // by view
  // What each notice up shows, and in which window, to make its page again.
  struct Shown {
    std::string window;
    nlohmann::ordered_json json;
  };
  std::map<std::string, Shown, std::less<>> shown_;
  ReloadBudget budget_{kNoticeReloads, kNoticeReloadSpan};
};

}  // namespace pelt::shell
