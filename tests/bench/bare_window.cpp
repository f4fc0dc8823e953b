// The yardstick for the start-up benchmark: the least a WebKitGTK program
// can be. One GTK window, one web view with the engine's defaults, the
// window's title following the page's. Everything Pelt does beyond this is
// its own cost.
//
//   pelt-bare-window [--no-compositing] ADDRESS
//
// --no-compositing draws the page the way Pelt draws a website on a machine
// without a GPU (no accelerated compositing), so that what remains between
// the two is the program's own share.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace {

void follow_title(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  if (title != nullptr && *title != '\0')
    gtk_window_set_title(GTK_WINDOW(window), title);
}

}  // namespace

int main(int argc, char** argv) {
  const bool compositing = !(argc == 3 && std::string_view{argv[1]} == "--no-compositing");
  if (argc != 2 && compositing) {
    g_printerr("usage: %s [--no-compositing] ADDRESS\n", argv[0]);
    return 2;
  }
  const char* address = argv[argc - 1];
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_window_set_title(GTK_WINDOW(window), "Bare window");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  if (!compositing) {
    webkit_settings_set_hardware_acceleration_policy(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
        WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(view, "notify::title", G_CALLBACK(follow_title), window);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
  gtk_widget_show_all(window);

  // A polite end on SIGTERM, as the benchmark stops both programs.
  g_unix_signal_add(
      SIGTERM,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  return 0;
}
