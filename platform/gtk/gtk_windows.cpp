#include "platform/gtk/gtk_windows.hpp"

#include <X11/Xatom.h>

#include <cmath>

#include "platform/gtk/program_icon.hpp"
#include "platform/gtk/x11.hpp"

namespace pelt::platform::gtk {
namespace {

void emit(Shared& s, const std::string& label, WindowEventKind kind) {
  if (s.events.window)
    s.events.window(WindowEvent{label, kind});
}

// The client area's allocation is the one size the program reasons about:
// it excludes the client-side shadow and resize border.
void on_area_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* pair = static_cast<std::pair<Shared*, WindowEntry*>*>(data);
  WindowEntry& entry = *pair->second;
  if (allocation->width == entry.last_area.width && allocation->height == entry.last_area.height) {
    return;
  }
  entry.last_area = *allocation;
  // Handlers move and resize the views; doing that from inside an
  // allocation pass is too late for this pass, so it runs right after.
  Shared& s = *pair->first;
  s.ui.post([&s, label = entry.label] { emit(s, label, WindowEventKind::resized); });
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* pair = static_cast<std::pair<Shared*, WindowEntry*>*>(data);
  WindowEntry& entry = *pair->second;
  if (event->x != entry.last_x || event->y != entry.last_y) {
    const bool first = entry.last_x == INT32_MIN;
    entry.last_x = event->x;
    entry.last_y = event->y;
    if (!first)
      emit(*pair->first, entry.label, WindowEventKind::moved);
  }
  return FALSE;
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto* pair = static_cast<std::pair<Shared*, WindowEntry*>*>(data);
  emit(*pair->first, pair->second->label, WindowEventKind::scale_changed);
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* pair = static_cast<std::pair<Shared*, WindowEntry*>*>(data);
  WindowEntry& entry = *pair->second;
  const GdkWindowState state = event->new_window_state;
  const bool was_minimised = entry.minimised;
  entry.minimised = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // A minimised window's client area counts as 0 × 0 (inner_size): its
  // coming back changes the size the program sees, though not the
  // window's own, and what was sized while it was away (the overlay, when
  // the tray's 设置… wakes it) is sized again.
  if (entry.minimised != was_minimised) {
    Shared& s = *pair->first;
    s.ui.post([&s, label = entry.label] { emit(s, label, WindowEventKind::resized); });
  }
  if ((state & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
    entry.maximised_outside_full_screen = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    entry.leaving_full_screen = false;
  }
  return FALSE;
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<std::pair<Shared*, WindowEntry*>*>(data)->second->awaiting_map = false;
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* pair = static_cast<std::pair<Shared*, WindowEntry*>*>(data);
  emit(*pair->first, pair->second->label, WindowEventKind::focused);
  return FALSE;
}

// Every close request goes to the program first; a window closes only when
// the program allows it.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* pair = static_cast<std::pair<Shared*, WindowEntry*>*>(data);
  Shared& s = *pair->first;
  if (!s.events.window)
    return FALSE;
  const auto response =
      s.events.window(WindowEvent{pair->second->label, WindowEventKind::close_requested});
  return response == CloseResponse::prevent ? TRUE : FALSE;
}

void on_destroyed(GtkWidget*, gpointer data) {
  auto* pair = static_cast<std::pair<Shared*, WindowEntry*>*>(data);
  Shared& s = *pair->first;
  const std::string label = pair->second->label;
  emit(s, label, WindowEventKind::destroyed);
  // Views inside the window die with it.
  std::erase_if(s.views, [&](const auto& item) { return item.second->window == label; });
  s.windows.erase(label);
}

void free_pair(gpointer data, GClosure*) {
  delete static_cast<std::pair<Shared*, WindowEntry*>*>(data);
}

template <class Handler>
void connect(Shared& s, WindowEntry& entry, GtkWidget* widget, const char* signal,
             Handler handler) {
  g_signal_connect_data(widget, signal, G_CALLBACK(handler),
                        new std::pair<Shared*, WindowEntry*>(&s, &entry), free_pair,
                        GConnectFlags{});
}

guint32 server_time(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    return gdk_x11_get_server_time(gdk_window);
  }
  return GDK_CURRENT_TIME;
}

}  // namespace

