#include "platform/gtk/gtk_popups.hpp"

#include <cmath>
#include <memory>
#include <optional>

#include "platform/gtk/gtk_page_loads.hpp"
#include "platform/gtk/gtk_permissions.hpp"
#include "platform/gtk/gtk_windows.hpp"
#include "platform/gtk/page_activation.hpp"
#include "platform/gtk/program_icon.hpp"
#include "platform/gtk/program_style.hpp"
#include "platform/gtk/view_signals.hpp"
#include "platform/web_views.hpp"

namespace pelt::platform::gtk {
namespace {

// A window a page's script opened that may become a popup: made at once
// (the engine wants the view back from `create`), kept out of sight, and
// its first navigation held until the host has decided. Owned by the view
// (object data); the view itself holds one reference of ours until then.
struct PopupBirth {
  Shared* shared;
  std::string opener;   // the opener's view label
  std::string origin;   // of the opener's page
  std::string address;  // from the window.open call, or where a blank window is sent
  WebKitWebView* view = nullptr;
  WebKitPolicyDecision* held = nullptr;
  // Opened without an address (or with about:blank): waits for content,
  // which is either an address it is sent to or what the page writes.
  bool blank = false;
  bool written = false;
  bool with_host = false;  // the host has the request and owes its answer
  bool settled = false;
  // Tells the host's give_up() that the window has gone.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  ~PopupBirth() { *alive = false; }
};

bool blank_address(std::string_view address) {
  return address.empty() || address == "about:blank";
}

std::string navigation_address(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

constexpr const char* kBirthKey = "pelt-popup-birth";

// The work area of the screen `window` is on, in logical pixels.
base::LogicalSize room_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native)
                                          : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr)
    return {1024, 768};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {static_cast<double>(area.width), static_cast<double>(area.height)};
}

// The new window does not become a popup: its view goes, and its address
// takes the new-window way (when `hand_on`) as if no window had been made.
void abandon_birth(PopupBirth& birth, bool hand_on) {
  if (birth.settled)
    return;
  birth.settled = true;
  Shared& s = *birth.shared;
  if (birth.held != nullptr) {
    webkit_policy_decision_ignore(birth.held);
    g_object_unref(birth.held);
    birth.held = nullptr;
  }
  const std::string address = birth.address;
  const std::string opener = birth.opener;
  WebKitWebView* view = birth.view;
  if (ViewEntry* entry = s.view(opener); entry != nullptr && hand_on && !address.empty()) {
    auto hook = entry->hooks.navigation.new_window;
    if (hook)
      hook(address);
  }
  // The birth record lives on the view: it goes with it.
  gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

void popup_dropped(PopupBirth& birth) {
  if (ViewEntry* entry = birth.shared->view(birth.opener); entry && entry->hooks.popups.dropped) {
    auto hook = entry->hooks.popups.dropped;
    hook(birth.origin);
  }
}

void open_popup(PopupBirth& birth, PopupWindow window);

// The window has its content (an address to load, held, or what the page
// wrote): the host decides what becomes of it.
void send_request(PopupBirth& b) {
  Shared& s = *b.shared;
  ViewEntry* entry = s.view(b.opener);
  WebKitWebView* web_view = b.view;
  if (entry == nullptr || !entry->hooks.popups.requested) {
    popup_dropped(b);
    abandon_birth(b, true);
    return;
  }
  PopupRequest request;
  request.view = b.opener;
  request.origin = b.origin;
  request.address = b.address;
  request.written = b.written;
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(web_view), &geometry);
  request.size = {static_cast<double>(geometry.width), static_cast<double>(geometry.height)};
  if (WindowEntry* owner = s.window(entry->window))
    request.room = room_of(owner->window);
  // The reply may come much later (the user is asked): it finds the
  // birth again by its view, which may be gone by then.
  g_object_ref(web_view);
  auto replied = std::make_shared<bool>(false);
  PopupReply reply = [web_view, replied](std::optional<PopupWindow> window) {
    if (*replied)
      return;
    *replied = true;
    auto* waiting = static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(web_view), kBirthKey));
    if (waiting != nullptr && !waiting->settled) {
      if (window) {
        open_popup(*waiting, std::move(*window));
      } else {
        abandon_birth(*waiting, true);
      }
    } else if (window && window->closed) {
      // The opener closed it meanwhile: the window the host counted
      // is over before it began.
      window->closed();
    }
    g_object_unref(web_view);
  };
  b.with_host = true;
  auto hook = entry->hooks.popups.requested;
  hook(request, std::move(reply));
}

