#include "platform/gtk/gtk_view_controls.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "platform/spelling.hpp"

namespace pelt::platform::gtk {
namespace {

constexpr WebKitFindOptions kFindOptions = static_cast<WebKitFindOptions>(
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

// What one website view's input handlers share; freed with the view.
struct InputWatch {
  Shared* shared;
  std::string label;
  // The key press last offered before the page: the engine hands a press
  // the page did not cancel back through the same handlers, and that second
  // pass must not count as a new press.
  guint32 last_time = 0;
  guint16 last_code = 0;
  guint last_state = 0;
  bool have_last = false;
  // Smooth scrolling (touchpads) arrives in fractions of a notch.
  double wheel = 0;

  ViewEntry* entry() const { return shared->view(label); }
};

void free_watch(gpointer data) {
  delete static_cast<InputWatch*>(data);
}

Modifiers modifiers_of(guint state) {
  Modifiers modifiers;
  modifiers.shift = (state & GDK_SHIFT_MASK) != 0;
  modifiers.control = (state & GDK_CONTROL_MASK) != 0;
  modifiers.alt = (state & GDK_MOD1_MASK) != 0;
  modifiers.super = (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0;
  return modifiers;
}

// The key as the first layout names it, so shortcuts keep working while
// another layout (Cyrillic, Greek) is active.
KeySym key_of(const GdkEventKey* event) {
  guint keyval = event->keyval;
  if (event->group != 0) {
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    guint first = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                            static_cast<GdkModifierType>(event->state), 0, &first,
                                            nullptr, nullptr, nullptr)) {
      keyval = first;
    }
  }
  return gdk_keyval_to_lower(keyval);
}

gboolean offer_key(InputWatch& watch, const GdkEventKey* event, KeyStage stage) {
  ViewEntry* entry = watch.entry();
  if (entry == nullptr || !entry->hooks.keys.pressed || event->is_modifier)
    return FALSE;
  auto hook = entry->hooks.keys.pressed;  // the hook may close the view
  return hook(KeyPress{key_of(event), modifiers_of(event->state), stage}) ? TRUE : FALSE;
}

gboolean on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& watch = *static_cast<InputWatch*>(data);
  const bool second_pass = watch.have_last && watch.last_time == event->time &&
                           watch.last_code == event->hardware_keycode &&
                           watch.last_state == event->state;
  if (second_pass)
    return FALSE;
  watch.have_last = true;
  watch.last_time = event->time;
  watch.last_code = event->hardware_keycode;
  watch.last_state = event->state;
  return offer_key(watch, event, KeyStage::before_page);
}

// Connected after the engine's own handler, which stops every key on its
// way to the page; only a key the page gave back gets this far. Whether or
// not the host takes it, it goes no further: the window's own key
// navigation (Tab, Ctrl+Tab, Ctrl+PageUp and the like move the focus to the
// next widget) would take the keyboard out of the page, to the bar.
gboolean on_key_declined(GtkWidget*, GdkEventKey* event, gpointer data) {
  offer_key(*static_cast<InputWatch*>(data), event, KeyStage::page_declined);
  return TRUE;
}

// Also connected after the engine's handler: the page may take Ctrl+wheel
// itself (a map zooming its own way).
gboolean on_scroll_declined(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& watch = *static_cast<InputWatch*>(data);
  if ((event->state & GDK_CONTROL_MASK) == 0)
    return FALSE;
  ViewEntry* entry = watch.entry();
  if (entry == nullptr || !entry->hooks.keys.zoom_wheel)
    return FALSE;
  std::vector<ZoomDirection> steps;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      steps.push_back(ZoomDirection::in);
      break;
    case GDK_SCROLL_DOWN:
      steps.push_back(ZoomDirection::out);
      break;
    case GDK_SCROLL_SMOOTH:
      watch.wheel += event->delta_y;
      for (; watch.wheel <= -1; watch.wheel += 1) steps.push_back(ZoomDirection::in);
      for (; watch.wheel >= 1; watch.wheel -= 1) steps.push_back(ZoomDirection::out);
      break;
    default:
      return FALSE;
  }
  auto hook = entry->hooks.keys.zoom_wheel;
  for (ZoomDirection step : steps) hook(step);
  return TRUE;
}

