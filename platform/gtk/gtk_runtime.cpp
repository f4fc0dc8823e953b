#include "platform/gtk/gtk_runtime.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "base/app_identity.hpp"
#include "base/folders.hpp"
#include "base/origin.hpp"
#include "base/start_trace.hpp"
#include "platform/gtk/gio_desktop_shortcuts.hpp"
#include "platform/gtk/gtk_downloads.hpp"
#include "platform/gtk/gtk_network.hpp"
#include "platform/gtk/gtk_permissions.hpp"
#include "platform/gtk/gtk_tray.hpp"
#include "platform/gtk/gtk_web_views.hpp"
#include "platform/gtk/gtk_windows.hpp"
#include "platform/gtk/instance_guard.hpp"
#include "platform/gtk/program_icon.hpp"
#include "platform/gtk/program_style.hpp"
#include "platform/gtk/rendering.hpp"
#include "platform/gtk/shared.hpp"
#include "platform/gtk/x11.hpp"
#include "platform/ui_thread.hpp"
#include "platform/x11/xcb_keyboard.hpp"

namespace pelt::platform::gtk {

std::string no_window(std::string_view label) {
  return "no window labelled `" + std::string{label} + "`";
}

std::string no_view(std::string_view label) {
  return "no web view labelled `" + std::string{label} + "`";
}

std::string loop_closed() {
  return std::string{kLoopEnded};
}

std::string take_error(GError* error, std::string_view fallback) {
  if (error == nullptr)
    return std::string{fallback};
  std::string text = error->message != nullptr ? error->message : std::string{fallback};
  g_error_free(error);
  return text;
}

namespace {

// How often each web process weighs its own memory against the engine's
// limit. The engine's default, every 30 s, reads the process's whole memory
// map each time and was the largest share of what a hidden window costs.
// Two minutes still catches a page that runs away with memory; pressure on
// the whole system reaches the web processes through a separate watch,
// which this leaves as it is.
constexpr double kWebProcessMemoryCheckSeconds = 120;
// Where the launcher's count goes: Unity's protocol, which GNOME's docks,
// KDE's task manager and Plank read. The path is ours to choose.
constexpr char kLauncherEntryPath[] = "/app/ferrow/desktop/LauncherEntry";

// Each app sends from a path of its own ("/app/ferrow/desktop/mail/…"): a
// dock that follows one sender's path sees only that app's counts. An
// identifier's characters are all allowed in an object path.
std::string launcher_entry_path(std::string_view identifier) {
  const std::string_view slug = base::slug_of(identifier);
  if (slug.empty())
    return kLauncherEntryPath;
  return "/app/ferrow/desktop/" + std::string{slug} + "/LauncherEntry";
}
constexpr char kLauncherEntryInterface[] = "com.canonical.Unity.LauncherEntry";

class GtkEventLoop final : public EventLoop {
 public:
  explicit GtkEventLoop(Shared& shared) : s_(shared) {}

  bool post(UiTask task) override { return s_.ui.post(std::move(task)); }
  bool run_and_wait(UiTask task) override {
    return s_.ui.call<bool>(
        [&] {
          task();
          return true;
        },
        false);
  }
  bool post_after(std::chrono::milliseconds delay, UiTask task) override {
    return s_.ui.post([delay, task = std::move(task)]() mutable {
      g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
          +[](gpointer held) {
            (*static_cast<UiTask*>(held))();
            return G_SOURCE_REMOVE;
          },
          new UiTask(std::move(task)), +[](gpointer held) { delete static_cast<UiTask*>(held); });
    });
  }
  bool on_ui_thread() const override { return s_.ui.on_ui_thread(); }
  // GLib's timeouts count on the monotonic clock too.
  std::chrono::steady_clock::time_point now() const override {
    return std::chrono::steady_clock::now();
  }

  void request_exit(int code) override {
    const bool posted = s_.ui.post([this, code] {
      s_.exit_code = code;
      if (s_.loop_running)
        gtk_main_quit();
    });
    if (!posted)
      std::_Exit(code);  // the loop is gone: end at once
  }

 private:
  Shared& s_;
};

class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(Shared& shared) : s_(shared) {}

  void message_box(std::string_view title, std::string_view text) override {
    if (s_.ui.on_ui_thread()) {
      GtkWidget* box = make_box(std::string{title}, std::string{text});
      gtk_dialog_run(GTK_DIALOG(box));
      gtk_widget_destroy(box);
      return;
    }
    // Other threads never wait for the user: the box is queued and each
    // call gets one of its own. If the loop is gone the message is dropped.
    s_.ui.post([title = std::string{title}, text = std::string{text}] {
      GtkWidget* box = make_box(title, text);
      g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
      gtk_widget_show(box);
    });
  }

