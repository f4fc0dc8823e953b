#include "platform/gtk/gtk_view_sleep.hpp"

#include <cairo.h>
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "platform/gtk/bar_picture.hpp"
#include "platform/gtk/view_signals.hpp"

namespace pelt::platform::gtk {
namespace {

// The engine's name for its page processes, as the kernel keeps it (cut to
// 15 bytes).
constexpr std::string_view kWebProcessName = "WebKitWebProces";
// How long after its load has finished the new page has to draw itself
// before its last picture goes.
constexpr guint kDrawnAfterMs = 150;

// A page's place is read in a script world of the host's own: the page's
// scripts neither see the question nor can they change the answer.
constexpr const char* kPlaceWorld = "pelt-place";

// Carries the caller's callback across the engine's asynchronous call; read_page_place allocates
// it and placed frees it on every path.
struct PlaceAsk {
  std::function<void(std::optional<PagePlace>)> done;
};

void placed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PlaceAsk> ask{static_cast<PlaceAsk*>(data)};
  auto* view = WEBKIT_WEB_VIEW(source);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
  // No value means the script did not complete, for instance because the process ended first; the
  // caller still gets its one answer.
  if (value == nullptr) {
    ask->done(std::nullopt);
    return;
  }
  PagePlace place;
  // The address is the one the view has when the answer arrives, not when the question was asked.
  const char* uri = webkit_web_view_get_uri(view);
  place.address = uri != nullptr ? uri : "";
  // Index 0 is scrollX and index 1 is scrollY. An entry that is not a number leaves that
  // coordinate as PagePlace starts it.
  if (jsc_value_is_array(value)) {
    JSCValue* x = jsc_value_object_get_property_at_index(value, 0);
    JSCValue* y = jsc_value_object_get_property_at_index(value, 1);
    if (x != nullptr && jsc_value_is_number(x))
      place.scroll_x = jsc_value_to_double(x);
    if (y != nullptr && jsc_value_is_number(y))
      place.scroll_y = jsc_value_to_double(y);
    if (x != nullptr)
      g_object_unref(x);
    if (y != nullptr)
      g_object_unref(y);
  }
  g_object_unref(value);
  ask->done(std::move(place));
}

// Holds the view's label instead of a ViewEntry pointer, because the view may be closed before the
// snapshot is ready; pictured looks it up again.
struct FrameAsk {
  Shared* shared;
  std::string label;
  guint at_most_ms;
  std::function<void(bool)> done;
};

gboolean draw_frame(GtkWidget*, cairo_t* cr, gpointer data) {
  cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(data), 0, 0);
  cairo_paint(cr);
  return TRUE;
}

// Above the view's own window, which the toolkit made first.
void raise_on_realize(GtkWidget* widget, gpointer) {
  if (GdkWindow* window = gtk_widget_get_window(widget))
    gdk_window_raise(window);
}

void pictured(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FrameAsk> ask{static_cast<FrameAsk*>(data)};
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  ViewEntry* entry = ask->shared->view(ask->label);
  WindowEntry* window = entry != nullptr ? ask->shared->window(entry->window) : nullptr;
  if (surface == nullptr || window == nullptr) {
    // The finish call hands over ownership of the surface, so it must be released here when no
    // widget will take it.
    if (surface != nullptr)
      cairo_surface_destroy(surface);
    ask->done(false);
    return;
  }
  reveal_page(*entry);
  GtkWidget* widget = gtk_drawing_area_new();
  // The surface goes with the widget, as its draw handler does.
  g_signal_connect_data(
      widget, "draw", G_CALLBACK(draw_frame), surface,
      +[](gpointer picture, GClosure*) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(picture));
      },
      GConnectFlags{});
  g_signal_connect_after(widget, "realize", G_CALLBACK(raise_on_realize), nullptr);
  gtk_layout_put(GTK_LAYOUT(window->area), widget, 0, 0);
  gtk_widget_show(widget);
  entry->stand_in = widget;
  entry->last_frame = true;
  entry->last_frame_at_most_ms = ask->at_most_ms;
  // Where the view was last placed.
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(GTK_WIDGET(entry->view), &width, &height);
  int x = 0;
  int y = 0;
  gtk_container_child_get(GTK_CONTAINER(window->area), GTK_WIDGET(entry->view), "x", &x, "y", &y,
                          nullptr);
  place_stand_in(*entry, x, y, width, height);
  ask->done(true);
}

