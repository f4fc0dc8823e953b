#include "platform/gtk/gtk_notifications.hpp"

#include <memory>

#include "platform/gtk/gtk_permissions.hpp"
#include "platform/gtk/program_icon.hpp"
#include "platform/gtk/shared.hpp"

namespace pelt::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The size of the picture a notification carries; services scale it to
// what they show.
constexpr int kImageSize = 64;
// The action a click on the notification's body invokes.
constexpr const char* kDefaultAction = "default";

// What a Notify call carries back to its reply.
struct PendingNotify {
  DesktopNotifications* self;
  std::string label;
  std::function<void(std::string_view view)> clicked;
  WebKitNotification* notification;  // a reference of the call's own, or none
  std::function<void(std::optional<std::uint32_t> id)> shown;
};

// The spec's raw image hint: width, height, row stride, alpha, bits per
// sample, channels, pixels.
GVariant* image_data(GdkPixbuf* image) {
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int height = gdk_pixbuf_get_height(image);
  const int width = gdk_pixbuf_get_width(image);
  // The last row may be shorter than the stride.
  const gsize length =
      static_cast<gsize>(stride) * (height - 1) +
      static_cast<gsize>(width) * channels * gdk_pixbuf_get_bits_per_sample(image) / 8;
  GVariant* pixels =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(image), length, 1);
  return g_variant_new("(iiibii@ay)", width, height, stride, gdk_pixbuf_get_has_alpha(image),
                       gdk_pixbuf_get_bits_per_sample(image), channels, pixels);
}

}  // namespace

DesktopNotifications& desktop_notifications(Shared& shared) {
  if (!shared.notifications)
    shared.notifications = std::make_unique<DesktopNotifications>(shared);
  return *shared.notifications;
}

DesktopNotifications::~DesktopNotifications() {
  relay_.reset();
  for (auto& [id, shown] : shown_) {
    if (shown.notification == nullptr)
      continue;
    g_signal_handler_disconnect(shown.notification, shown.closed_handler);
    g_object_unref(shown.notification);
  }
  if (bus_ != nullptr) {
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
}

bool DesktopNotifications::connect_bus() {
  if (bus_ != nullptr)
    return true;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus_ == nullptr)
    return false;
  // Only the service's own signals count. Both name the notification by
  // the service's id; ids that are not ours are ignored.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus_, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &DesktopNotifications::on_signal, this, nullptr);
  return true;
}

void DesktopNotifications::show(const std::string& label, const NotificationText& text,
                                std::function<void(std::string_view view)> clicked,
                                WebKitNotification* notification, std::uint32_t replaces,
                                std::function<void(std::optional<std::uint32_t> id)> shown) {
  if (!connect_bus()) {
    if (shown)
      shown(std::nullopt);
    return;
  }
  // Only one of ours still shown is replaced: an id of the service's that
  // is gone may be another program's by now.
  if (!shown_.contains(replaces))
    replaces = 0;
  // Notification services may read the body as markup: the site's text is
  // escaped so that it shows as written and cannot add links or images.
  char* escaped_body = g_markup_escape_text(text.body.c_str(), -1);

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "打开");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Services group and look up the notification by the app's own entry.
  g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                        g_variant_new_string(s_.config.identifier.c_str()));
  // The site's icon while it has one, else the program's; the installed
  // icon's name stands in where a service shows no pictures.
  if (GdkPixbuf* icon = icon_near(program_icons(s_), kImageSize))
    g_variant_builder_add(&hints, "{sv}", "image-data", image_data(icon));
  GVariant* arguments = g_variant_new("(susssasa{sv}i)", s_.config.name.c_str(), replaces,
                                      s_.config.identifier.c_str(), text.title.c_str(),
                                      escaped_body, &actions, &hints, -1);
  g_free(escaped_body);

  auto* call = new PendingNotify{
      this, label, std::move(clicked),
      notification != nullptr ? WEBKIT_NOTIFICATION(g_object_ref(notification)) : nullptr,
      std::move(shown)};
  g_dbus_connection_call(bus_, kService, kPath, kInterface, "Notify", arguments,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         &DesktopNotifications::on_notified, call);
}

void DesktopNotifications::on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingNotify> call{static_cast<PendingNotify*>(data)};
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) {
    // No notification service: the notification is lost, as on a desktop
    // that shows none.
    if (call->notification != nullptr)
      g_object_unref(call->notification);
    if (call->shown)
      call->shown(std::nullopt);
    return;
  }
  std::uint32_t id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  DesktopNotifications& self = *call->self;
  self.forget(id);  // the service reuses no id, but be safe
  Shown shown{call->label, std::move(call->clicked), call->notification, 0};
  if (call->notification != nullptr) {
    shown.closed_handler = g_signal_connect(
        call->notification, "closed", G_CALLBACK(&DesktopNotifications::on_page_closed), &self);
  }
  self.shown_.emplace(id, shown);
  if (call->shown)
    call->shown(id);
}

void DesktopNotifications::take_engine_notifications() {
  if (relay_ || !connect_bus())
    return;
  // The engine calls on the same shared connection (g_bus_get) as ours, and
  // names itself by the GTK program name (the app's identifier), not by the
  // name ours carry.
  relay_ = std::make_unique<NotifyRelay>(
      bus_, s_.config.name,
      [this](const NotifyCall& call, NotifyReply reply) { engine_notify(call, std::move(reply)); });
}

void DesktopNotifications::engine_notify(const NotifyCall& call, NotifyReply reply) {
  ViewEntry* entry = s_.view(s_.site_view);
  if (entry == nullptr || entry->program_page) {
    reply(std::nullopt);
    return;
  }
  SiteNotification sent{entry->label, page_origin(entry->view), {call.title, call.body}};
  // Copied first: a hook may change the view's entry.
  const PageRequestHooks hooks = entry->hooks.requests;
  std::optional<NotificationText> admitted = sent.text;
  if (hooks.notification)
    admitted = hooks.notification(sent);
  if (!admitted) {
    // Held back: to the engine it is shown, under an id of its own that
    // the service never gives; it may still close or replace it.
    reply(held_back_.next());
    return;
  }
  show(sent.view, *admitted, hooks.notification_clicked, nullptr, call.replaces, std::move(reply));
}

void DesktopNotifications::forget(std::uint32_t id) {
  auto found = shown_.find(id);
  if (found == shown_.end())
    return;
  if (found->second.notification != nullptr) {
    g_signal_handler_disconnect(found->second.notification, found->second.closed_handler);
    g_object_unref(found->second.notification);
  }
  shown_.erase(found);
}

void DesktopNotifications::on_page_closed(WebKitNotification* notification, gpointer data) {
  auto& self = *static_cast<DesktopNotifications*>(data);
  for (auto& [id, shown] : self.shown_) {
    if (shown.notification != notification)
      continue;
    const std::uint32_t closed = id;
    g_dbus_connection_call(self.bus_, kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", closed), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    self.forget(closed);
    return;
  }
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* signal, GVariant* parameters, gpointer data) {
  auto& self = *static_cast<DesktopNotifications*>(data);
  const std::string name = signal != nullptr ? signal : "";
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    std::uint32_t id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto found = self.shown_.find(id);
    if (found == self.shown_.end() || std::string_view{action} != kDefaultAction)
      return;
    const std::string label = found->second.label;
    const auto clicked = found->second.clicked;
    if (found->second.notification != nullptr)
      webkit_notification_clicked(found->second.notification);
    if (clicked)
      clicked(label);
  } else if (name == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t id = 0;
    std::uint32_t reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    self.forget(id);
  }
}

}  // namespace pelt::platform::gtk