  void post_message_box(std::string_view title, std::string_view text) override {
    // Not modal: the program's windows stay usable while the box is up.
    s_.ui.post([title = std::string{title}, text = std::string{text}] {
      GtkWidget* box = make_box(title, text, GtkDialogFlags{});
      g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
      gtk_widget_show(box);
    });
  }

 private:
  static GtkWidget* make_box(const std::string& title, const std::string& text,
                             GtkDialogFlags flags = GTK_DIALOG_MODAL) {
    GtkWidget* box = gtk_message_dialog_new(nullptr, flags, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    return box;
  }

  Shared& s_;
};

class GtkDesktop final : public Desktop {
 public:
  explicit GtkDesktop(Shared& shared) : s_(shared) {}

  Status open_with_default_handler(std::string_view address) override {
    const std::string uri{address};
    return s_.ui.call<Status>(
        [&]() -> Status {
          GdkAppLaunchContext* context =
              gdk_display_get_app_launch_context(gdk_display_get_default());
          GError* error = nullptr;
          const gboolean launched =
              g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
          g_object_unref(context);
          if (!launched)
            return fail(take_error(error, "no application handles this address"));
          return {};
        },
        fail(loop_closed()));
  }

  void set_program_icon(std::vector<Image> icon) override {
    s_.ui.post([this, icon = std::move(icon)] { set_site_icon(s_, icon); });
  }

  Status start_program(const std::vector<std::string>& args) override {
    auto program = base::executable_path();
    if (!program)
      return fail(program.error());
    std::vector<std::string> line{program->string()};
    line.insert(line.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : line) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Reaped by GLib when it ends; it keeps none of this process's files
    // open, and no shell reads its arguments.
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                       &error)) {
      std::string text = error->message;
      g_error_free(error);
      return fail(text);
    }
    return {};
  }

  void set_launcher_count(std::int64_t count) override {
    // Docks match the signal to the installed desktop entry by its name.
    const std::string app_uri = "application://" + s_.config.identifier + ".desktop";
    s_.ui.post([app_uri, path = launcher_entry_path(s_.config.identifier), count] {
      GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      if (bus == nullptr)
        return;  // no session bus: no dock to tell
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
      g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
      g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), kLauncherEntryInterface, "Update",
                                    g_variant_new("(sa{sv})", app_uri.c_str(), &properties),
                                    nullptr);
      g_object_unref(bus);
    });
  }

 private:
  Shared& s_;
};

class GtkRuntime final : public Runtime {
 public:
  GtkRuntime()
      : loop_(s_), windows_(s_), views_(s_), dialogs_(s_), desktop_(s_), tray_(s_), network_(s_) {}

  ~GtkRuntime() override {
    for (GdkPixbuf* icon : s_.icons) g_object_unref(icon);
    for (GdkPixbuf* icon : s_.site_icons) g_object_unref(icon);
    for (auto& [_, certificate] : s_.refused_certificates) g_object_unref(certificate);
  }

  Result<InstanceRole> claim_instance(std::string_view identifier, HandOver hand_over) override {
    auto folder = base::runtime_home();
    if (!folder)
      return std::unexpected(folder.error());
    return guard_.claim(*folder / identifier, hand_over);
  }

  Status start(RuntimeConfig config, Events events) override {
    s_.ui.bind_to_current_thread();
    s_.config = std::move(config);
    s_.events = std::move(events);

    // Placing the website under the bar and grabbing the global shortcut
    // need X11; under Wayland this runs through XWayland.
    gdk_set_allowed_backends("x11");
    // Docks and task bars find the installed desktop entry (and its icon)
    // by the windows' class; every window of ours carries the identifier.
    // (GTK sets its own class while it starts, so ours comes after.)
    g_set_prgname(s_.config.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr))
      return fail("cannot open the X11 display");
    base::trace_start("gtk-init");
    gdk_set_program_class(s_.config.identifier.c_str());

