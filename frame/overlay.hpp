#pragma once

// The overlay: a second, transparent window laid exactly over the shell
// window's client area, running a copy of the shell page that shows one
// dialog (the settings or the close confirmation). While it is up the shell
// window takes no input. The window is created on first use and afterwards
// hidden and shown again; each dialog gets a page of its own.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "frame/dialogs.hpp"
#include "platform/platform.hpp"

namespace pelt::frame {

// What the overlay page is asked to show.
struct OverlayOptions {
  std::string kind;                  // "settings", "confirm", "permission", "leave" or "site"
  std::optional<std::string> theme;  // the asking page's theme, or none
  // What a "permission" or "site" dialog asks; absent for the other kinds.
  std::optional<nlohmann::ordered_json> request;
};

// {"kind":…,"theme":…} with the members in that order, theme null for none,
// then "request" when there is one.
nlohmann::ordered_json overlay_options_json(const OverlayOptions& options);

// Presents the dialog: creates the overlay window the first time; places
// it; gives it a new page that finds the options waiting (replacing the
// page of a dialog that is up); shows and focuses it; disables the shell
// window. A website's dialog ("site") covers the site view alone and leaves
// the shell window and its bar usable. A leave question or a site dialog
// that `dialogs` had on screen is answered "stay" / 取消 first. Stops at
// the first failing step. One step on the UI thread.
Status show_overlay(platform::Platform& platform, Dialogs& dialogs, const OverlayOptions& options);

// Enables the shell window, hides the overlay if it exists and closes its
// page, focuses the shell window. One step on the UI thread.
Status dismiss_overlay(platform::Platform& platform, Dialogs& dialogs);

// The dialog's page ended with the program's other pages (the bar's): the
// dialog on screen gets a new page with the same request, so a site's or a
// permission's question is still there to answer and the settings show
// again. Nothing happens without one. One step on the UI thread.
Status restore_overlay(platform::Platform& platform, Dialogs& dialogs);

// Lays the overlay (if it exists) exactly over the shell window's client
// area (below the bar for a website's dialog, unless the site is full
// screen), in physical pixels. One step on the UI thread.
Status place_overlay(platform::Platform& platform, const Dialogs& dialogs);

// Keeps the overlay's page filling the overlay window.
Status fit_overlay_page(platform::Platform& platform);

}  // namespace pelt::frame
