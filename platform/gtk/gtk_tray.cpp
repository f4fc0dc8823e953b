#include "platform/gtk/gtk_tray.hpp"

#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/program_icon.hpp"

namespace pelt::platform::gtk {
namespace {

// Names of the StatusNotifierItem protocol as KDE defined it; every host in
// use (KDE, GNOME's AppIndicator extension, Xfce, waybar, ...) speaks it.
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";
// Registration attempts per watcher: 0.1 s, 0.2 s, ... 3.2 s apart.
constexpr int kRegisterTries = 6;
// A watcher answers a property at once; one that does not is as good as none.
constexpr int kHostQueryMs = 2000;

constexpr char kItemXml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The protocol's pixmaps are ARGB32 in network byte order, row after row.
GVariant* pixmap_of(GdkPixbuf* image) {
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const bool alpha = gdk_pixbuf_get_has_alpha(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::vector<guchar> argb;
  argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* pixel = row + static_cast<std::ptrdiff_t>(x) * channels;
      argb.push_back(alpha ? pixel[3] : 0xff);
      argb.push_back(pixel[0]);
      argb.push_back(pixel[1]);
      argb.push_back(pixel[2]);
    }
  }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", width, height, bytes);
}

// The icon's pixmaps, each with `badge` drawn on it.
GVariant* pixmaps_of(const std::vector<GdkPixbuf*>& images, std::string_view badge) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (GdkPixbuf* image : images) {
    GdkPixbuf* badged = with_badge(image, badge);
    g_variant_builder_add_value(&builder, pixmap_of(badged));
    g_object_unref(badged);
  }
  return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Menu labels mark their access key with an underscore; ours have none, so
// any underscore in a label is shown as itself.
std::string plain_label(std::string_view label) {
  std::string text;
  for (char c : label) {
    text += c;
    if (c == '_')
      text += '_';
  }
  return text;
}

}  // namespace

// Everything the exported item owns. It lives on the UI thread: GDBus and
// libdbusmenu call it from the main context it was created on.
struct GtkTray::Item {
  Shared& s;
  TrayOptions options;
  TrayState state;
  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* node = nullptr;
  GVariant* pixmaps = nullptr;  // rebuilt when the icon or its badge changes
  guint object_id = 0;
  guint own_id = 0;
  guint watch_id = 0;
  // Our well-known name: asked for, then either owned or refused.
  enum class Name { asked, owned, refused } name_state = Name::asked;
  std::string service;
  std::string watcher_owner;                        // unique name of the current watcher
  GCancellable* cancellable = g_cancellable_new();  // calls still out when the item goes
  guint retry_id = 0;
  int retries = 0;
  DbusmenuServer* menu = nullptr;
  DbusmenuMenuitem* root = nullptr;

  explicit Item(Shared& shared) : s(shared) {}

  ~Item() {
    s.program_icon_changed = nullptr;
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (retry_id != 0)
      g_source_remove(retry_id);
    if (watch_id != 0)
      g_bus_unwatch_name(watch_id);
    if (own_id != 0)
      g_bus_unown_name(own_id);
    if (object_id != 0)
      g_dbus_connection_unregister_object(connection, object_id);
    if (menu != nullptr)
      g_object_unref(menu);
    if (root != nullptr) {
      // A click the menu server has queued may still hold an item: it must
      // not reach this item once it is gone.
      for (GList* child = dbusmenu_menuitem_get_children(root); child != nullptr;
           child = child->next) {
        g_signal_handlers_disconnect_by_data(child->data, this);
      }
      g_object_unref(root);
    }
    if (pixmaps != nullptr)
      g_variant_unref(pixmaps);
    if (node != nullptr)
      g_dbus_node_info_unref(node);
    if (connection != nullptr) {
      // Hand the release of our name to the bus before the process ends,
      // so that hosts drop the icon at once.
      g_dbus_connection_flush_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
  }

  Status start() {
    GError* error = nullptr;
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection == nullptr)
      return fail("cannot reach the session bus: " + take_error(error, "no session bus"));

    node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    if (state.tooltip.empty())
      state.tooltip = options.tooltip;
    pixmaps = g_variant_ref_sink(pixmaps_of(program_icons(s), state.badge));
    s.program_icon_changed = [this] { redraw(); };
    static const GDBusInterfaceVTable vtable{&Item::on_method, &Item::on_get_property, nullptr, {}};
    object_id = g_dbus_connection_register_object(
        connection, kItemPath, g_dbus_node_info_lookup_interface(node, kItemInterface), &vtable,
        this, nullptr, &error);
    if (object_id == 0)
      return fail("cannot put the tray icon on the session bus: " +
                  take_error(error, "object refused"));

    build_menu();

    // One name per process and item, as the protocol asks. Hosts find the
    // item only through the watcher, so the name is registered there each
    // time a watcher appears (a panel started or restarted after us).
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    own_id =
        g_bus_own_name_on_connection(connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     &Item::on_name, &Item::on_name_lost, this, nullptr);
    watch_id =
        g_bus_watch_name_on_connection(connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       &Item::on_watcher, &Item::on_watcher_gone, this, nullptr);
    return {};
  }

