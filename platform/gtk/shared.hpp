#pragma once

// State shared by the pieces of the GTK backend. Everything here except the
// dispatcher is touched on the UI thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/backdrop.hpp"
#include "platform/gtk/gtk_notifications.hpp"
#include "platform/gtk/ui_dispatcher.hpp"
#include "platform/runtime.hpp"
#include "platform/web_views.hpp"

namespace pelt::platform::gtk {

struct WindowEntry {
  std::string label;
  GtkWindow* window = nullptr;
  GtkWidget* area = nullptr;  // the client area that holds the web views
  GtkAllocation last_area{};
  int last_x = INT32_MIN;
  int last_y = INT32_MIN;
  bool minimised = false;
  // Whether it was maximised the last time it was out of full screen, and
  // whether the program has asked it out of full screen and the window
  // manager has not yet said it is: a window hidden then records, as GTK
  // sees it, neither full screen nor maximised, and would come back
  // unmaximised.
  bool maximised_outside_full_screen = false;
  bool leaving_full_screen = false;
  // Shown or brought back from minimised by the program, and the server's
  // map has not reached GTK yet (map-event): the window manager maps it in
  // its own time, and GDK holds back its painting until then.
  bool awaiting_map = false;
  // The user cannot resize it; only the program sets its size.
  bool fixed_size = false;
  // Where the program last put it, in logical pixels: an unmapped window
  // does not know its position yet.
  std::optional<GdkPoint> placed_at;
  std::string owner;  // label of the owning window, or empty
  // A page's popup window (PopupWindow): it goes with its owner when the
  // owner is hidden, and comes back with it.
  bool popup = false;
  bool hidden_with_owner = false;
  // See-through windows only.
  std::unique_ptr<Backdrop> backdrop;
};

struct ViewEntry {
  std::string label;
  std::string window;
  WebKitWebView* view = nullptr;
  bool program_page = false;
  WebViewHooks hooks;
  // A page still giving way to another view's (WebViewOptions::load_after):
  // whom it waits for, what it will load, and the timer that loads it at
  // the latest. Empty once its load has started.
  struct WaitingLoad {
    std::string after;
    std::string address;
    guint timer = 0;
  };
  std::optional<WaitingLoad> waiting;
  // The picture drawn in the page's place until it has painted
  // (WebViewOptions::stand_in), and the timer that reveals it at the latest.
  GtkWidget* stand_in = nullptr;
  guint stand_in_timer = 0;
  // The stand-in is the page's own last picture (WebViews::keep_last_frame),
  // which goes once the next page has loaded and been drawn; how long after
  // that load starts it goes at the latest.
  bool last_frame = false;
  guint last_frame_at_most_ms = 0;
  // The engine's process that runs the page, as far as the host can tell
  // (gtk_view_sleep.hpp); 0 when not known.
  int web_pid = 0;
  // A close the host asked for (WebViews::ask_to_leave) and is waiting on:
  // who to tell, and the timer that stops waiting on a page that does not
  // answer (0 while the user is being asked).
  struct Leaving {
    std::function<void(bool)> done;
    guint timer = 0;
    // Only finding out (WebViews::would_ask_to_leave): the page's question
    // is answered "stay" and the user never sees it.
    bool quiet = false;
  };
  std::optional<Leaving> leaving;
  // A quiet check (WebViews::would_ask_to_leave) went to the page and its
  // question has not come: one that comes late is answered "stay" out of
  // sight too, never put to the user.
  bool quiet_check = false;
  // Whether the find's style sheet is on the page (between the first find
  // step and the stop).
  bool finding = false;
  // The view shows WebViewOptions::first_background until its first load
  // has finished.
  bool first_background = false;
  // Counts the documents the view has committed to (ScriptDialog::document).
  std::uint64_t document = 0;
  // A program page that has not started (made its first call to the host)
  // has nowhere to run the host's scripts yet (its load may still be held
  // back, see `waiting`): they wait here, in order, and run once it has.
  bool page_started = false;
  std::vector<std::string> scripts_waiting;
};

struct Shared {
  UiDispatcher ui;
  Events events;
  RuntimeConfig config;
  WebKitWebContext* context = nullptr;
  // Websites composite their layers only where a GPU draws them.
  bool site_compositing = false;
  // The spell checker's dictionaries load after the first website has
  // loaded, off the start-up path.
  bool spelling_enabled = false;
  // Whether the checker has its languages yet, and which the user chose
  // (WebViews::set_spelling_languages).
  bool spelling_started = false;
  std::optional<std::vector<std::string>> spelling_languages;
  // The proxy in force, and a count of its changes: each icon session takes
  // it up at its next fetch.
  NetworkProxy proxy;
  unsigned proxy_generation = 0;
  // The content filters every website view blocks with, and a count of the
  // choices made: a load that a later choice overtook is dropped.
  std::vector<WebKitUserContentFilter*> filters;
  unsigned filter_generation = 0;
  // Loads of filters under way, and the first loads of website views made
  // meanwhile (label, address), which wait for them.
  unsigned filters_loading = 0;
  std::vector<std::pair<std::string, std::string>> loads_after_filters;
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows;
  std::map<std::string, std::unique_ptr<ViewEntry>, std::less<>> views;
  std::vector<GdkPixbuf*> icons;  // the program's own, from RuntimeConfig::icon_images
  // The site's icon while it has one (see program_icon.hpp), and who shows
  // it beyond the windows (the tray icon, while it exists).
  std::vector<GdkPixbuf*> site_icons;
  std::function<void()> program_icon_changed;
  int exit_code = 0;
  bool loop_running = false;
  // Websites' notification permissions as the host last gave them.
  std::vector<std::string> notifications_allowed;
  std::vector<std::string> notifications_denied;
  // Made when the first website view is.
  std::unique_ptr<DesktopNotifications> notifications;
  // The website view WebViews::create made last (not a popup): the site's
  // service worker notifies in its name.
  std::string site_view;
  // Certificates the engine refused this run, by SHA-256, newest last: the
  // engine allows a certificate object (gtk_page_loads.cpp).
  std::vector<std::pair<std::string, GTlsCertificate*>> refused_certificates;

  WindowEntry* window(std::string_view label) {
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
  }
  ViewEntry* view(std::string_view label) {
    auto found = views.find(label);
    return found == views.end() ? nullptr : found->second.get();
  }
  ViewEntry* view_of(WebKitWebView* web_view) {
    for (auto& [label, entry] : views) {
      if (entry->view == web_view)
        return entry.get();
    }
    return nullptr;
  }
};

// Error texts of this layer.
std::string no_window(std::string_view label);
std::string no_view(std::string_view label);
std::string loop_closed();

// A GError's message, or `fallback` when there is none.
std::string take_error(GError* error, std::string_view fallback);

}  // namespace pelt::platform::gtk