// Whether the window keeps its opener decides whether it may be a popup.
void check_opener(PopupBirth& birth) {
  const std::string script = "window.opener === null";
  webkit_web_view_evaluate_javascript(
      birth.view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        auto* web_view = WEBKIT_WEB_VIEW(source);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(web_view, result, &error);
        const bool opener =
            value != nullptr && jsc_value_is_boolean(value) && !jsc_value_to_boolean(value);
        if (value != nullptr)
          g_object_unref(value);
        g_clear_error(&error);
        auto* found = static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(web_view), kBirthKey));
        if (found == nullptr || found->settled)
          return;
        PopupBirth& b = *found;
        Shared& s = *b.shared;
        ViewEntry* entry = s.view(b.opener);
        if (!opener || entry == nullptr || !entry->hooks.popups.requested) {
          popup_dropped(b);
          abandon_birth(b, true);
          return;
        }
        send_request(b);
      },
      nullptr);
}

// The page asked the first time is the page the window.open asked for:
// held while the host decides. Only then can the engine say whether the
// window keeps its opener: a noopener window (the link script's) has none.
gboolean on_birth_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer) {
  auto* birth = static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(view), kBirthKey));
  if (birth == nullptr || birth->settled || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  if (birth->held != nullptr || birth->with_host) {
    // Nothing else loads before the host has decided.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const std::string address = navigation_address(decision);
  if (birth->blank) {
    // The window's own empty page loads; the first page it is sent to is
    // its content.
    if (blank_address(address)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    birth->blank = false;
    birth->address = address;
  }
  birth->held = WEBKIT_POLICY_DECISION(g_object_ref(decision));
  check_opener(*birth);
  return TRUE;
}

// A blank window's address changes without a navigation when the page
// writes into it (document.open gives it its opener's address): that is its
// content.
void on_birth_uri(WebKitWebView* view, GParamSpec*, gpointer) {
  auto* birth = static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(view), kBirthKey));
  if (birth == nullptr || birth->settled || !birth->blank || birth->with_host ||
      birth->held != nullptr)
    return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || blank_address(uri))
    return;
  birth->blank = false;
  birth->written = true;
  birth->address.clear();
  send_request(*birth);
}

// The host waited long enough for a blank window's content.
void give_up_birth(WebKitWebView* view, const std::shared_ptr<bool>& alive) {
  if (!*alive)
    return;
  auto* birth = static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(view), kBirthKey));
  if (birth == nullptr || birth->settled || birth->with_host)
    return;
  popup_dropped(*birth);
  abandon_birth(*birth, false);
}

// The opener closed the window before it was decided on.
void on_birth_close(WebKitWebView* view, gpointer) {
  auto* birth = static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(view), kBirthKey));
  if (birth == nullptr || birth->settled)
    return;
  // A request already with the host is answered by it; the answer finds
  // the birth settled.
  if (!birth->with_host)
    popup_dropped(*birth);
  abandon_birth(*birth, false);
}

// The popup's bar: what it says follows the page.
struct PopupBarParts {
  GtkLabel* host;
  GtkLabel* security;
  std::function<PopupBar(const std::string& address, const std::optional<Certificate>& certificate)>
      describe;
};

constexpr const char* kBarKey = "pelt-popup-bar";