  // Hosts read the properties again when told they changed.
  void emit(const char* signal, GVariant* arguments = nullptr) {
    g_dbus_connection_emit_signal(connection, nullptr, kItemPath, kItemInterface, signal, arguments,
                                  nullptr);
  }

  void redraw() {
    g_variant_unref(pixmaps);
    pixmaps = g_variant_ref_sink(pixmaps_of(program_icons(s), state.badge));
    emit("NewIcon");
    emit("NewAttentionIcon");
  }

  void change(const TrayState& next) {
    const TrayState before = std::exchange(state, next);
    if (before.badge != next.badge)
      redraw();
    if (before.tooltip != next.tooltip)
      emit("NewToolTip");
    if (before.attention != next.attention)
      emit("NewStatus", g_variant_new("(s)", status()));
  }

  const char* status() const { return state.attention ? "NeedsAttention" : "Active"; }

  void build_menu() {
    root = dbusmenu_menuitem_new();
    int next_id = 1;
    for (const TrayMenuItem& entry : options.menu) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new_with_id(next_id++);
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                     plain_label(entry.label).c_str());
      g_object_set_data_full(G_OBJECT(item), "pelt-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(&Item::on_chosen),
                       this);
      dbusmenu_menuitem_child_append(root, item);
      g_object_unref(item);  // the root holds it
    }
    // The server exports the menu on the same (shared) session connection,
    // so hosts find it under the item's own name.
    menu = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(menu, root);
  }

  // Registers with the current watcher, under our well-known name, or under
  // the connection's unique name when that name could not be had.
  void register_with_watcher() {
    if (retry_id != 0) {
      g_source_remove(retry_id);
      retry_id = 0;
    }
    // Wait for the bus's answer about our name: registering before it
    // could list the item twice, once under each name.
    if (watcher_owner.empty() || name_state == Name::asked)
      return;
    const std::string as =
        name_state == Name::owned ? service : g_dbus_connection_get_unique_name(connection);
    // Sent to the watcher's unique name: an answer then speaks for the
    // watcher we meant, not for one that took over the name meanwhile.
    g_dbus_connection_call(connection, watcher_owner.c_str(), kWatcherPath, kWatcherInterface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", as.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &Item::on_registered,
                           new Attempt{this, watcher_owner});
  }

  // One registration call in flight, and the watcher it went to.
  struct Attempt {
    Item* item;
    std::string watcher;
  };

  static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Attempt> attempt{static_cast<Attempt*>(data)};
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return;
    }
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (cancelled)
      return;  // the item is gone
    // Watchers take their bus name a moment before they answer on it, so a
    // panel that has just started may refuse the first registration. Try a
    // few more times, backing off; a later watcher starts afresh.
    Item& self = *attempt->item;
    if (attempt->watcher != self.watcher_owner || self.retries >= kRegisterTries)
      return;
    const guint delay = 100u << self.retries++;
    self.retry_id = g_timeout_add(delay, &Item::on_retry, &self);
  }

  static gboolean on_retry(gpointer data) {
    auto& self = *static_cast<Item*>(data);
    self.retry_id = 0;
    self.register_with_watcher();
    return G_SOURCE_REMOVE;
  }

  static void on_name(GDBusConnection*, const gchar* name, gpointer data) {
    auto& self = *static_cast<Item*>(data);
    self.name_state = Name::owned;
    self.service = name;
    self.register_with_watcher();
  }

  static void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    auto& self = *static_cast<Item*>(data);
    const bool never_had_it = self.name_state == Name::asked;
    self.name_state = Name::refused;
    self.service.clear();
    // Refused at once: go by the unique name. Lost later, the connection
    // itself has closed and there is no one to tell.
    if (never_had_it)
      self.register_with_watcher();
  }

  static void on_watcher(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto& self = *static_cast<Item*>(data);
    if (self.watcher_owner == owner)
      return;
    self.watcher_owner = owner;
    self.retries = 0;
    self.register_with_watcher();
  }

  static void on_watcher_gone(GDBusConnection*, const gchar*, gpointer data) {
    auto& self = *static_cast<Item*>(data);
    self.watcher_owner.clear();
    if (self.retry_id != 0) {
      g_source_remove(self.retry_id);
      self.retry_id = 0;
    }
  }

  static void on_chosen(DbusmenuMenuitem* item, guint, gpointer data) {
    auto& self = *static_cast<Item*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "pelt-id"));
    if (id != nullptr && self.s.events.tray.menu)
      self.s.events.tray.menu(id);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto& self = *static_cast<Item*>(data);
    // Answer first: the host must not wait on what the click starts.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Activate is the host's primary (left) click. The menu is the host's to
    // show from `Menu`; a right click, a middle click or the wheel do
    // nothing of ours.
    if (g_strcmp0(method, "Activate") == 0 && self.s.events.tray.activate)
      self.s.events.tray.activate();
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* property, GError** error, gpointer data) {
    auto& self = *static_cast<Item*>(data);
    const std::string_view name{property};
    const TrayOptions& o = self.options;
    if (name == "Category")
      return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
      return g_variant_new_string(o.id.c_str());
    if (name == "Title")
      return g_variant_new_string(o.title.c_str());
    if (name == "Status")
      return g_variant_new_string(self.status());
    if (name == "WindowId")
      return g_variant_new_int32(0);
    // Hosts that show the attention icon while the item needs attention
    // show the same badged icon.
    if (name == "IconPixmap" || name == "AttentionIconPixmap")
      return g_variant_ref(self.pixmaps);
    if (name == "OverlayIconPixmap")
      return no_pixmaps();
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
        name == "AttentionIconName" || name == "AttentionMovieName")
      return g_variant_new_string("");
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self.state.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu")
      return g_variant_new_boolean(FALSE);
    if (name == "Menu")
      return g_variant_new_object_path(kMenuPath);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }
};