void apply_frame_theme(GtkWindow* window, FrameTheme theme) {
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
  const bool dark = theme == FrameTheme::dark;
  gtk_style_context_add_class(style, dark ? "pelt-dark" : "pelt-light");
  gtk_style_context_remove_class(style, dark ? "pelt-light" : "pelt-dark");
}

FrameTheme frame_theme_of(GtkWindow* window) {
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
  return gtk_style_context_has_class(style, "pelt-dark") ? FrameTheme::dark : FrameTheme::light;
}

Status GtkWindows::create(const WindowOptions& options) {
  return s_.ui.call<Status>(
      [&]() -> Status {
        if (s_.window(options.label) != nullptr) {
          return fail("a window labelled `" + options.label + "` exists already");
        }
        auto entry = std::make_unique<WindowEntry>();
        entry->label = options.label;
        GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        auto* window = GTK_WINDOW(widget);
        entry->window = window;
        gtk_window_set_title(window, options.title.c_str());
        gtk_window_set_default_size(window, static_cast<int>(std::lround(options.size.width)),
                                    static_cast<int>(std::lround(options.size.height)));
        // A window the user may not resize stays resizable for GTK and is
        // pinned by size hints instead: GTK sizes a non-resizable window by
        // its content, which would keep the program from sizing it.
        entry->fixed_size = !options.resizable;
        if (options.shadow) {
          // An empty client-side title bar: the desktop draws no frame, while
          // GTK keeps the shadow and the resize edges around the window.
          GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
          gtk_widget_set_size_request(titlebar, -1, 0);
          gtk_window_set_titlebar(window, titlebar);
        } else {
          gtk_window_set_decorated(window, FALSE);
        }
        if (options.centred)
          gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        if (!options.taskbar) {
          gtk_window_set_skip_taskbar_hint(window, TRUE);
          gtk_window_set_skip_pager_hint(window, TRUE);
        }
        entry->owner = options.owner;
        if (!options.owner.empty()) {
          if (WindowEntry* owner = s_.window(options.owner)) {
            gtk_window_set_transient_for(window, owner->window);
          }
        }
        if (options.transparent) {
          GdkScreen* screen = gtk_widget_get_screen(widget);
          if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(widget, visual);
          }
          gtk_widget_set_app_paintable(widget, TRUE);
          entry->backdrop = std::make_unique<Backdrop>(window);
        }
        if (!program_icons(s_).empty()) {
          GList* list = nullptr;
          for (GdkPixbuf* icon : program_icons(s_)) list = g_list_append(list, icon);
          gtk_window_set_icon_list(window, list);
          g_list_free(list);
        }
        // A GtkLayout places children where they are told and asks for no
        // size of its own, so the views never hold the window open wider
        // than the user makes it.
        entry->area = gtk_layout_new(nullptr, nullptr);
        if (options.min_size) {
          // Asked of the client area itself, the minimum leaves out GTK's
          // border and shadow, whatever their size on this desktop.
          gtk_widget_set_size_request(entry->area,
                                      static_cast<int>(std::lround(options.min_size->width)),
                                      static_cast<int>(std::lround(options.min_size->height)));
        }
        gtk_container_add(GTK_CONTAINER(window), entry->area);
        gtk_widget_show(entry->area);

        WindowEntry& stored = *entry;
        s_.windows.emplace(options.label, std::move(entry));
        connect(s_, stored, stored.area, "size-allocate", on_area_allocated);
        connect(s_, stored, widget, "configure-event", on_configure);
        connect(s_, stored, widget, "notify::scale-factor", on_scale_changed);
        connect(s_, stored, widget, "window-state-event", on_state);
        connect(s_, stored, widget, "map-event", on_mapped);
        connect(s_, stored, widget, "focus-in-event", on_focus_in);
        connect(s_, stored, widget, "delete-event", on_delete);
        connect(s_, stored, widget, "destroy", on_destroyed);
        gtk_widget_realize(widget);
        // What GtkApplication would set: shells that match windows to apps
        // by it find the installed entry of the same name.
        if (GdkWindow* native = gtk_widget_get_window(widget); GDK_IS_X11_WINDOW(native)) {
          gdk_x11_window_set_utf8_property(native, "_GTK_APPLICATION_ID",
                                           s_.config.identifier.c_str());
        }
        return {};
      },
      fail(loop_closed()));
}