void style_popup_bars() {
  static bool styled = false;
  if (styled)
    return;
  styled = true;
  // The colours and measures of the program's own bar (the shell page's
  // style sheet), light and dark as the owner's bar is. A window of
  // neither theme is light where the rule does not name one.
  static constexpr const char* kStyle = R"CSS(
.pelt-popup-bar { min-height: 32px; padding-left: 12px; }
window.pelt-light .pelt-popup-bar { background-color: @pelt_light_bar; color: @pelt_light_ink;
  border-bottom: 1px solid @pelt_light_popup_line; }
window.pelt-dark .pelt-popup-bar { background-color: @pelt_dark_bar; color: @pelt_dark_ink;
  border-bottom: 1px solid @pelt_dark_popup_line; }
.pelt-popup-host { font-size: 13px; font-weight: 600; }
.pelt-popup-security { font-size: 12px; padding: 2px 8px; border-radius: 9px; margin-right: 10px; }
window.pelt-light .pelt-popup-security.secure { background-color: @pelt_light_soft;
  color: @pelt_light_accent; }
window.pelt-dark .pelt-popup-security.secure { background-color: @pelt_dark_soft;
  color: @pelt_dark_accent; }
.pelt-popup-security.insecure { background-color: @pelt_light_danger; color: @pelt_light_on_danger;
  font-weight: 600; }
window.pelt-dark .pelt-popup-security.insecure { background-color: @pelt_dark_danger;
  color: @pelt_dark_on_danger; }
window.pelt-light .pelt-popup-security.manual { background-color: @pelt_light_note;
  color: @pelt_light_caution; }
window.pelt-dark .pelt-popup-security.manual { background-color: @pelt_dark_note;
  color: @pelt_dark_caution; }
.pelt-popup-close { background: none; border: none; box-shadow: none; text-shadow: none;
  border-radius: 0; min-width: 44px; min-height: 32px; padding: 0; color: inherit;
  font-size: 16px; }
.pelt-popup-close:hover { background: @pelt_light_danger; color: @pelt_light_on_danger; }
window.pelt-dark .pelt-popup-close:hover { background: @pelt_dark_danger;
  color: @pelt_dark_on_danger; }
)CSS";
  add_program_style(kStyle);
}

// Before anything has loaded (`loaded` false) the bar says nothing of the
// connection.
void show_bar(WebKitWebView* view, const std::string& address, bool loaded,
              const std::optional<Certificate>& certificate) {
  auto* parts = static_cast<PopupBarParts*>(g_object_get_data(G_OBJECT(view), kBarKey));
  if (parts == nullptr || !parts->describe)
    return;
  PopupBar bar = parts->describe(address, certificate);
  if (!loaded)
    bar.security.clear();
  gtk_label_set_text(parts->host, bar.host.c_str());
  gtk_label_set_text(parts->security, bar.security.c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(parts->security));
  const std::string_view tone = bar.secure             ? "secure"
                                : bar.trusted_manually ? "manual"
                                                       : "insecure";
  for (const char* each : {"secure", "manual", "insecure"}) {
    if (tone == each)
      gtk_style_context_add_class(style, each);
    else
      gtk_style_context_remove_class(style, each);
  }
  gtk_widget_set_visible(GTK_WIDGET(parts->security), !bar.security.empty());
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top))
    gtk_window_set_title(GTK_WINDOW(top), bar.host.c_str());
}

// Each page the popup commits to is named in the bar, with what its
// connection is.
void on_popup_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  const char* uri = webkit_web_view_get_uri(view);
  show_bar(view, uri != nullptr ? uri : "", true, page_certificate(view));
}

struct PopupLife {
  Shared* shared;
  std::string label;
  std::function<void()> closed;
};

void on_popup_destroyed(GtkWidget*, gpointer data) {
  auto* life = static_cast<PopupLife*>(data);
  Shared& s = *life->shared;
  // The popup's page, and a program page that stood in its place, went
  // with the window.
  std::erase_if(s.views, [&](const auto& entry) { return entry.second->window == life->label; });
  s.windows.erase(life->label);
  if (life->closed) {
    auto closed = std::move(life->closed);
    life->closed = nullptr;
    closed();
  }
}

// The page's window.close().
void on_popup_close(WebKitWebView* view, gpointer) {
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top))
    gtk_widget_destroy(top);
}

gboolean on_bar_press(GtkWidget* bar, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1)
    return FALSE;
  if (GtkWidget* top = gtk_widget_get_toplevel(bar); GTK_IS_WINDOW(top)) {
    gtk_window_begin_move_drag(GTK_WINDOW(top), static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  }
  return TRUE;
}

