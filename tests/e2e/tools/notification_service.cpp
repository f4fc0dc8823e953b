// A stand-in for the desktop's notification service: owns
// org.freedesktop.Notifications on the session bus and prints one line per
// call it gets, so that a test can count what reaches the desktop and what
// is withdrawn from it:
//
//   ready
//   notify <id> <title length> <body length>\t<title>\t<body>\t<app name>\t<picture>
//   close <id>
//
// Lengths are in bytes; title, body and app name are printed with tabs and
// newlines as spaces; <picture> is "image" when the call carries an
// image-data hint, else "-". A Notify that replaces one still shown keeps its
// id. Lines on standard input act as the user would:
//
//   click <id>     the notification's body is clicked (ActionInvoked
//                  "default", then it is closed)
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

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
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

guint32 last_id = 0;
std::set<guint32> open_ids;
GDBusConnection* connection = nullptr;

std::string flat(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  }
  return text;
}

void closed(guint32 id, guint32 reason) {
  if (open_ids.erase(id) == 0)
    return;
  std::printf("close %u\n", id);
  std::fflush(stdout);
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", "NotificationClosed",
                                g_variant_new("(uu)", id, reason), nullptr);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL)
    return G_SOURCE_REMOVE;
  guint32 id = 0;
  if (std::sscanf(line, "click %u", &id) == 1 && open_ids.contains(id)) {
    g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", "ActionInvoked",
                                  g_variant_new("(us)", id, "default"), nullptr);
    closed(id, 2);  // dismissed by the user
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = method;
  if (name == "Notify") {
    const gchar* app = nullptr;
    guint32 replaces = 0;
    const gchar* title = nullptr;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 0, "&s", &app);
    g_variant_get_child(parameters, 1, "u", &replaces);
    g_variant_get_child(parameters, 3, "&s", &title);
    g_variant_get_child(parameters, 4, "&s", &body);
    GVariant* hints = g_variant_get_child_value(parameters, 6);
    GVariant* image = g_variant_lookup_value(hints, "image-data", nullptr);
    const guint32 id = open_ids.contains(replaces) ? replaces : ++last_id;
    open_ids.insert(id);
    std::printf("notify %u %zu %zu\t%s\t%s\t%s\t%s\n", id, std::string{title}.size(),
                std::string{body}.size(), flat(title).c_str(), flat(body).c_str(),
                flat(app).c_str(), image != nullptr ? "image" : "-");
    std::fflush(stdout);
    if (image != nullptr)
      g_variant_unref(image);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    closed(id, 3);  // closed by a call
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "GetCapabilities") {
    const gchar* capabilities[] = {"body", "actions", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "stand-in", "pelt tests", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
      [](GDBusConnection* bus, const gchar*, gpointer data) {
        connection = bus;
        auto* info = static_cast<GDBusNodeInfo*>(data);
        g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                          info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer) { std::exit(1); }, node, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
  g_main_loop_run(loop);
  return 0;
}
