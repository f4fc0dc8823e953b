#pragma once

// Websites' notifications on the desktop's notification service
// (org.freedesktop.Notifications on the session bus), and the clicks on
// them back to the page and the host. UI thread only.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/page_requests.hpp"

namespace pelt::platform::gtk {

struct Shared;

class DesktopNotifications {
 public:
  explicit DesktopNotifications(Shared& shared) : s_(shared) {}
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Shows `notification` of the view `label`, whose page is of `origin`,
  // as far as the host's PermissionEvents::site_notification lets it. Without a
  // session bus or a notification service the notification is dropped.
  void show(const std::string& label, const std::string& origin, WebKitNotification* notification);

 private:
  struct Shown {
    std::string label;
    WebKitNotification* notification = nullptr;  // none for a summary of ours
    gulong closed_handler = 0;
  };

  bool connect_bus();
  // One Notify call; `notification` may be null.
  void notify(const std::string& label, const std::string& title, const std::string& body,
              WebKitNotification* notification);
  void follow_plan(const std::string& label, const std::string& origin,
                   const NotificationPlan& plan, WebKitNotification* notification);
  void forget(std::uint32_t id);
  static void on_notified(GObject* source, GAsyncResult* result, gpointer data);
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* signal, GVariant* parameters, gpointer data);
  static void on_page_closed(WebKitNotification* notification, gpointer data);

  Shared& s_;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  std::map<std::uint32_t, Shown> shown_;
  // The timers that call PermissionEvents::notification_due, by origin.
  std::map<std::string, guint> due_;
};

}  // namespace pelt::platform::gtk