    style_window_edges();
    for (const auto& image : s_.config.icon_images) {
      if (GdkPixbuf* icon = load_png(image))
        s_.icons.push_back(icon);
    }
    create_web_context();
    base::trace_start("web-context");
    const RenderingChoice rendering = choose_site_rendering();
    s_.site_compositing = rendering.gpu;
    std::fprintf(stderr, "Pelt: %s: the site view %s\n", rendering.reason.c_str(),
                 rendering.gpu ? "composites with the GPU" : "draws without compositing");
    // A later start's line says what it asks for: a wake-up or a toggle.
    guard_.listen([this](std::string_view message) {
      if (s_.events.process.second_instance)
        s_.events.process.second_instance(hand_over_of(message));
    });
    // A polite end on SIGTERM or Ctrl+C takes the same path as a quit.
    auto on_signal = [](gpointer data) -> gboolean {
      static_cast<GtkEventLoop*>(data)->request_exit(0);
      return G_SOURCE_CONTINUE;
    };
    g_unix_signal_add(SIGTERM, on_signal, &loop_);
    g_unix_signal_add(SIGINT, on_signal, &loop_);
    network_.watch();
    return {};
  }

  int run() override {
    s_.loop_running = true;
    gtk_main();
    s_.loop_running = false;
    s_.ui.close();
    if (s_.events.process.exit)
      s_.events.process.exit();
    tray_.remove();
    windows_.destroy_all();
    return s_.exit_code;
  }

  Platform platform() override {
    return Platform{loop_, windows_, views_, dialogs_, desktop_, tray_, network_};
  }

  DesktopShortcuts& desktop_shortcuts() override { return *desktop_shortcuts_; }

  Result<std::unique_ptr<KeyboardConnection>> open_keyboard() override {
    // The same display as the windows, on a connection of the keyboard's own.
    const gchar* display = gdk_display_get_name(gdk_display_get_default());
    return x11::open_keyboard(display != nullptr ? display : "");
  }

 private:
  static GdkPixbuf* load_png(std::span<const unsigned char> bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf* pixbuf = nullptr;
    if (loader != nullptr && gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
      if (pixbuf != nullptr)
        g_object_ref(pixbuf);
    }
    if (loader != nullptr)
      g_object_unref(loader);
    return pixbuf;
  }

  // Without a compositor GTK draws a solid edge round a window with its own
  // title bar (the resize border) in the theme's window colour: light
  // around a dark bar. The edge takes the colours of the program's bar.
  // So does the window's own background, seen for a moment where no view
  // has drawn yet: a dark window does not open on a light area.
  static void style_window_edges() {
    static constexpr const char* kEdges = R"CSS(
window.solid-csd.pelt-light decoration, window.solid-csd.pelt-light decoration:backdrop {
  background-color: @pelt_light_window_edge; border-color: @pelt_light_window_edge;
  box-shadow: inset 0 0 0 3px @pelt_light_bar; }
window.solid-csd.pelt-dark decoration, window.solid-csd.pelt-dark decoration:backdrop {
  background-color: @pelt_dark_window_edge; border-color: @pelt_dark_window_edge;
  box-shadow: inset 0 0 0 3px @pelt_dark_bar; }
window.pelt-dark, window.pelt-dark:backdrop { background-color: @pelt_dark_bar; }
)CSS";
    add_program_style(kEdges);
  }

  void create_web_context() {
    const std::string data = s_.config.data_folder;
    const std::string cache = data + "/cache";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(memory, kWebProcessMemoryCheckSeconds);
    s_.context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                        "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(manager);
    // No place is given for the engine's favicon store, so it keeps none
    // and loads none: the site's icon is fetched by gtk_page_icons.cpp,
    // within bounds the store does not keep.
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(s_.context),
                                                 (data + "/cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_web_context_register_uri_scheme(s_.context, std::string{base::kAppScheme}.c_str(),
                                           &GtkRuntime::serve_asset, this, nullptr);
    // Only pages of the program's own scheme may load its files; a website
    // cannot even embed them.
    webkit_security_manager_register_uri_scheme_as_display_isolated(
        webkit_web_context_get_security_manager(s_.context), std::string{base::kAppScheme}.c_str());
    watch_downloads(s_);
    watch_notification_permissions(s_);
  }

  static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto& self = *static_cast<GtkRuntime*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string prefix = base::app_origin() + "/";
    const ViewEntry* caller = self.s_.view_of(webkit_uri_scheme_request_get_web_view(request));
    if (caller != nullptr && caller->program_page && uri.starts_with(prefix)) {
      std::string_view path{uri};
      path.remove_prefix(prefix.size());
      path = path.substr(0, path.find_first_of("?#"));
      if (path.empty())
        path = "index.html";
      if (auto found = self.s_.config.assets.find(path); found != self.s_.config.assets.end()) {
        const Asset& asset = found->second;
        GInputStream* stream = g_memory_input_stream_new_from_data(
            asset.bytes.data(), static_cast<gssize>(asset.bytes.size()), nullptr);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.bytes.size()));
        const std::string mime =
            asset.mime_type.empty() ? "application/octet-stream" : asset.mime_type;
        webkit_uri_scheme_response_set_content_type(response, mime.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        return;
      }
    }
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }

  Shared s_;
  InstanceGuard guard_;
  std::unique_ptr<DesktopShortcuts> desktop_shortcuts_ = make_desktop_shortcuts();
  GtkEventLoop loop_;
  GtkWindows windows_;
  GtkWebViews views_;
  GtkDialogs dialogs_;
  GtkDesktop desktop_;
  GtkTray tray_;
  GtkNetwork network_;
};

}  // namespace

std::unique_ptr<Runtime> make_runtime() {
  return std::make_unique<GtkRuntime>();
}

}  // namespace pelt::platform::gtk
