/*
 * Offers a global shortcut in two ways: a request to the XDG desktop portal over D-Bus, or a
 * custom keybinding written into GNOME's GSettings. The portal way makes asynchronous requests
 * blocking: the caller's thread sends a method call, then waits on an Answer that a Response
 * handler fills on the SignalThread. Activated signals arrive on that same thread and must match
 * the current session and shortcut id before the callback runs. One mutex serializes bindings and
 * another guards what a press reads; where both are held, the binding one comes first. The
 * GSettings way needs neither bus nor thread.
 */
#include "platform/gtk/gio_desktop_shortcuts.hpp"

#include <gio/gio.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelt::platform::gtk {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";

constexpr char kMediaKeysSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kKeybindingSchema[] =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
// GSettings paths must start and end with a slash, and entry names are appended to this directly,
// so the trailing slash has to stay.
constexpr char kKeybindingFolder[] =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Takes ownership of `error`, so the caller must not touch it afterwards. The message is copied
// before the error that holds it is freed; null gives "unknown error".
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr)
    g_error_free(error);
  return text;
}

// Compares entry by entry: "ubuntu:GNOME" splits into "ubuntu" and "GNOME", and the second one
// matches. An unset variable arrives as null and counts as not GNOME.
bool names_gnome(const char* desktops) {
  if (desktops == nullptr)
    return false;
  gchar** names = g_strsplit(desktops, ":", -1);
  bool gnome = false;
  for (gchar** name = names; *name != nullptr; ++name) {
    if (g_ascii_strcasecmp(*name, "GNOME") == 0 || g_str_has_suffix(*name, "GNOME"))
      gnome = true;
  }
  g_strfreev(names);
  return gnome;
}

// A signal handler that can live in GDBus's user data.
using SignalHandler = std::function<void(GVariant* parameters)>;

// `data` is a heap-allocated SignalHandler that the subscription's destroy callback deletes.
// `parameters` is borrowed for the length of the call, so a handler that keeps part of it must
// take its own reference.
void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, gpointer data) {
  // Nothing may throw out of a GLib callback.
  try {
    (*static_cast<SignalHandler*>(data))(parameters);
  } catch (...) {
  }
}

// The portal's answer to one request.
struct Answer {
  std::mutex mutex;
  std::condition_variable arrived_cv;
  // Guarded by `mutex`, as are the two fields below, which hold the portal's answer only once this
  // is true.
  bool arrived = false;
  guint32 code = 2;
  // An owned reference. request() takes it out by swapping in null; one that arrives after
  // request() stopped waiting is released by the destructor.
  GVariant* results = nullptr;
  ~Answer() {
    if (results != nullptr)
      g_variant_unref(results);
  }
};