bool GtkWindows::exists(std::string_view label) {
  return s_.ui.call<bool>([&] { return s_.window(label) != nullptr; }, false);
}

Status GtkWindows::act(std::string_view label, const std::function<void(WindowEntry&)>& action) {
  return s_.ui.call<Status>(
      [&]() -> Status {
        WindowEntry* entry = s_.window(label);
        if (entry == nullptr)
          return fail(no_window(label));
        action(*entry);
        return {};
      },
      fail(loop_closed()));
}

void GtkWindows::take_backdrop(WindowEntry& e) {
  int x = 0;
  int y = 0;
  if (e.placed_at) {
    x = e.placed_at->x;
    y = e.placed_at->y;
  } else {
    gtk_window_get_position(e.window, &x, &y);
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(e.window, &width, &height);
  WindowEntry* owner = s_.window(e.owner);
  GdkWindow* below = owner != nullptr ? gtk_widget_get_window(GTK_WIDGET(owner->window)) : nullptr;
  if (below == nullptr || !gdk_window_is_viewable(below)) {
    e.backdrop->capture_before_show(x, y, width, height);
    return;
  }
  if (owner->awaiting_map) {
    // Woken in the same breath (from the tray), the owner is neither on the
    // screen nor painted yet, and the screen there still shows what was
    // behind it: the owner's client area, which the window lies over, draws
    // the picture itself.
    // The server's idea of where a window on its way to the screen is
    // cannot be trusted (the origin it gave lay at twice the window's
    // position): where the owner's client area last was, can. (GTK's own
    // window position is the window manager's frame, borders included.)
    int owner_x = owner->last_x;
    int owner_y = owner->last_y;
    if (owner_x == INT32_MIN)
      gtk_window_get_position(owner->window, &owner_x, &owner_y);
    int area_x = 0;
    int area_y = 0;
    gtk_widget_translate_coordinates(owner->area, GTK_WIDGET(owner->window), 0, 0, &area_x,
                                     &area_y);
    e.backdrop->draw_before_show(owner->area, x - owner_x - area_x, y - owner_y - area_y, width,
                                 height);
    return;
  }
  // The screen under a window that has just gone still shows that window
  // until the owner's repaint arrives: paint it now, ahead of the picture
  // (one X connection keeps the order).
  gdk_window_invalidate_rect(below, nullptr, TRUE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(below, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  e.backdrop->capture_before_show(x, y, width, height);
}

Status GtkWindows::show(std::string_view label) {
  return act(label, [this](WindowEntry& e) {
    const bool hidden = !gtk_widget_get_visible(GTK_WIDGET(e.window));
    if (e.backdrop && hidden)
      take_backdrop(e);
    if (hidden)
      e.awaiting_map = true;
    gtk_widget_show(GTK_WIDGET(e.window));
    show_popups_of(s_, e.label);
    // Told on the next turn of the loop: the caller may be in the middle of
    // a step that the listeners would change under it.
    if (hidden)
      s_.ui.post([&s = s_, label = e.label] { emit(s, label, WindowEventKind::shown); });
  });
}

Status GtkWindows::hide(std::string_view label) {
  return act(label, [this](WindowEntry& e) {
    e.awaiting_map = false;
    const bool shown = gtk_widget_get_visible(GTK_WIDGET(e.window));
    gtk_widget_hide(GTK_WIDGET(e.window));
    if (shown)
      s_.ui.post([&s = s_, label = e.label] { emit(s, label, WindowEventKind::hidden); });
    // GTK takes the state it will map the window with again from the last
    // the window manager reported; the maximised state full screen hid
    // comes back only if asked for.
    if (e.leaving_full_screen && e.maximised_outside_full_screen)
      gtk_window_maximize(e.window);
    e.leaving_full_screen = false;
    for (auto& [_, popup] : s_.windows) {
      if (popup->popup && popup->owner == e.label &&
          gtk_widget_get_visible(GTK_WIDGET(popup->window))) {
        popup->hidden_with_owner = true;
        gtk_widget_hide(GTK_WIDGET(popup->window));
      }
    }
  });
}

// The popups the owner took along when it was hidden come back over it.
void show_popups_of(Shared& s, const std::string& owner) {
  for (auto& [_, popup] : s.windows) {
    if (popup->popup && popup->owner == owner && popup->hidden_with_owner) {
      popup->hidden_with_owner = false;
      gtk_widget_show(GTK_WIDGET(popup->window));
      gtk_window_present(popup->window);
    }
  }
}

void minimise_window(WindowEntry& e) {
  e.awaiting_map = false;
  gtk_window_iconify(e.window);
}

void toggle_maximised(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

Status GtkWindows::minimise(std::string_view label) {
  return act(label, minimise_window);
}

Status GtkWindows::unminimise(std::string_view label) {
  return act(label, [](WindowEntry& e) {
    if (e.minimised)
      e.awaiting_map = true;
    gtk_window_deiconify(e.window);
  });
}

Status GtkWindows::maximise(std::string_view label) {
  return act(label, [](WindowEntry& e) { gtk_window_maximize(e.window); });
}

Status GtkWindows::unmaximise(std::string_view label) {
  return act(label, [](WindowEntry& e) { gtk_window_unmaximize(e.window); });
}

Status GtkWindows::set_full_screen(std::string_view label, bool full_screen) {
  return act(label, [full_screen](WindowEntry& e) {
    if (full_screen) {
      gtk_window_fullscreen(e.window);
    } else {
      e.leaving_full_screen = true;
      gtk_window_unfullscreen(e.window);
    }
  });
}

Status GtkWindows::focus(std::string_view label) {
  // A fresh server timestamp lets the window manager treat this as the user's
  // own request rather than a focus-stealing attempt.
  return act(label,
             [](WindowEntry& e) { gtk_window_present_with_time(e.window, server_time(e.window)); });
}

Status GtkWindows::set_enabled(std::string_view label, bool enabled) {
  return act(label, [enabled](WindowEntry& e) { gtk_widget_set_sensitive(e.area, enabled); });
}

Status GtkWindows::set_title(std::string_view label, std::string_view title) {
  const std::string text{title};
  return act(label, [&](WindowEntry& e) { gtk_window_set_title(e.window, text.c_str()); });
}

Status GtkWindows::set_urgent(std::string_view label, bool urgent) {
  return act(label, [urgent](WindowEntry& e) { gtk_window_set_urgency_hint(e.window, urgent); });
}

Status GtkWindows::set_frame_theme(std::string_view label, FrameTheme theme) {
  return act(label, [this, theme](WindowEntry& e) {
    apply_frame_theme(e.window, theme);
    // Its popups' bars follow the bar of the window.
    for (auto& [_, popup] : s_.windows) {
      if (popup->popup && popup->owner == e.label)
        apply_frame_theme(popup->window, theme);
    }
  });
}

Status GtkWindows::start_drag(std::string_view label) {
  return act(label, [](WindowEntry& e) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e.window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(e.window, 1, x, y, GDK_CURRENT_TIME);
  });
}

Status GtkWindows::request_close(std::string_view label) {
  return act(label, [](WindowEntry& e) { gtk_window_close(e.window); });
}

Status GtkWindows::set_position(std::string_view label, base::PhysicalPosition position) {
  return act(label, [position](WindowEntry& e) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    e.placed_at = GdkPoint{position.x / scale, position.y / scale};
    gtk_window_move(e.window, e.placed_at->x, e.placed_at->y);
  });
}

Status GtkWindows::set_size(std::string_view label, base::PhysicalSize size) {
  return act(label, [size](WindowEntry& e) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    const int width = std::max(1, size.width / scale);
    const int height = std::max(1, size.height / scale);
    if (e.fixed_size) {
      GdkGeometry pinned{};
      pinned.min_width = pinned.max_width = width;
      pinned.min_height = pinned.max_height = height;
      gtk_window_set_geometry_hints(
          e.window, nullptr, &pinned,
          static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    gtk_window_resize(e.window, width, height);
  });
}

Result<bool> GtkWindows::is_visible(std::string_view label) {
  return query<bool>(label, [](WindowEntry& e) -> Result<bool> {
    return gtk_widget_get_visible(GTK_WIDGET(e.window)) != FALSE;
  });
}

Result<bool> GtkWindows::is_minimised(std::string_view label) {
  return query<bool>(label, [](WindowEntry& e) -> Result<bool> { return e.minimised; });
}

Result<bool> GtkWindows::is_maximised(std::string_view label) {
  return query<bool>(label, [](WindowEntry& e) -> Result<bool> {
    return gtk_window_is_maximized(e.window) != FALSE;
  });
}

Result<base::PhysicalSize> GtkWindows::inner_size(std::string_view label) {
  return query<base::PhysicalSize>(label, [](WindowEntry& e) -> Result<base::PhysicalSize> {
    if (e.minimised)
      return base::PhysicalSize{0, 0};
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    int width = 0;
    int height = 0;
    if (gtk_widget_get_realized(e.area) && e.last_area.width > 1) {
      width = e.last_area.width;
      height = e.last_area.height;
    } else {
      // Before the first allocation the requested size is the best answer.
      gtk_window_get_size(e.window, &width, &height);
    }
    return base::PhysicalSize{width * scale, height * scale};
  });
}

Result<base::PhysicalPosition> GtkWindows::inner_position(std::string_view label) {
  return query<base::PhysicalPosition>(label, [](WindowEntry& e) -> Result<base::PhysicalPosition> {
    GdkWindow* area = gtk_widget_get_window(e.area);
    if (area == nullptr)
      return fail("the window `" + e.label + "` is not realized");
    int x = 0;
    int y = 0;
    gdk_window_get_origin(area, &x, &y);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(e.window));
    return base::PhysicalPosition{x * scale, y * scale};
  });
}

Result<double> GtkWindows::scale_factor(std::string_view label) {
  return query<double>(label, [](WindowEntry& e) -> Result<double> {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(e.window)));
  });
}