// Keeps at most one timer for each view, the latest call winning. With a limit of 5000 ms set at
// load start, a finish after 800 ms replaces it and the picture goes at about 950 ms.
void reveal_later(Shared& shared, ViewEntry& entry, guint after_ms) {
  if (entry.stand_in_timer != 0)
    g_source_remove(entry.stand_in_timer);
  entry.stand_in_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, after_ms,
      +[](gpointer data) {
        const auto& ref = *static_cast<ViewRef*>(data);
        if (ViewEntry* view = ref.shared->view(ref.label)) {
          view->stand_in_timer = 0;  // this source ends on its own
          reveal_page(*view);
        }
        return G_SOURCE_REMOVE;
      },
      new ViewRef{&shared, entry.label},
      +[](gpointer data) { delete static_cast<ViewRef*>(data); });
}

// A file that cannot be opened gives an empty string, which the callers here treat as no such
// process.
std::string read_text(const std::string& path) {
  std::ifstream in{path};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A child process of this one that runs pages: its start time (in clock
// ticks since boot), or 0 when it is not one.
unsigned long long web_process_start(int pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto open = stat.find('(');
  // The name may itself contain parentheses, so the last one closes it. In "812 (WebKitWebProces)
  // S 640 ..." the fields after it begin with S, which is field 3.
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return 0;
  if (std::string_view{stat}.substr(open + 1, close - open - 1) != kWebProcessName)
    return 0;
  std::istringstream fields{stat.substr(close + 2)};
  std::string field;
  unsigned long long start = 0;
  // After the name: state (3), parent (4), …, start time (22).
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 4 && std::stoll(field) != getpid())
      return 0;
    if (index == 22)
      start = std::stoull(field);
  }
  return start;
}

}  // namespace

void read_page_place(ViewEntry& entry, std::function<void(std::optional<PagePlace>)> done) {
  webkit_web_view_evaluate_javascript(entry.view, "[window.scrollX, window.scrollY]", -1,
                                      kPlaceWorld, nullptr, nullptr, placed,
                                      new PlaceAsk{std::move(done)});
}

void keep_page_frame(Shared& shared, ViewEntry& entry, GtkWidget*,
                     std::chrono::milliseconds at_most, std::function<void(bool)> done) {
  webkit_web_view_get_snapshot(
      entry.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, pictured,
      new FrameAsk{&shared, entry.label, static_cast<guint>(at_most.count()), std::move(done)});
}

void last_frame_load_started(Shared& shared, ViewEntry& entry) {
  // A limit of 0 sets no timer here, so the picture then stays until the load finishes.
  if (entry.last_frame && entry.stand_in != nullptr && entry.last_frame_at_most_ms > 0)
    reveal_later(shared, entry, entry.last_frame_at_most_ms);
}

void last_frame_load_finished(Shared& shared, ViewEntry& entry) {
  if (entry.last_frame && entry.stand_in != nullptr)
    reveal_later(shared, entry, kDrawnAfterMs);
}

// Keeps a recorded pid while it still belongs to a web process of this program, and otherwise
// searches /proc afresh.
void note_web_process(Shared& shared, ViewEntry& entry) {
  if (entry.web_pid != 0 && web_process_start(entry.web_pid) != 0)
    return;
  entry.web_pid = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr)
    return;
  int youngest = 0;
  unsigned long long youngest_start = 0;
  while (const dirent* item = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(item->d_name, &end, 10);
    // Process folders have names made wholly of digits: "812" passes, while "self" and "12ab" are
    // skipped.
    if (end == item->d_name || *end != '\0' || pid <= 0)
      continue;
    bool taken = false;
    for (const auto& [label, other] : shared.views)
      taken = taken || (other.get() != &entry && other->web_pid == pid);
    if (taken)
      continue;
    const unsigned long long start = web_process_start(static_cast<int>(pid));
    // A start of 0 marks something other than our web process. Of pid 812 started at tick 90500
    // and pid 840 at 91200, 840 is kept.
    if (start != 0 && start >= youngest_start) {
      youngest = static_cast<int>(pid);
      youngest_start = start;
    }
  }
  closedir(proc);
  // Still 0 when nothing matched, so the next committed page searches again.
  entry.web_pid = youngest;
}

void forget_web_process(ViewEntry& entry) {
  entry.web_pid = 0;
}

Result<std::uint64_t> web_process_memory(const ViewEntry& entry) {
  if (entry.web_pid == 0)
    return fail("the page's process is not known");
  std::istringstream lines{read_text("/proc/" + std::to_string(entry.web_pid) + "/smaps_rollup")};
  std::string line;
  while (std::getline(lines, line)) {
    // The colon matters: it keeps out longer names such as "Pss_Anon:".
    if (line.rfind("Pss:", 0) != 0)
      continue;
    std::istringstream fields{line.substr(4)};
    std::uint64_t kib = 0;
    // The kernel reports kibibytes, so "Pss: 20480 kB" becomes 20971520 bytes.
    if (fields >> kib)
      return kib * 1024;
  }
  return fail("the page's process cannot be read");
}

}  // namespace pelt::platform::gtk
