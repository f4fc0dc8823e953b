#pragma once

// The web engine shows a service worker's notifications itself: it calls
// the desktop's notification service (org.freedesktop.Notifications) on the
// process's shared session bus connection, and the program is never asked.
// The relay turns those calls into the program's: a filter on the
// connection sends every Notify that is not the program's own back to this
// same connection, where `handler` gets it and answers in the service's
// place. The service's signals (a click, a close) still reach the engine
// straight from the service, so the id the handler answers with must be
// the service's own for a notification that was shown.
//
// The engine's CloseNotification calls go to the service unchanged, but
// for ids of held back notifications (HeldBackIds), which the relay answers
// itself: the service never gave them. Calls through the desktop portal (a
// sandboxed engine) are not relayed.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pelt::platform::gtk {

// One Notify call, as its caller made it.
struct NotifyCall {
  std::string app;             // the caller's application name
  std::uint32_t replaces = 0;  // the id of the notification it replaces, or 0
  std::string title;
  std::string body;
};

// Answers one relayed call, once, on the thread the relay was made on: the
// id the notification has, or none for a failed call.
using NotifyReply = std::function<void(std::optional<std::uint32_t> id)>;

class NotifyRelay {
 public:
  using Handler = std::function<void(const NotifyCall& call, NotifyReply reply)>;

  // Relays on `bus` every Notify whose application name is not `own_app`.
  // Without a unique name on the bus (not a message bus) nothing is relayed.
  NotifyRelay(GDBusConnection* bus, std::string own_app, Handler handler);
  ~NotifyRelay();
  NotifyRelay(const NotifyRelay&) = delete;
  NotifyRelay& operator=(const NotifyRelay&) = delete;

  bool relaying() const { return object_ != 0; }

 private:
  static GDBusMessage* on_message(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                  gpointer data);
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data);

  GDBusConnection* bus_;
  // Read by the filter on the connection's own thread; set before it runs.
  const std::string own_app_;
  std::string own_name_;
  Handler handler_;
  guint object_ = 0;
  guint filter_ = 0;
};

// The ids a relay's handler answers with for notifications that were not
// shown (held back): from the top of the id range down to its middle, where
// a service that counts up from 1 does not come.
class HeldBackIds {
 public:
  static constexpr std::uint32_t kLowest = 0x80000000u;
  static bool held_back(std::uint32_t id) { return id >= kLowest; }

  std::uint32_t next();

 private:
  std::uint32_t next_ = UINT32_MAX;
};

}  // namespace pelt::platform::gtk
