#pragma once

// The runtime: what ties the ports together (the platform record, the
// process-wide events, start-up). Each concern has a header of its own
// (event_loop, windows, web_views, popups, page_loads, page_requests,
// command_channel, desktop_services, network); modules include the ports
// they use. Modules see only these; the GTK/WebKitGTK/X11 backend lives in
// platform/gtk and an in-memory fake in tests/fake.
//
// Threading contract, shared by every backend: any method may be called from
// any thread. Calls made off the UI thread are handed to the UI thread in the
// order they were made and the caller waits for the answer, so operations
// report their errors and queries their values. Once the event loop has ended
// every such call answers with an error instead of waiting forever.

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/command_channel.hpp"
#include "platform/desktop_services.hpp"
#include "platform/desktop_shortcuts.hpp"
#include "platform/event_loop.hpp"
#include "platform/keyboard.hpp"
#include "platform/network.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "platform/windows.hpp"

namespace pelt::platform {

// What a later start asks of the running instance.
enum class HandOver {
  wake,    // bring its window back
  toggle,  // what the wake shortcut does: hide the window in front, else wake
  quit,    // end as the tray's quit does (the app is being removed)
  quiet,   // nothing: just end
};

// The process's own life.
struct ProcessEvents {
  // A second start handed over to this process, asking for `what` (never
  // HandOver::quiet, which reaches nobody).
  std::function<void(HandOver what)> second_instance;
  // The loop's final event, before the windows go away.
  std::function<void()> exit;
  // The site's icon was written to RuntimeConfig::icon_file.
  std::function<void()> icon_saved;
};

struct TrayEvents {
  // A tray menu item was chosen.
  std::function<void(std::string_view item_id)> menu;
  // The tray icon was clicked with the left button.
  std::function<void()> activate;
};

// What the runtime tells the program as a whole, grouped by concern. What a
// view's page does or asks reaches that view's hooks instead
// (WebViewHooks, web_views.hpp). All on the UI thread; a handler left empty
// is never called.
struct Events {
  std::function<CloseResponse(const WindowEvent&)> window;
  // A call from a program page (WebViewOptions::program_page; command_channel.hpp).
  CommandHandler command;
  ProcessEvents process;
  TrayEvents tray;
  NetworkEvents network;
};

// One compiled-in page file.
struct Asset {
  std::span<const unsigned char> bytes;
  std::string mime_type;
};

// What the runtime needs before it can start: served pages and the folders
// the web engine keeps its data in.
struct RuntimeConfig {
  // The app's identifier: its window class, GTK program name and
  // application id, desktop entry name and launcher entry.
  std::string identifier;
  std::string name = "青舟";  // what notification services show as the sender
  std::map<std::string, Asset, std::less<>> assets;         // path without leading "/"
  std::string data_folder;                                  // browsing data shared by every view
  std::vector<std::span<const unsigned char>> icon_images;  // PNGs of the program icon
  // Where the site's icon is kept as a PNG once it is known, for the app's
  // launcher entry to name; empty: nowhere.
  std::string icon_file;
};

enum class InstanceRole { primary, handed_over };

class Runtime {
 public:
  virtual ~Runtime() = default;
  // The single-instance guard, keyed by `identifier`. A second process
  // learns `handed_over` and must then end without creating anything; with
  // HandOver::wake or HandOver::toggle it has first told the running one
  // (which gets ProcessEvents::second_instance), with HandOver::quiet it leaves it
  // alone.
  virtual Result<InstanceRole> claim_instance(std::string_view identifier, HandOver hand_over) = 0;
  // Brings up the toolkit and the web engine; nothing is shown yet.
  virtual Status start(RuntimeConfig config, Events events) = 0;
  // Runs the event loop on this (the UI) thread until an exit request, then
  // delivers the final event and returns the requested exit code.
  virtual int run() = 0;
  virtual Platform platform() = 0;
  // A connection of its own to the desktop's keyboard, for the one thread
  // that will use it (the shortcut thread). Only after start().
  virtual Result<std::unique_ptr<KeyboardConnection>> open_keyboard() = 0;
  // The desktop's own ways of running the shortcut (Wayland sessions).
  virtual DesktopShortcuts& desktop_shortcuts() = 0;
};

}  // namespace pelt::platform