void open_popup(PopupBirth& birth, PopupWindow popup) {
  Shared& s = *birth.shared;
  ViewEntry* opener = s.view(birth.opener);
  WindowEntry* owner = s.window(popup.owner);
  if (opener == nullptr || owner == nullptr || s.window(popup.label) != nullptr ||
      s.view(popup.label) != nullptr) {
    if (popup.closed)
      popup.closed();
    abandon_birth(birth, true);
    return;
  }
  birth.settled = true;
  WebKitWebView* view = birth.view;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_birth_policy), nullptr);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_birth_close), nullptr);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_birth_uri), nullptr);
  style_popup_bars();

  const int width = std::max(1, static_cast<int>(std::lround(popup.size.width)));
  const int height = std::max(1, static_cast<int>(std::lround(popup.size.height)));
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  // An empty client-side title bar: the desktop draws no frame, GTK keeps
  // the shadow and the resize edges, as round the program's own windows.
  GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(titlebar, -1, 0);
  gtk_window_set_titlebar(window, titlebar);
  gtk_window_set_transient_for(window, owner->window);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(window, width, height + 32);
  if (!program_icons(s).empty()) {
    GList* list = nullptr;
    for (GdkPixbuf* icon : program_icons(s)) list = g_list_append(list, icon);
    gtk_window_set_icon_list(window, list);
    g_list_free(list);
  }
  apply_frame_theme(window, frame_theme_of(owner->window));

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* grip = gtk_event_box_new();
  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "pelt-popup-bar");
  GtkWidget* security = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(security), "pelt-popup-security");
  GtkWidget* host = gtk_label_new("");
  gtk_style_context_add_class(gtk_widget_get_style_context(host), "pelt-popup-host");
  gtk_label_set_xalign(GTK_LABEL(host), 0);
  GtkWidget* close = gtk_button_new_with_label("✕");
  gtk_style_context_add_class(gtk_widget_get_style_context(close), "pelt-popup-close");
  gtk_widget_set_tooltip_text(close, "关闭");
  gtk_widget_set_can_focus(close, FALSE);
  gtk_box_pack_start(GTK_BOX(bar), security, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), host, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(grip), bar);
  gtk_box_pack_start(GTK_BOX(column), grip, FALSE, FALSE, 0);
  // The page's area can take a program page over the page (a notice in
  // its place), which then fills it as the page does.
  GtkWidget* page_area = gtk_overlay_new();
  gtk_widget_set_size_request(GTK_WIDGET(view), 1, 1);
  gtk_container_add(GTK_CONTAINER(page_area), GTK_WIDGET(view));
  gtk_box_pack_start(GTK_BOX(column), page_area, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_signal_connect(grip, "button-press-event", G_CALLBACK(on_bar_press), nullptr);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), widget);

  auto window_entry = std::make_unique<WindowEntry>();
  window_entry->label = popup.label;
  window_entry->window = window;
  window_entry->area = page_area;
  window_entry->owner = popup.owner;
  window_entry->popup = true;
  s.windows.emplace(popup.label, std::move(window_entry));

  auto entry = std::make_unique<ViewEntry>();
  entry->label = popup.label;
  entry->window = popup.label;
  entry->view = view;
  entry->hooks = popup.hooks;
  s.views.emplace(popup.label, std::move(entry));

  // The page runs the opener's scripts, and its script channels are the
  // opener's (the engine gives a related page its opener's content): its
  // link script asks the opener's link rule, which judges any address.
  connect(s, popup.label, view, "decide-policy", on_decide_policy);
  connect(s, popup.label, view, "load-changed", on_load_changed);
  connect(s, popup.label, view, "create", on_create);
  watch_activations(s, popup.label, view);
  watch_permissions(s, popup.label, view);
  watch_page_loads(s, popup.label, view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_popup_load), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_popup_close), nullptr);
  g_object_set_data_full(
      G_OBJECT(view), kBarKey, new PopupBarParts{GTK_LABEL(host), GTK_LABEL(security), popup.bar},
      +[](gpointer data) { delete static_cast<PopupBarParts*>(data); });
  g_signal_connect_data(
      widget, "destroy", G_CALLBACK(on_popup_destroyed),
      new PopupLife{&s, popup.label, std::move(popup.closed)},
      +[](gpointer data, GClosure*) { delete static_cast<PopupLife*>(data); }, GConnectFlags{});
  // Named before it loads: the user sees where the page comes from at once.
  // A page the site wrote is the site's until it goes elsewhere.
  show_bar(view, birth.written ? birth.origin : birth.address, false, std::nullopt);

  WebKitPolicyDecision* held = birth.held;
  birth.held = nullptr;
  // Not the (empty) title bar: it would take room of its own.
  gtk_widget_show_all(column);
  gtk_widget_show(widget);
  if (gtk_label_get_text(GTK_LABEL(security))[0] == '\0')
    gtk_widget_hide(security);
  gtk_window_present(window);
  g_object_unref(view);  // the window holds it now
  if (held != nullptr) {
    webkit_policy_decision_use(held);
    g_object_unref(held);
  }
}