void on_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  ViewEntry* entry = static_cast<InputWatch*>(data)->entry();
  if (entry == nullptr || !entry->hooks.navigation.committed)
    return;
  const char* uri = webkit_web_view_get_uri(view);
  auto hook = entry->hooks.navigation.committed;
  hook(uri != nullptr ? uri : "");
}

void on_counted(WebKitFindController*, guint count, gpointer data) {
  ViewEntry* entry = static_cast<InputWatch*>(data)->entry();
  if (entry == nullptr || !entry->hooks.find.matches_counted)
    return;
  // Past the limit the engine stops counting and says G_MAXUINT.
  const bool more = count > kFindLimit;
  auto hook = entry->hooks.find.matches_counted;
  hook(more ? kFindLimit : count, more);
}

// The inspector goes to a window of its own: attached, it would take half
// of a site view that is already only the window less the bar.
gboolean on_inspector_attach(WebKitWebInspector* inspector, gpointer) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* target = WEBKIT_WEB_INSPECTOR(data);
        if (webkit_web_inspector_is_attached(target))
          webkit_web_inspector_detach(target);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(inspector), g_object_unref);
  return FALSE;
}

}  // namespace

void enable_browser_features(WebKitSettings* settings) {
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_encrypted_media(settings, TRUE);
}

void watch_browser_input(Shared& shared, ViewEntry& entry) {
  auto* watch = new InputWatch{&shared, entry.label};
  // One owner for the shared record: it goes with the view.
  g_object_set_data_full(G_OBJECT(entry.view), "pelt-input-watch", watch, free_watch);
  g_signal_connect(entry.view, "key-press-event", G_CALLBACK(on_key_before_page), watch);
  g_signal_connect_after(entry.view, "key-press-event", G_CALLBACK(on_key_declined), watch);
  g_signal_connect_after(entry.view, "scroll-event", G_CALLBACK(on_scroll_declined), watch);
  g_signal_connect(entry.view, "load-changed", G_CALLBACK(on_committed), watch);
  g_signal_connect(webkit_web_view_get_find_controller(entry.view), "counted-matches",
                   G_CALLBACK(on_counted), watch);
  g_signal_connect(webkit_web_view_get_inspector(entry.view), "attach",
                   G_CALLBACK(on_inspector_attach), nullptr);
}

namespace {

std::vector<std::string> locale_names() {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name)
    names.emplace_back(*name);
  return names;
}

}  // namespace

SpellingDictionaries find_spelling_dictionaries() {
  std::vector<std::filesystem::path> folders{std::filesystem::path{g_get_user_config_dir()} /
                                             "enchant" / "hunspell"};
  for (const gchar* const* data = g_get_system_data_dirs(); *data != nullptr; ++data)
    folders.push_back(std::filesystem::path{*data} / "hunspell");
  // Enchant's own, whatever the data folders say.
  folders.emplace_back("/usr/share/hunspell");
  std::vector<std::string> installed;
  for (const auto& folder : folders) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it{folder, error}, end; !error && it != end;
         it.increment(error))
      names.push_back(it->path().filename().string());
    for (auto& language : dictionary_languages(names)) {
      if (std::ranges::find(installed, language) == installed.end())
        installed.push_back(std::move(language));
    }
  }
  std::ranges::sort(installed);
  const std::vector<std::string> locale = locale_names();
  return {.installed = installed, .defaults = default_spelling(installed, locale)};
}

