#pragma once

// What the frame's dialogs keep while the program runs: the overlay's
// placement, the website's leave question waiting for its answer and the
// website's own dialogs. The program has one main window, so one of these,
// which the app's state owns and hands to the overlay, leave and site
// dialog functions; a test makes a fresh one. Only the UI thread touches it.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "frame/site_dialogs.hpp"
#include "shell/shell_window.hpp"

namespace pelt::frame {

struct Dialogs {
  explicit Dialogs(shell::FullScreen& full_screen) : full_screen(full_screen) {}
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  // The window's full screen, which the layout and the overlay follow, and
  // which 收起到托盘 ends before it hides the window.
  shell::FullScreen& full_screen;

  // A website's dialog covers the site alone: the bar stays in reach, so a
  // page that asks without end never takes the window's own buttons away.
  bool over_site_only = false;
  // What the dialog on screen was asked to show, for a page that has to
  // come back with it (the program pages' process ended).
  std::optional<nlohmann::ordered_json> shown_request;

  // The answer the shown leave question waits for.
  std::function<void(bool leave)> leave_answer;

  // The website's dialogs waiting for the user and the pages that stopped
  // theirs.
  SiteDialogQueue site_queue;
  // While the program quits, every site dialog is answered 取消 at once.
  bool site_held = false;
  // Set while the overlay waits, empty, for the page's next dialog; the
  // number tells the waits apart.
  std::uint64_t lingering = 0;
  std::uint64_t waits = 0;
};

}  // namespace pelt::frame