// What may become of a window the page at `origin` opens to `uri`.
PopupChance chance_of(ViewEntry& entry, const std::string& origin, const std::string& uri) {
  const bool web = uri.starts_with("https://") || uri.starts_with("http://");
  if (!entry.hooks.popups.wanted || !(web || blank_address(uri)))
    return PopupChance::none;
  auto wanted = entry.hooks.popups.wanted;
  return wanted(origin, blank_address(uri));
}

// A new window, out of sight; its first navigation is held. The view keeps
// the record; one reference of the view is ours until it is settled.
PopupBirth& make_birth(ViewRef& ref, WebKitWebView* opener, const std::string& origin,
                       const std::string& uri) {
  // The engine gives the new page its opener's settings and scripts.
  GtkWidget* widget = webkit_web_view_new_with_related_view(opener);
  g_object_ref_sink(widget);
  auto* view = WEBKIT_WEB_VIEW(widget);
  const bool blank = blank_address(uri);
  auto* birth = new PopupBirth{ref.shared, ref.label, origin, blank ? "" : uri, view};
  birth->blank = blank;
  g_object_set_data_full(
      G_OBJECT(view), kBirthKey, birth,
      +[](gpointer data) { delete static_cast<PopupBirth*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_birth_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_birth_close), nullptr);
  if (blank)
    g_signal_connect(view, "notify::uri", G_CALLBACK(on_birth_uri), nullptr);
  return *birth;
}

// A blank window waits for its content as long as the host lets it.
void start_hold(PopupBirth& birth) {
  ViewEntry* entry = birth.shared->view(birth.opener);
  if (entry == nullptr || !entry->hooks.popups.held)
    return;
  auto held = entry->hooks.popups.held;
  held(birth.origin, [view = birth.view, alive = birth.alive] { give_up_birth(view, alive); });
}

}  // namespace

GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  if (entry == nullptr || entry->program_page)
    return nullptr;
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw != nullptr ? raw : "";
  const std::string origin = page_origin(opener);
  // A form sent into a new window with its data: neither a popup of the
  // program's nor the browser, which would get the address without it.
  const char* method =
      webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  if (method != nullptr && std::string_view{method} == "POST") {
    if (entry->hooks.navigation.form_new_window) {
      auto hook = entry->hooks.navigation.form_new_window;
      hook(uri);
    }
    return nullptr;
  }
  // Without the user's activation (the engine's gesture, or the page's
  // own after an await) the page gets no window and nothing opens.
  if (!answers_user(opener, action))
    return nullptr;
  const PopupChance chance = chance_of(*entry, origin, uri);
  if (chance == PopupChance::refused)
    return nullptr;
  if (chance == PopupChance::none) {
    if (!entry->hooks.navigation.new_window || blank_address(uri))
      return nullptr;
    auto hook = entry->hooks.navigation.new_window;
    hook(uri);
    return nullptr;
  }
  PopupBirth& birth = make_birth(ref, opener, origin, uri);
  if (birth.blank)
    start_hold(birth);
  // The engine takes a reference of its own to what it is given.
  return GTK_WIDGET(birth.view);
}

namespace {

gboolean on_activation(GtkWidget*, GdkEvent* event, gpointer data) {
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type != GDK_BUTTON_PRESS && type != GDK_KEY_PRESS)
    return FALSE;
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry != nullptr && entry->hooks.navigation.activated) {
    auto hook = entry->hooks.navigation.activated;
    hook();
  }
  return FALSE;  // the page has it all the same
}

}  // namespace

void watch_activations(Shared& s, const std::string& label, WebKitWebView* view) {
  connect(s, label, view, "button-press-event", on_activation);
  connect(s, label, view, "key-press-event", on_activation);
}

}  // namespace pelt::platform::gtk
