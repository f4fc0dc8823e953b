/*
 * Answers whether the machine is online and passes the changes GIO's monitor signals on to the
 * hook in Shared.
 */
#include "platform/gtk/gtk_network.hpp"

#include <gio/gio.h>

#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {
namespace {

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto& s = *static_cast<Shared*>(data);
  if (s.events.network.changed)
    s.events.network.changed(available != FALSE);
}

}  // namespace

bool GtkNetwork::available() {
  return s_.ui.call<bool>(
      [] {
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        // Without a monitor the machine counts as online.
        return monitor == nullptr || g_network_monitor_get_network_available(monitor) != FALSE;
      },
      true);
}

// Meant to be called once: each call connects another handler, and a change would be reported once
// per handler.
void GtkNetwork::watch() {
  // The default monitor lives as long as the process.
  if (GNetworkMonitor* monitor = g_network_monitor_get_default())
    g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), &s_);
}

}  // namespace pelt::platform::gtk
