// The relay of notification calls on a private session bus
// (dbus-run-session): a stand-in notification service on a connection of
// its own, the caller as the web engine calls (a proxy on the shared
// connection), the relay on that same shared connection.
#include "platform/gtk/notify_relay.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelt::platform::gtk {
namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Notify's arguments are, in order, the app, the id to replace, an empty string in these tests,
// the title, the body, the actions, the hints and a timeout; the last one is the id going out.
// GDBus checks incoming calls against these types.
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
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// Runs the default main context until `done` or ten seconds have passed.
void spin_until(const std::function<bool()>& done) {
  // The monotonic clock counts microseconds and does not jump when the system time is set.
  const gint64 give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, FALSE);
}

// The desktop's notification service: answers Notify with 100, 101, …
struct StandInService {
  StandInService() {
    // g_bus_get_sync would return the shared connection, where the relay and the callers are. A
    // connection of its own makes the service a separate peer on the bus.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInService::on_call, nullptr, nullptr, {}};
    // Registered before the name is requested, so whoever finds the name also finds the object. It
    // keeps this as its data, so the service must not move.
    object = g_dbus_connection_register_object(bus, kPath, node->interfaces[0], &vtable, this,
                                               nullptr, nullptr);
    // The registration holds its own reference to the interface, so the parsed tree can go.
    g_dbus_node_info_unref(node);
    bool owned = false;
    owner = g_bus_own_name_on_connection(
        bus, kName, G_BUS_NAME_OWNER_FLAGS_REPLACE,
        [](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; },
        nullptr, &owned, nullptr);
    // The bus's answer arrives through the main context, so it has to be turned here. After this a
    // test can call the service at once.
    spin_until([&] { return owned; });
  }
  // Undoes the constructor in reverse, giving up the name first, so that the next test's service
  // can take it.
  ~StandInService() {
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }

  // Runs from the default main context, the same one the callers turn while they wait, so both
  // ends of a call are served on one thread.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto& self = *static_cast<StandInService*>(data);
    if (std::string{method} == "CloseNotification") {
      std::uint32_t id = 0;
      g_variant_get(parameters, "(u)", &id);
      self.closed.push_back(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    const gchar* app = nullptr;
    // "&s" only borrows the text from parameters; emplace_back makes the copy that is kept.
    g_variant_get_child(parameters, 0, "&s", &app);
    self.apps.emplace_back(app);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", self.next++));
  }

  void click(std::uint32_t id) const {
    // The null destination makes this a broadcast, so each connection that subscribed gets it.
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kName, "ActionInvoked",
                                  g_variant_new("(us)", id, "default"), nullptr);
  }

  GDBusConnection* bus = nullptr;
  guint object = 0;
  guint owner = 0;
  std::uint32_t next = 100;
  std::vector<std::string> apps;      // who called Notify, in order
  std::vector<std::uint32_t> closed;  // what CloseNotification named
};

// The web engine's side: a proxy for the service on the shared connection.
struct Caller {
  // Each Caller is a new proxy on the same shared connection. Two of them, such as engine and
  // program in a test below, therefore differ only in the app name they pass to notify().
  Caller() {
    proxy =
        g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES,
                                      nullptr, kName, kPath, kName, nullptr, nullptr);
    g_signal_connect(
        proxy, "g-signal",
        G_CALLBACK(+[](GDBusProxy*, gchar*, gchar* signal, GVariant* parameters, gpointer data) {
          if (std::string{signal} != "ActionInvoked")
            return;
          std::uint32_t id = 0;
          // The null leaves out the action's key; only the id is kept.
          g_variant_get(parameters, "(u&s)", &id, nullptr);
          static_cast<Caller*>(data)->clicked.push_back(id);
        }),
        this);
  }
  ~Caller() { g_object_unref(proxy); }

  // Notify as `app`; the id it got, or none for an error.
  std::optional<std::uint32_t> notify(const char* app, std::uint32_t replaces, const char* title,
                                      const char* body) {
    // Lives on this stack frame while the callback holds its address. The call gives up after 5
    // seconds and spin_until only after 10, so the callback has run before the frame is gone.
    struct Result {
      bool done = false;
      std::optional<std::uint32_t> id;
    } result;
    // Both builders stay empty, and g_variant_new consumes them, so they need no clearing.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_dbus_proxy_call(
        proxy, "Notify",
        g_variant_new("(susssasa{sv}i)", app, replaces, "", title, body, &actions, &hints, -1),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
          auto& result = *static_cast<Result*>(data);
          // A failed call gives null and leaves id empty, which is how the tests see an error.
          if (GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), async, nullptr)) {
            std::uint32_t id = 0;
            g_variant_get(reply, "(u)", &id);
            result.id = id;
            g_variant_unref(reply);
          }
          result.done = true;
        },
        &result);
    spin_until([&] { return result.done; });
    return result.id;
  }

  // CloseNotification; whether it was answered without an error.
  bool close(std::uint32_t id) {
    struct Result {
      bool done = false;
      bool ok = false;
    } result;
    g_dbus_proxy_call(
        proxy, "CloseNotification", g_variant_new("(u)", id), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
          auto& result = *static_cast<Result*>(data);
          if (GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), async, nullptr)) {
            // The method returns no value, so a reply that is not null is all there is to learn.
            result.ok = true;
            g_variant_unref(reply);
          }
          result.done = true;
        },
        &result);
    spin_until([&] { return result.done; });
    return result.ok;
  }

  GDBusProxy* proxy = nullptr;
  std::vector<std::uint32_t> clicked;
};