Result<std::uint64_t> GtkWindows::native_handle(std::string_view label) {
  return query<std::uint64_t>(label, [](WindowEntry& e) -> Result<std::uint64_t> {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(e.window));
    if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) {
      return fail("the window `" + e.label + "` has no X11 window");
    }
    return static_cast<std::uint64_t>(GDK_WINDOW_XID(gdk_window));
  });
}

Result<std::uint64_t> GtkWindows::active_native_handle() {
  return s_.ui.call<Result<std::uint64_t>>(
      []() -> Result<std::uint64_t> {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
          return fail("the display is not an X11 display");
        Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
        const Atom active = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // The window manager may drop the property at any moment; GDK's trap
        // keeps an X error from ending the program.
        gdk_x11_display_error_trap_push(display);
        const int read =
            XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), active, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &remaining, &data);
        const int error = gdk_x11_display_error_trap_pop(display);
        std::uint64_t window = 0;
        const bool valid = read == Success && error == 0 && type == XA_WINDOW && format == 32 &&
                           count == 1 && data != nullptr;
        if (valid)
          window = static_cast<std::uint64_t>(*reinterpret_cast<const unsigned long*>(data));
        if (data != nullptr)
          XFree(data);
        if (!valid)
          return fail("the window manager does not say which window is active");
        return window;
      },
      fail(loop_closed()));
}

Result<std::vector<base::PhysicalRect>> GtkWindows::monitors() {
  return s_.ui.call<Result<std::vector<base::PhysicalRect>>>(
      []() -> Result<std::vector<base::PhysicalRect>> {
        std::vector<base::PhysicalRect> areas;
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr)
          return areas;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
          GdkMonitor* monitor = gdk_display_get_monitor(display, i);
          GdkRectangle area{};
          gdk_monitor_get_geometry(monitor, &area);
          const int scale = gdk_monitor_get_scale_factor(monitor);
          const base::PhysicalRect rect{area.x * scale, area.y * scale, area.width * scale,
                                        area.height * scale};
          if (monitor == primary)
            areas.insert(areas.begin(), rect);
          else
            areas.push_back(rect);
        }
        return areas;
      },
      fail(loop_closed()));
}

void GtkWindows::destroy_all() {
  while (!s_.windows.empty()) {
    // "destroy" removes the entry from the map.
    gtk_widget_destroy(GTK_WIDGET(s_.windows.begin()->second->window));
  }
}

}  // namespace pelt::platform::gtk
