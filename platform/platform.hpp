#pragma once

// The one record a module is handed: a reference to each port. It names the
// ports only; a module includes the header of each port it calls
// (event_loop, windows, web_views, desktop_services, network).

namespace pelt::platform {

class EventLoop;
class Windows;
class WebViews;
class Dialogs;
class Desktop;
class Tray;
class Network;

// Everything a module may reach, as one plain record of references.
struct Platform {
  EventLoop& loop;
  Windows& windows;
  WebViews& views;
  Dialogs& dialogs;
  Desktop& desktop;
  Tray& tray;
  Network& network;
};

}  // namespace pelt::platform
