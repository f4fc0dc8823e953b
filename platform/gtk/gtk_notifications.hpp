#pragma once

// Websites' notifications on the desktop's notification service
// (org.freedesktop.Notifications on the session bus), and the clicks on
// them back to the page and the host. What is shown, and when, the host
// decides (PageRequestHooks::notification). UI thread only.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/notify_relay.hpp"
#include "platform/page_requests.hpp"

namespace pelt::platform::gtk {

struct Shared;

class DesktopNotifications {
 public:
  explicit DesktopNotifications(Shared& shared) : s_(shared) {}
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Shows `text` on the desktop in the name of the view `label`: for the
  // page's own `notification`, which a click tells and the page's closing
  // (or a newer one with its tag) withdraws, or for none (null). A click
  // calls `clicked` with the label. Without a session bus or a notification
  // service it is dropped. `replaces` names one shown before that the new
  // one takes the place of (ignored unless it is still shown); `shown`
  // learns the service's id for it, or none.
  void show(const std::string& label, const NotificationText& text,
            std::function<void(std::string_view view)> clicked, WebKitNotification* notification,
            std::uint32_t replaces = 0,
            std::function<void(std::optional<std::uint32_t> id)> shown = {});

  // From now on the notifications the engine shows by itself (a service
  // worker's) go through the host as a page's do: in the name of the
  // website view `Shared::site_view`, through its
  // PageRequestHooks::notification and notification_clicked. The engine
  // keeps the notification's page side: a click runs the worker's
  // notificationclick, and its close() and a newer one with its tag
  // withdraw it. Once; nothing without a session bus.
  void take_engine_notifications();

 private:
  struct Shown {
    std::string label;
    std::function<void(std::string_view view)> clicked;
    WebKitNotification* notification = nullptr;  // none for one of the program's
    gulong closed_handler = 0;
  };

  // The engine's own call for a service worker's notification (NotifyRelay).
  void engine_notify(const NotifyCall& call, NotifyReply reply);

  bool connect_bus();
  void forget(std::uint32_t id);
  static void on_notified(GObject* source, GAsyncResult* result, gpointer data);
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* signal, GVariant* parameters, gpointer data);
  static void on_page_closed(WebKitNotification* notification, gpointer data);

  Shared& s_;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::map<std::uint32_t, Shown> shown_;
  std::unique_ptr<NotifyRelay> relay_;
  HeldBackIds held_back_;
};

// The backend's one DesktopNotifications, made when first needed.
DesktopNotifications& desktop_notifications(Shared& shared);

}  // namespace pelt::platform::gtk