GtkTray::GtkTray(Shared& shared) : s_(shared) {}

GtkTray::~GtkTray() = default;

Status GtkTray::create(const TrayOptions& options) {
  return s_.ui.call<Status>(
      [&]() -> Status {
        if (item_ != nullptr)
          return fail("the tray icon exists already");
        auto item = std::make_unique<Item>(s_);
        item->options = options;
        item->state = state_;
        if (auto started = item->start(); !started)
          return started;
        item_ = std::move(item);
        return {};
      },
      fail(loop_closed()));
}

Status GtkTray::set_state(const TrayState& state) {
  return s_.ui.call<Status>(
      [&]() -> Status {
        // The site may have a count before the icon is on the bus.
        state_ = state;
        if (item_ != nullptr)
          item_->change(state);
        return {};
      },
      fail(loop_closed()));
}

bool GtkTray::host_present() {
  // GDBus is safe from any thread, and this touches nothing of the UI.
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (connection == nullptr)
    return false;
  // Not started on demand: a watcher the bus would start just for this
  // question has no host yet.
  GVariant* reply = g_dbus_connection_call_sync(
      connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kHostQueryMs, nullptr, nullptr);
  g_object_unref(connection);
  if (reply == nullptr)
    return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool present =
      g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return present;
}

void GtkTray::remove() {
  item_.reset();
}

}  // namespace pelt::platform::gtk