// Each call returns a new reference to the connection that the proxies use, and the test that
// asked for it gives it back.
GDBusConnection* shared_bus() {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

TEST(NotifyRelay, AnotherCallersNotifyComesToTheHandlerAndItsAnswerIsTheCallers) {
  StandInService service;
  Caller engine;
  GDBusConnection* bus = shared_bus();
  std::vector<NotifyCall> calls;
  NotifyRelay relay{bus, "青舟", [&](const NotifyCall& call, NotifyReply reply) {
                      calls.push_back(call);
                      reply(7);
                    }};
  ASSERT_TRUE(relay.relaying());
  // The ids are chosen to tell the sources apart: 5 goes in, 7 can only come from the handler, and
  // the service would have said 100.
  EXPECT_EQ(engine.notify("pelt", 5, "news", "first"), 7u);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].app, "pelt");
  EXPECT_EQ(calls[0].replaces, 5u);
  EXPECT_EQ(calls[0].title, "news");
  EXPECT_EQ(calls[0].body, "first");
  EXPECT_TRUE(service.apps.empty()) << "the service never saw the relayed call";
  g_object_unref(bus);
}

TEST(NotifyRelay, TheProgramsOwnCallsGoToTheService) {
  StandInService service;
  Caller program;
  GDBusConnection* bus = shared_bus();
  int relayed = 0;
  // The relay is given the program's own app name; a Notify that carries it is let through to the
  // service.
  NotifyRelay relay{bus, "青舟", [&](const NotifyCall&, NotifyReply reply) {
                      ++relayed;
                      reply(7);
                    }};
  // 100 is the service's first id. The handler would have answered 7.
  EXPECT_EQ(program.notify("青舟", 0, "ours", ""), 100u);
  EXPECT_EQ(relayed, 0);
  EXPECT_EQ(service.apps, std::vector<std::string>{"青舟"});
  g_object_unref(bus);
}

TEST(NotifyRelay, NoIdOrNoAnswerIsAFailedCall) {
  StandInService service;
  Caller engine;
  GDBusConnection* bus = shared_bus();
  // One call answered with none, one whose answer is dropped.
  int call = 0;
  NotifyRelay relay{bus, "青舟", [&](const NotifyCall&, NotifyReply reply) {
                      // The second call's reply is destroyed unused when the handler returns, and
                      // the caller must still get an error for it.
                      if (call++ == 0)
                        reply(std::nullopt);
                    }};
  EXPECT_EQ(engine.notify("pelt", 0, "a", ""), std::nullopt);
  EXPECT_EQ(engine.notify("pelt", 0, "b", ""), std::nullopt);
  EXPECT_EQ(call, 2);
  g_object_unref(bus);
}

TEST(NotifyRelay, TheServicesSignalsStillReachTheCallerWithTheIdItWasGiven) {
  StandInService service;
  Caller engine;
  GDBusConnection* bus = shared_bus();
  // The handler shows it through the service, as the program does, and
  // answers with the service's id.
  Caller program;
  // This notify() turns the main context again from inside the handler, so the relay must allow
  // calls to nest. It carries the program's own name and so passes the relay by; under another
  // name it would come back to this handler without end.
  NotifyRelay relay{bus, "青舟", [&](const NotifyCall& call, NotifyReply reply) {
                      reply(program.notify("青舟", 0, call.title.c_str(), ""));
                    }};
  const auto id = engine.notify("pelt", 0, "news", "");
  ASSERT_EQ(id, 100u);
  // The service sends the signal for 100, the id the engine was given, so no translation between
  // ids is needed. The relay has to let such messages through.
  service.click(*id);
  spin_until([&] { return !engine.clicked.empty(); });
  EXPECT_EQ(engine.clicked, std::vector<std::uint32_t>{100});
  g_object_unref(bus);
}

TEST(NotifyRelay, ClosingAHeldBackIdIsAnsweredByTheRelayOthersGoToTheService) {
  StandInService service;
  Caller engine;
  GDBusConnection* bus = shared_bus();
  HeldBackIds held;
  NotifyRelay relay{bus, "青舟", [](const NotifyCall&, NotifyReply reply) { reply(7); }};
  // A fresh HeldBackIds gives UINT32_MAX, an id the service never issued, so the relay has to
  // answer this close itself.
  EXPECT_TRUE(engine.close(held.next()));
  EXPECT_TRUE(engine.close(100));
  // Exactly one entry: the first close did not get through to the service, and the second did.
  EXPECT_EQ(service.closed, std::vector<std::uint32_t>{100});
  g_object_unref(bus);
}

// Counting from the top keeps these ids far from the small ones a service counts up from, so the
// two kinds can be told apart by value alone.
TEST(HeldBackIds, CountDownFromTheTopInTheUpperHalfOfTheRange) {
  HeldBackIds ids;
  EXPECT_EQ(ids.next(), UINT32_MAX);
  EXPECT_EQ(ids.next(), UINT32_MAX - 1);
  // The middle pair fixes the border: 0x7fffffff is the last id left to the service and 0x80000000
  // the first held back. The check is static, so it needs no record of the ids handed out.
  const struct {
    std::uint32_t id;
    bool held_back;
  } cases[] = {
      {0, false}, {1, false}, {0x7fffffffu, false}, {0x80000000u, true}, {UINT32_MAX, true}};
  for (const auto& c : cases) EXPECT_EQ(HeldBackIds::held_back(c.id), c.held_back) << c.id;
}

}  // namespace
}  // namespace pelt::platform::gtk