void enable_spell_checking(Shared& shared) {
  WebKitWebContext* context = shared.context;
  shared.spelling_started = true;
  if (shared.spelling_languages) {
    const auto& chosen = *shared.spelling_languages;
    webkit_web_context_set_spell_checking_enabled(context, chosen.empty() ? FALSE : TRUE);
    if (chosen.empty())
      return;
    std::vector<const gchar*> list;
    for (const auto& language : chosen) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, list.data());
    return;
  }
  std::vector<std::string> candidates = spelling_candidates(locale_names());
  std::vector<const gchar*> list;
  for (const auto& language : candidates) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  // The checker keeps only the languages it has dictionaries for.
  const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context);
  if (loaded == nullptr || *loaded == nullptr) {
    const std::string fallback{kFallbackSpelling};
    const gchar* const only[] = {fallback.c_str(), nullptr};
    webkit_web_context_set_spell_checking_languages(context, only);
  }
}

Status perform_action(ViewEntry& entry, ViewAction action) {
  if (entry.program_page)
    return fail("the program's own pages have no browser actions");
  WebKitWebView* view = entry.view;
  switch (action) {
    case ViewAction::reload:
      webkit_web_view_reload(view);
      return {};
    case ViewAction::reload_bypassing_cache:
      webkit_web_view_reload_bypass_cache(view);
      return {};
    case ViewAction::go_back:
      if (webkit_web_view_can_go_back(view))
        webkit_web_view_go_back(view);
      return {};
    case ViewAction::go_forward:
      if (webkit_web_view_can_go_forward(view))
        webkit_web_view_go_forward(view);
      return {};
    case ViewAction::print: {
      // The dialog runs a loop of its own until it closes; starting it from
      // the idle queue lets the caller (a key handler) return first.
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* target = WEBKIT_WEB_VIEW(data);
            WebKitPrintOperation* operation = webkit_print_operation_new(target);
            GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(target));
            webkit_print_operation_run_dialog(operation,
                                              GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
            g_object_unref(operation);
            return G_SOURCE_REMOVE;
          },
          g_object_ref(view), g_object_unref);
      return {};
    }
    case ViewAction::show_inspector:
      webkit_web_inspector_show(webkit_web_view_get_inspector(view));
      return {};
    case ViewAction::stop:
      webkit_web_view_stop_loading(view);
      return {};
  }
  return fail("unknown view action");
}

void set_zoom_level(ViewEntry& entry, double level) {
  webkit_web_view_set_zoom_level(entry.view, level);
}

// The match found is the page's selection, which the engine draws pale grey
// while the keyboard is in the find field instead of the page. While the
// user finds, the selection takes a find bar's orange, focused or not.
constexpr const char* kFindStyle =
    "::selection { background-color: #ff9632 !important; color: #000 !important; }";

void show_found_match(ViewEntry& entry, bool show) {
  if (entry.finding == show)
    return;
  entry.finding = show;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(entry.view);
  if (!show) {
    // The site view has no other style sheet of ours.
    webkit_user_content_manager_remove_all_style_sheets(manager);
    return;
  }
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(kFindStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(manager, sheet);
  webkit_user_style_sheet_unref(sheet);
}

void find_text(ViewEntry& entry, const std::string& text, FindStep step) {
  WebKitFindController* finder = webkit_web_view_get_find_controller(entry.view);
  switch (step) {
    case FindStep::start:
      show_found_match(entry, true);
      webkit_find_controller_search(finder, text.c_str(), kFindOptions, kFindLimit);
      webkit_find_controller_count_matches(finder, text.c_str(), kFindOptions, kFindLimit);
      return;
    case FindStep::next:
      webkit_find_controller_search_next(finder);
      return;
    case FindStep::previous:
      webkit_find_controller_search_previous(finder);
      return;
    case FindStep::stop:
      show_found_match(entry, false);
      webkit_find_controller_search_finish(finder);
      return;
  }
}

}  // namespace pelt::platform::gtk
