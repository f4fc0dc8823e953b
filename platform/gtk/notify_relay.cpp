#include "platform/gtk/notify_relay.hpp"

#include <memory>
#include <string_view>

namespace pelt::platform::gtk {
namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Where relayed calls arrive on the program's own connection.
constexpr const char* kRelayPath = "/app/ferrow/desktop/RelayedNotifications";
constexpr const char* kNotifyType = "(susssasa{sv}i)";

constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

bool is(const char* text, std::string_view expected) {
  return text != nullptr && expected == text;
}

// One relayed call waiting for its answer. Answering hands the invocation
// back to GIO; a call dropped unanswered tells the caller nothing was shown.
struct Pending {
  explicit Pending(GDBusMethodInvocation* call) : invocation(call) {}
  ~Pending() { answer(std::nullopt); }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  void answer(std::optional<std::uint32_t> id) {
    if (invocation == nullptr)
      return;
    if (id) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", *id));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "not shown");
    }
    invocation = nullptr;
  }

  GDBusMethodInvocation* invocation;
};

}  // namespace

std::uint32_t HeldBackIds::next() {
  const std::uint32_t id = next_;
  // After two thousand million held back notifications the ids start over;
  // the engine has long closed the first by then.
  next_ = next_ > kLowest ? next_ - 1 : UINT32_MAX;
  return id;
}

NotifyRelay::NotifyRelay(GDBusConnection* bus, std::string own_app, Handler handler)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      own_app_(std::move(own_app)),
      handler_(std::move(handler)) {
  const char* unique = g_dbus_connection_get_unique_name(bus_);
  if (unique == nullptr)
    return;
  own_name_ = unique;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {&NotifyRelay::on_call, nullptr, nullptr, {}};
  object_ = g_dbus_connection_register_object(bus_, kRelayPath, node->interfaces[0], &vtable, this,
                                              nullptr, nullptr);
  g_dbus_node_info_unref(node);
  if (object_ != 0)
    filter_ = g_dbus_connection_add_filter(bus_, &NotifyRelay::on_message, this, nullptr);
}

NotifyRelay::~NotifyRelay() {
  if (filter_ != 0)
    g_dbus_connection_remove_filter(bus_, filter_);
  if (object_ != 0)
    g_dbus_connection_unregister_object(bus_, object_);
  g_object_unref(bus_);
}

GDBusMessage* NotifyRelay::on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                      gpointer data) {
  // On the connection's own thread: only the fixed fields are read here.
  const auto& self = *static_cast<NotifyRelay*>(data);
  if (incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
    return message;
  // The destination may be the service's unique name (a proxy calls its
  // name's owner), so the call is known by its object and member.
  if (!is(g_dbus_message_get_interface(message), kInterface) ||
      !is(g_dbus_message_get_path(message), kPath))
    return message;
  GVariant* body = g_dbus_message_get_body(message);
  if (body == nullptr)
    return message;
  const char* member = g_dbus_message_get_member(message);
  if (is(member, "Notify") && g_variant_is_of_type(body, G_VARIANT_TYPE(kNotifyType))) {
    const gchar* app = nullptr;
    g_variant_get_child(body, 0, "&s", &app);
    if (is(app, self.own_app_))
      return message;
  } else if (is(member, "CloseNotification") && g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) {
    std::uint32_t id = 0;
    g_variant_get(body, "(u)", &id);
    if (!HeldBackIds::held_back(id))
      return message;
  } else {
    return message;
  }
  // A copy keeps the serial, so the caller takes the relay's answer as the
  // service's.
  GDBusMessage* relayed = g_dbus_message_copy(message, nullptr);
  if (relayed == nullptr)
    return message;
  g_dbus_message_set_destination(relayed, self.own_name_.c_str());
  g_dbus_message_set_path(relayed, kRelayPath);
  g_object_unref(message);
  return relayed;
}

void NotifyRelay::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
  auto& self = *static_cast<NotifyRelay*>(data);
  if (is(method, "CloseNotification")) {
    // A held back one: nothing to withdraw.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  if (!is(method, "Notify") || !self.handler_) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "not relayed");
    return;
  }
  const gchar* app = nullptr;
  guint32 replaces = 0;
  const gchar* title = nullptr;
  const gchar* body = nullptr;
  g_variant_get_child(parameters, 0, "&s", &app);
  g_variant_get_child(parameters, 1, "u", &replaces);
  g_variant_get_child(parameters, 3, "&s", &title);
  g_variant_get_child(parameters, 4, "&s", &body);
  NotifyCall call{app, replaces, title, body};
  auto pending = std::make_shared<Pending>(invocation);
  self.handler_(call, [pending](std::optional<std::uint32_t> id) { pending->answer(id); });
}

}  // namespace pelt::platform::gtk