// A thread with a main context of its own, where the portal's signals are
// delivered: GDBus hands a signal to the context that was the thread's
// default when it was subscribed, and the UI thread must not be that.
class SignalThread {
 public:
  // The context and loop exist before the thread starts, so run() can be called at once: a job
  // queued before the loop is running waits in the context.
  SignalThread() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "pelt-portal");
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~SignalThread() {
    // Quitting is sent as a job so that it happens inside the running loop. A direct quit that
    // came before the thread reached g_main_loop_run() would be lost, and join() would wait
    // forever.
    run([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  SignalThread(const SignalThread&) = delete;
  SignalThread& operator=(const SignalThread&) = delete;

  // Runs `work` on the thread and waits for it.
  void run(std::function<void()> work) {
    // On the heap because GLib carries it as a plain pointer; the callback that runs the job also
    // deletes it.
    struct Job {
      std::function<void()> work;
      std::promise<void> done;
    };
    auto* job = new Job{std::move(work), {}};
    // Taken before the job is queued, since the signal thread may have deleted the job by the time
    // the invoke returns.
    std::future<void> done = job->done.get_future();
    // From another thread this queues the work. On the signal thread itself, which owns the
    // context, the work runs right here and the wait below returns at once.
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          // An exception from the work is dropped, but the promise is still fulfilled; otherwise
          // the caller would stay blocked in wait().
          try {
            job->work();
          } catch (...) {
          }
          job->done.set_value();
          delete job;
          return G_SOURCE_REMOVE;
        },
        job);
    done.wait();
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

class GioDesktopShortcuts final : public DesktopShortcuts {
 public:
  // The subscription goes while the connection is still held. The signal thread is then joined
  // inside the destructor body, while press_mutex_ and the fields its handler reads still exist; a
  // press callback in progress therefore delays destruction.
  ~GioDesktopShortcuts() override {
    std::lock_guard lock{bind_mutex_};
    if (bus_ != nullptr) {
      if (activated_subscription_ != 0)
        g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
      g_object_unref(bus_);
    }
    signals_.reset();
  }

  SessionInfo session() override {
    const char* type = g_getenv("XDG_SESSION_TYPE");
    const char* wayland_display = g_getenv("WAYLAND_DISPLAY");
    // Either variable is enough: a session type of "tty" with WAYLAND_DISPLAY set to "wayland-0"
    // still counts as Wayland, while an empty WAYLAND_DISPLAY does not.
    return SessionInfo{
        .wayland = (type != nullptr && g_ascii_strcasecmp(type, "wayland") == 0) ||
                   (wayland_display != nullptr && *wayland_display != '\0'),
        .gnome = names_gnome(g_getenv("XDG_CURRENT_DESKTOP")),
    };
  }

  // Blocks the calling thread while the portal, and perhaps the user, decides. `activated` later
  // runs on the signal thread, so a callback that lingers there also holds up the portal's other
  // signals.
  Status bind_portal_shortcut(const PortalShortcut& shortcut, std::function<void()> activated,
                              std::chrono::milliseconds limit) override {
    std::lock_guard lock{bind_mutex_};
    Status bound = bind(shortcut, limit);
    // Locked only after bind() has returned, because bind() takes this mutex itself and the signal
    // thread needs it while a request is pending.
    std::lock_guard press_lock{press_mutex_};
    if (bound) {
      shortcut_id_ = shortcut.id;
      activated_ = std::move(activated);
    } else {
      // The shortcut went another way; a binding left from before must not
      // toggle as well.
      activated_ = nullptr;
    }
    return bound;
  }

  // Finds this program's entry by its name, then updates it, leaves it alone or adds a new one.
  // Running it again with the same values changes nothing and returns `unchanged`; `written`
  // covers both an update and a new entry.
  Result<KeybindingWrite> write_gnome_keybinding(const GnomeKeybinding& keybinding) override {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr)
      return fail("no GSettings schemas are installed");
    GSettingsSchema* media_keys = g_settings_schema_source_lookup(source, kMediaKeysSchema, TRUE);
    GSettingsSchema* entry_schema =
        g_settings_schema_source_lookup(source, kKeybindingSchema, TRUE);
    // Checked up front because g_settings_new() aborts the program when a schema is missing, and
    // reading an unknown key is fatal as well.
    const bool complete = media_keys != nullptr && entry_schema != nullptr &&
                          g_settings_schema_has_key(media_keys, "custom-keybindings");
    if (media_keys != nullptr)
      g_settings_schema_unref(media_keys);
    if (!complete) {
      if (entry_schema != nullptr)
        g_settings_schema_unref(entry_schema);
      return fail(std::string{"GNOME's settings schema "} + kMediaKeysSchema + " is not installed");
    }

    GSettings* settings = g_settings_new(kMediaKeysSchema);
    gchar** paths = g_settings_get_strv(settings, "custom-keybindings");
    std::vector<std::string> listed;
    for (gchar** path = paths; *path != nullptr; ++path) listed.emplace_back(*path);
    g_strfreev(paths);

    auto entry_at = [&](const std::string& path) {
      // The keybinding schema has no fixed path, so each entry is opened by pairing the schema
      // with a folder. That is why entry_schema keeps its reference until the end of the method.
      return g_settings_new_full(entry_schema, nullptr, path.c_str());
    };
    auto text_of = [](GSettings* entry, const char* key) {
      gchar* value = g_settings_get_string(entry, key);
      std::string text = value;
      g_free(value);
      return text;
    };

    KeybindingWrite outcome = KeybindingWrite::written;
    std::optional<std::string> ours;
    // The first entry with the right name wins; later ones with the same name are left as they
    // are.
    for (const std::string& path : listed) {
      GSettings* entry = entry_at(path);
      const bool named = text_of(entry, "name") == keybinding.name;
      g_object_unref(entry);
      if (named) {
        ours = path;
        break;
      }
    }
    if (ours) {
      GSettings* entry = entry_at(*ours);
      if (text_of(entry, "command") == keybinding.command &&
          text_of(entry, "binding") == keybinding.binding) {
        outcome = KeybindingWrite::unchanged;
      } else {
        // Both keys change together, or neither.
        g_settings_delay(entry);
        g_settings_set_string(entry, "command", keybinding.command.c_str());
        g_settings_set_string(entry, "binding", keybinding.binding.c_str());
        g_settings_apply(entry);
      }
      g_object_unref(entry);
    } else {
      // A free entry folder, named the way GNOME's own keyboard settings
      // name theirs; the entry is complete before the list names it.
      std::set<std::string> taken{listed.begin(), listed.end()};
      std::string path;
      // Takes the lowest number the list doesn't use: with custom0 and custom2 listed, the new
      // folder is custom1. The list is finite, so the loop ends.
      for (int number = 0;; ++number) {
        path = std::string{kKeybindingFolder} + "custom" + std::to_string(number) + "/";
        if (!taken.contains(path))
          break;
      }
      GSettings* entry = entry_at(path);
      g_settings_delay(entry);
      g_settings_set_string(entry, "name", keybinding.name.c_str());
      g_settings_set_string(entry, "command", keybinding.command.c_str());
      g_settings_set_string(entry, "binding", keybinding.binding.c_str());
      g_settings_apply(entry);
      g_object_unref(entry);
      listed.push_back(path);
      // These pointers borrow from `listed`, so it must not change between here and the write. The
      // array has to end in null, and it holds the old paths too, since the write replaces the
      // whole list.
      std::vector<const gchar*> list;
      for (const std::string& each : listed) list.push_back(each.c_str());
      list.push_back(nullptr);
      g_settings_set_strv(settings, "custom-keybindings", list.data());
    }
    g_object_unref(settings);
    g_settings_schema_unref(entry_schema);
    // The backend writes in the background; the program may end soon.
    g_settings_sync();
    return outcome;
  }

 private:
  // Called with bind_mutex_ held. The bus, thread, subscription and session are made on first need
  // and kept, so a later binding reuses them. `limit` applies to each wait rather than to the
  // whole: a request may wait once for its reply and once for its answer. With 1000 ms, a first
  // binding can take about 5 s after the bus is connected: one for the check, two for the session
  // and two for the shortcut.
  Status bind(const PortalShortcut& shortcut, std::chrono::milliseconds limit) {
    if (bus_ == nullptr) {
      GError* error = nullptr;
      bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
      if (bus_ == nullptr)
        return fail("no session bus: " + take_error(error));
    }
    if (!signals_)
      signals_ = std::make_unique<SignalThread>();
    if (auto present = check_interface(limit); !present)
      return present;
    // Subscribed before the shortcut is bound, and just once: the handler compares against the
    // current session_, so it goes on working when the session is replaced.
    if (activated_subscription_ == 0)
      subscribe_activated();

    // Read without press_mutex_, which is enough here because session_ changes only under
    // bind_mutex_, held by this thread.
    const bool had_session = !session_.empty();
    if (!had_session) {
      if (auto created = create_session(limit); !created)
        return created;
    }
    Status bound = bind_in_session(shortcut, limit);
    // A second try is made only for a session kept from an earlier binding; a failure in a session
    // just created is final.
    if (!bound && had_session) {
      // A portal that binds only once per session gets a new one.
      close_session();
      if (auto created = create_session(limit); !created)
        return created;
      bound = bind_in_session(shortcut, limit);
    }
    return bound;
  }

  // Reads the interface's version only to see whether the portal answers for it; the number itself
  // is not used. A failure here ends the binding before any session is requested.
  Status check_interface(std::chrono::milliseconds limit) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kShortcutsInterface, "version"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, &error);
    if (reply == nullptr)
      return fail(std::string{"the portal has no "} + kShortcutsInterface + ": " +
                  take_error(error));
    g_variant_unref(reply);
    return {};
  }

  void subscribe_activated() {
    auto* handler = new SignalHandler([this](GVariant* parameters) {
      const gchar* session = nullptr;
      const gchar* id = nullptr;
      guint64 timestamp = 0;
      // g_variant_get() needs a value that matches its format string, so a signal of another shape
      // is dropped first.
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
        return;
      g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
      std::function<void()> activated;
      {
        std::lock_guard lock{press_mutex_};
        // Presses for another session or id are ignored. While no session exists session_ is
        // empty, which equals no object path, so nothing matches.
        if (session_ != session || shortcut_id_ != id)
          return;
        // Copied under the lock and called after it is released, so the callback can't block a
        // binding that needs press_mutex_, and replacing activated_ meanwhile doesn't destroy the
        // function being run.
        activated = activated_;
      }
      if (activated)
        activated();
    });
    // GDBus delivers to the context that is the thread's default at subscription time, so this
    // must run on the signal thread. Capturing by reference works because run() waits for the work
    // to finish.
    signals_->run([&] {
      activated_subscription_ = g_dbus_connection_signal_subscribe(
          bus_, nullptr, kShortcutsInterface, "Activated", kPortalPath, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, on_signal, handler,
          [](gpointer data) { delete static_cast<SignalHandler*>(data); });
    });
  }

  // Hears the Response signal at `path` and stores it in `answer`. The handler holds its own share
  // of the Answer, so a late signal still has somewhere to write after request() has returned.
  guint subscribe_response(const std::string& path, std::shared_ptr<Answer> answer) {
    auto* handler = new SignalHandler([answer](GVariant* parameters) {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return;
      std::lock_guard lock{answer->mutex};
      // The first answer wins. request() may listen at two paths with one Answer, and a second
      // write would leak the results already stored.
      if (answer->arrived)
        return;
      // The "@a{sv}" part hands over a new reference, which the Answer then owns.
      g_variant_get(parameters, "(u@a{sv})", &answer->code, &answer->results);
      answer->arrived = true;
      answer->arrived_cv.notify_all();
    });
    guint id = 0;
    signals_->run([&] {
      id = g_dbus_connection_signal_subscribe(
          bus_, nullptr, kRequestInterface, "Response", path.c_str(), nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, on_signal, handler,
          [](gpointer data) { delete static_cast<SignalHandler*>(data); });
    });
    return id;
  }

  std::string new_token() {
    // Tokens become part of an object path, which allows only letters, digits and underscores. A
    // draw of 1234567890 gives "pelt234567890".
    static std::mt19937 random{std::random_device{}()};
    return "pelt" + std::to_string(random() % 1000000000u);
  }

  // Where the portal will answer a request made with `token`: its path is
  // made from this connection's name and the token.
  std::string request_path(const std::string& token) const {
    // The connection's unique name needs rewriting to fit in a path: ":1.42" becomes "1_42", so
    // token "pelt7" gives "/org/freedesktop/portal/desktop/request/1_42/pelt7".
    std::string sender = g_dbus_connection_get_unique_name(bus_);
    if (!sender.empty() && sender.front() == ':')
      sender.erase(0, 1);
    std::ranges::replace(sender, '.', '_');
    return std::string{kPortalPath} + "/request/" + sender + "/" + token;
  }

  // Calls `method` and waits for the request's answer; the results, or why
  // there are none.
  Result<GVariant*> request(const char* method, GVariant* parameters, const std::string& token,
                            std::chrono::milliseconds limit) {
    // `token` must be the handle_token inside `parameters`, or the path watched here won't be the
    // one the portal uses. On success the caller owns the returned variant and must unref it.
    auto answer = std::make_shared<Answer>();
    const std::string path = request_path(token);
    // Subscribed before the call, so an answer that comes at once is heard.
    const guint expected = subscribe_response(path, answer);
    GError* error = nullptr;
    // The reply only carries the request's handle; the outcome comes later as a Response signal.
    // The call consumes the floating `parameters`.
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, kPortalName, kPortalPath, kShortcutsInterface, method,
                                    parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                    static_cast<int>(limit.count()), nullptr, &error);
    if (reply == nullptr) {
      g_dbus_connection_signal_unsubscribe(bus_, expected);
      return fail(std::string{method} + ": " + take_error(error));
    }
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    // Copied because `handle` points into the reply, which is released on the next line.
    const std::string returned = handle;
    g_variant_unref(reply);
    // Older portals answer at a path of their own choosing.
    const guint other = returned != path ? subscribe_response(returned, answer) : 0;

    std::unique_lock lock{answer->mutex};
    // The predicate covers an answer that arrived before the wait began, as well as spurious
    // wakeups.
    answer->arrived_cv.wait_for(lock, limit, [&] { return answer->arrived; });
    const bool arrived = answer->arrived;
    const guint32 code = answer->code;
    // Moves ownership out of the Answer so its destructor won't release the variant as well. It
    // stays null when no answer came.
    GVariant* results = std::exchange(answer->results, nullptr);
    lock.unlock();
    g_dbus_connection_signal_unsubscribe(bus_, expected);
    if (other != 0)
      g_dbus_connection_signal_unsubscribe(bus_, other);

    if (!arrived) {
      // The request is given up; the portal may drop its dialog.
      g_dbus_connection_call(bus_, kPortalName, returned.c_str(), kRequestInterface, "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                             nullptr);
      return fail(std::string{method} + ": the portal did not answer within " +
                  std::to_string(limit.count()) + " ms");
    }
    // Zero is success. A failed answer may carry results too, and since they aren't returned they
    // are released here.
    if (code != 0) {
      if (results != nullptr)
        g_variant_unref(results);
      return fail(std::string{method} +
                  (code == 1 ? ": the user declined" : ": the portal refused"));
    }
    return results;
  }

  // Asks for a new session and publishes its handle in session_. The two tokens differ in purpose:
  // the first names this request's path, the second is offered for the session's own.
  Status create_session(std::chrono::milliseconds limit) {
    const std::string token = new_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(new_token().c_str()));
    auto results = request("CreateSession", g_variant_new("(a{sv})", &options), token, limit);
    if (!results)
      return std::unexpected(results.error());
    GVariant* handle = g_variant_lookup_value(*results, "session_handle", nullptr);
    g_variant_unref(*results);
    // The interface's first version says a string, later ones an object path.
    if (handle == nullptr || !(g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                               g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))) {
      if (handle != nullptr)
        g_variant_unref(handle);
      return fail("CreateSession: the portal named no session");
    }
    // The signal thread compares session_ on each press, so it is replaced under press_mutex_.
    std::lock_guard lock{press_mutex_};
    session_ = g_variant_get_string(handle, nullptr);
    g_variant_unref(handle);
    return {};
  }

  // session_ is emptied before the portal is told, so presses still on their way from the old
  // session no longer match. The Close call is sent without waiting for a reply.
  void close_session() {
    std::string session;
    {
      std::lock_guard lock{press_mutex_};
      session = std::exchange(session_, {});
    }
    if (!session.empty() && g_variant_is_object_path(session.c_str())) {
      g_dbus_connection_call(bus_, kPortalName, session.c_str(), kSessionInterface, "Close",
                             nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                             nullptr);
    }
  }

  Status bind_in_session(const PortalShortcut& shortcut, std::chrono::milliseconds limit) {
    std::string session;
    {
      std::lock_guard lock{press_mutex_};
      session = session_;
    }
    // The "o" in the format below accepts only a valid object path, and create_session() also
    // takes a handle that came as a plain string, so it is checked here.
    if (!g_variant_is_object_path(session.c_str()))
      return fail("the portal's session is not an object path: " + session);
    const std::string token = new_token();
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string(shortcut.description.c_str()));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(shortcut.trigger.c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    // Ends the inner builder and places its dictionary beside the id, giving an array with one
    // shortcut. g_variant_new() below ends the two outer builders.
    g_variant_builder_add(&shortcuts, "(s@a{sv})", shortcut.id.c_str(),
                          g_variant_builder_end(&properties));
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    auto results =
        request("BindShortcuts",
                g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options),
                token, limit);
    if (!results)
      return std::unexpected(results.error());
    // The portal lists what it bound; ours must be among them.
    bool listed = false;
    // Success of the request alone is not enough: a missing list, one of another type or one
    // without our id leaves `listed` false and fails the binding.
    if (GVariant* bound =
            g_variant_lookup_value(*results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"))) {
      GVariantIter iter;
      g_variant_iter_init(&iter, bound);
      const gchar* id = nullptr;
      while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, nullptr)) {
        if (shortcut.id == id)
          listed = true;
      }
      g_variant_unref(bound);
    }
    g_variant_unref(*results);
    if (!listed)
      return fail("BindShortcuts: the portal did not bind the shortcut");
    return {};
  }

  // Held for a whole binding, including the waits, so a second caller blocks until the first is
  // done. It also covers bus_, signals_ and activated_subscription_.
  std::mutex bind_mutex_;  // one binding at a time
  GDBusConnection* bus_ = nullptr;
  std::unique_ptr<SignalThread> signals_;
  guint activated_subscription_ = 0;

  // Guards the three fields below and is held only briefly, never while waiting for the portal or
  // running the callback.
  std::mutex press_mutex_;  // what the signal thread reads
  std::string session_;
  std::string shortcut_id_;
  std::function<void()> activated_;
};

}  // namespace

// Connects to nothing and starts no thread yet; a caller that only uses the GNOME keybinding
// causes neither.
std::unique_ptr<DesktopShortcuts> make_desktop_shortcuts() {
  return std::make_unique<GioDesktopShortcuts>();
}

}  // namespace pelt::platform::gtk
