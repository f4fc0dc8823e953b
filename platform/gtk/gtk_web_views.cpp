#include "platform/gtk/gtk_web_views.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "base/origin.hpp"
#include "base/start_trace.hpp"
#include "platform/command_channel.hpp"
#include "platform/gtk/bar_picture.hpp"
#include "platform/gtk/gtk_content_filters.hpp"
#include "platform/gtk/gtk_page_dialogs.hpp"
#include "platform/gtk/gtk_page_icons.hpp"
#include "platform/gtk/gtk_page_loads.hpp"
#include "platform/gtk/gtk_permissions.hpp"
#include "platform/gtk/gtk_popups.hpp"
#include "platform/gtk/gtk_view_controls.hpp"
#include "platform/gtk/gtk_view_process.hpp"
#include "platform/gtk/gtk_view_sleep.hpp"
#include "platform/gtk/network_proxy.hpp"
#include "platform/gtk/page_activation.hpp"
#include "platform/gtk/view_signals.hpp"

namespace pelt::platform::gtk {
namespace {

constexpr const char* kMessageHandler = "pelt";
// Where a program page's binding finds that handler; only program pages
// have it.
constexpr const char* kCallChannel =
    "window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pelt";
// The channel of a view's world script; it exists only in that world.
constexpr const char* kWorldHandler = "peltWorld";
// The world script's badge reports; in that world alone too.
constexpr const char* kBadgeHandler = "peltBadge";
// The largest whole number a page's number holds exactly (2^53 - 1).
constexpr double kLargestBadge = 9007199254740991.0;
// Where a website's documents ask how to judge their links.
constexpr const char* kLinkRuleHandler = "peltLinks";

constexpr guint kSpellingDelayMs = 1000;
// What a program page that has not started keeps of the host's scripts.
constexpr std::size_t kMostWaitingScripts = 64;

// Starts the page `entry` has been holding back, if it still is.
void start_waiting_load(ViewEntry& entry) {
  if (!entry.waiting)
    return;
  const ViewEntry::WaitingLoad waiting = std::move(*entry.waiting);
  entry.waiting.reset();
  if (waiting.timer != 0)
    g_source_remove(waiting.timer);
  webkit_web_view_load_uri(entry.view, waiting.address.c_str());
}

// `entry` loads `address` once `after.view` has a title or has finished
// loading, or after `after.at_most`. A view that is not there, or that has
// its title already, holds nothing back.
void load_after(Shared& shared, ViewEntry& entry, const std::string& address,
                const LoadAfter& after) {
  ViewEntry* first = shared.view(after.view);
  const char* title = first != nullptr ? webkit_web_view_get_title(first->view) : nullptr;
  if (first == nullptr || (title != nullptr && *title != '\0')) {
    webkit_web_view_load_uri(entry.view, address.c_str());
    return;
  }
  entry.waiting = ViewEntry::WaitingLoad{after.view, address};
  entry.waiting->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(after.at_most.count()),
      +[](gpointer data) {
        if (ViewEntry* held = entry_of(*static_cast<ViewRef*>(data));
            held != nullptr && held->waiting) {
          held->waiting->timer = 0;  // this source ends on its own
          start_waiting_load(*held);
        }
        return G_SOURCE_REMOVE;
      },
      new ViewRef{&shared, entry.label},
      +[](gpointer data) { delete static_cast<ViewRef*>(data); });
}

// `label`'s page has something to show: the pages giving way to it go now.
void release_pages_waiting_for(Shared& shared, std::string_view label) {
  std::vector<ViewEntry*> released;
  for (auto& [_, entry] : shared.views) {
    if (entry->waiting && entry->waiting->after == label)
      released.push_back(entry.get());
  }
  for (ViewEntry* entry : released) start_waiting_load(*entry);
}

std::string request_address(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

// A request that carries data of the page's (a form's POST): a bare
// address would lose it.
bool sends_data(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* method =
      webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  return method != nullptr && std::string_view{method} != "GET" &&
         std::string_view{method} != "HEAD";
}

bool approves(const ViewEntry& entry, const std::string& address, FrameKind frame) {
  // Program pages hold the command bridge: they may show nothing but the
  // program's own origin, in any frame.
  if (entry.program_page)
    return base::is_app_address(address);
  if (!entry.hooks.navigation.approve)
    return true;
  return entry.hooks.navigation.approve(Navigation{address, frame});
}

}  // namespace

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  const auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  if (entry == nullptr)
    return FALSE;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // WebKitGTK does not say here which frame the navigation is for; the
      // response decision below asks again once it knows it is the page.
      if (approves(*entry, request_address(decision), FrameKind::either)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
        return FALSE;
      const char* uri =
          webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      if (approves(*entry, uri != nullptr ? uri : "", FrameKind::main_frame))
        return FALSE;  // the engine's own choice stands: show it or download it
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      const std::string address = request_address(decision);
      // The engine's own blocker is off (watch_page_activation): a new
      // window the user did not ask for goes nowhere.
      const bool gesture = webkit_navigation_action_is_user_gesture(
          webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      // The hook may open a modal box; copy what we need first.
      const bool form_data = sends_data(decision);
      auto hook =
          form_data ? entry->hooks.navigation.form_new_window : entry->hooks.navigation.new_window;
      webkit_policy_decision_ignore(decision);
      if (!entry->program_page && hook && gesture)
        hook(address);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    if (ViewEntry* entry = entry_of(ref))
      last_frame_load_started(*ref.shared, *entry);
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED) {
    base::trace_start("load-committed", ref.label);
    if (ViewEntry* entry = entry_of(ref)) {
      ++entry->document;
      if (!entry->program_page)
        note_web_process(*ref.shared, *entry);
    }
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  base::trace_start("load-finished", ref.label);
  if (ViewEntry* entry = entry_of(ref))
    last_frame_load_finished(*ref.shared, *entry);
  // A load that failed finishes too: the pages waiting for it need not wait.
  release_pages_waiting_for(*ref.shared, ref.label);
  ViewEntry* entry = entry_of(ref);
  // The page has had its say about its background: one that sets none is
  // white, as everywhere.
  if (entry != nullptr && entry->first_background) {
    entry->first_background = false;
    const GdkRGBA white{1, 1, 1, 1};
    webkit_web_view_set_background_color(entry->view, &white);
  }
  // Only websites have text fields worth checking. The dictionaries load a
  // moment after the first website has loaded: loading them holds the UI
  // thread for tens of milliseconds, which would otherwise delay the site's
  // title and first answers.
  if (entry != nullptr && !entry->program_page && !ref.shared->spelling_enabled) {
    ref.shared->spelling_enabled = true;
    g_timeout_add_full(
        G_PRIORITY_LOW, kSpellingDelayMs,
        +[](gpointer shared) {
          enable_spell_checking(*static_cast<Shared*>(shared));
          return G_SOURCE_REMOVE;
        },
        ref.shared, nullptr);
  }
}

namespace {

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  const char* title = webkit_web_view_get_title(view);
  base::trace_start("title", ref.label);
  if (title != nullptr && *title != '\0')
    release_pages_waiting_for(*ref.shared, ref.label);
}

// Runs `source` in the view's page now (see GtkWebViews::eval).
void evaluate(ViewEntry& entry, const std::string& source);

// A reply kept until the host answers. WebKit answers a reply that is
// dropped unanswered with a rejection, so a lost call never hangs the page.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void answer(const PendingReply& pending, const std::string& text) {
  JSCValue* value = jsc_value_new_string(pending.context, text.c_str());
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

// The posted value as JSON text, none when it has no JSON form.
std::optional<std::string> json_of(JSCValue* message) {
  char* json = jsc_value_to_json(message, 0);
  if (json == nullptr) {
    jsc_context_clear_exception(jsc_value_get_context(message));
    return std::nullopt;
  }
  std::string text = json;
  g_free(json);
  return text;
}

// The channel of a program page's calls (command_channel.hpp): the message and
// the view it came from go up, the reply text comes back.
gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  Shared& s = *ref.shared;
  // The page's first call: its scripts have run, and what the host sent
  // before can run now. (The engine reports a program page loaded while
  // its modules are still to run.)
  if (entry != nullptr && !entry->page_started) {
    entry->page_started = true;
    for (const std::string& script : std::exchange(entry->scripts_waiting, {}))
      evaluate(*entry, script);
  }
  // Identity comes from the view that received the message and the page it
  // has committed to, never from anything the page sent.
  std::optional<Caller> caller;
  if (entry != nullptr)
    caller = Caller{entry->label, entry->window, origin_of(webkit_web_view_get_uri(entry->view))};
  auto pending = std::make_shared<PendingReply>(
      PendingReply{webkit_script_message_reply_ref(reply),
                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))});
  take_command_call(s.events.command, caller, json_of(message), [&s, pending](std::string text) {
    s.ui.post([pending, text = std::move(text)] { answer(*pending, text); });
  });
  return TRUE;
}

// A document's own script asks how to judge its links. The reply is the
// hook's JSON text, as a string.
gboolean on_link_rule(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  std::string answer = "null";
  if (entry != nullptr && entry->hooks.navigation.link_rule && jsc_value_is_string(message)) {
    char* raw = jsc_value_to_string(message);
    const std::string address = raw != nullptr ? raw : "";
    g_free(raw);
    auto hook = entry->hooks.navigation.link_rule;
    answer = hook(address);
  }
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), answer.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

// The engine itself makes the window full screen and back; the host
// arranges what is in it.
template <bool kEntering>
gboolean on_full_screen(WebKitWebView*, gpointer data) {
  if (ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
      entry != nullptr && entry->hooks.screen.full_screen_changed) {
    auto hook = entry->hooks.screen.full_screen_changed;
    hook(kEntering);
  }
  return FALSE;
}

// Only the world script can post here: the handler is registered in its
// world alone. The value is handed on as JSON text.
void on_world_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr || !entry->hooks.metadata.world_message)
    return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
  const std::string text = json != nullptr ? json : "null";
  g_free(json);
  auto hook = entry->hooks.metadata.world_message;
  hook(text);
}

// The world script's badge report: a whole number or "flag", checked here
// again, and the origin of the page the view shows now.
void on_badge_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr || !entry->hooks.metadata.app_badge)
    return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr)
    return;
  AppBadge badge;
  if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    if (!(number >= 0 && number <= kLargestBadge) || std::trunc(number) != number)
      return;
    badge.count = static_cast<std::uint64_t>(number);
  } else if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    const bool flag = text != nullptr && std::string_view{text} == "flag";
    g_free(text);
    if (!flag)
      return;
    badge.flag = true;
  } else {
    return;
  }
  auto hook = entry->hooks.metadata.app_badge;
  hook(origin_of(webkit_web_view_get_uri(entry->view)), badge);
}

void add_world_script(WebKitUserContentManager* manager, const WorldScript& world) {
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kWorldHandler,
                                                                       world.world.c_str());
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kBadgeHandler,
                                                                       world.world.c_str());
  const std::string source = "(" + world.source + ")((value) => window.webkit.messageHandlers." +
                             kWorldHandler + ".postMessage(value), (value) => " +
                             "window.webkit.messageHandlers." + kBadgeHandler +
                             ".postMessage(value));";
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void add_script(WebKitUserContentManager* manager, const std::string& source, ScriptFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(),
      frames == ScriptFrames::all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                         : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The manager keeps the user's sheet and script it was last given, so that
// a change replaces them and leaves the program's own scripts alone.
constexpr const char* kUserStyleKey = "pelt-user-style";
constexpr const char* kUserScriptKey = "pelt-user-script";

void apply_user_content(WebKitUserContentManager* manager, const UserContent& content) {
  if (auto* old =
          static_cast<WebKitUserStyleSheet*>(g_object_get_data(G_OBJECT(manager), kUserStyleKey))) {
    webkit_user_content_manager_remove_style_sheet(manager, old);
    g_object_set_data(G_OBJECT(manager), kUserStyleKey, nullptr);
  }
  if (auto* old =
          static_cast<WebKitUserScript*>(g_object_get_data(G_OBJECT(manager), kUserScriptKey))) {
    webkit_user_content_manager_remove_script(manager, old);
    g_object_set_data(G_OBJECT(manager), kUserScriptKey, nullptr);
  }
  if (content.allowed.empty())
    return;
  std::vector<const char*> allowed;
  for (const auto& pattern : content.allowed) allowed.push_back(pattern.c_str());
  allowed.push_back(nullptr);
  if (!content.style.empty()) {
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(content.style.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, allowed.data(), nullptr);
    webkit_user_content_manager_add_style_sheet(manager, sheet);
    g_object_set_data_full(G_OBJECT(manager), kUserStyleKey, sheet,
                           reinterpret_cast<GDestroyNotify>(webkit_user_style_sheet_unref));
  }
  if (!content.script.empty()) {
    WebKitUserScript* script =
        webkit_user_script_new(content.script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allowed.data(), nullptr);
    webkit_user_content_manager_add_script(manager, script);
    g_object_set_data_full(G_OBJECT(manager), kUserScriptKey, script,
                           reinterpret_cast<GDestroyNotify>(webkit_user_script_unref));
  }
}

void place(GtkWidget* area, ViewEntry& entry, const base::LogicalRect& bounds) {
  GtkWidget* view = GTK_WIDGET(entry.view);
  // A popup's page area: a view put there covers the popup's page, whatever
  // its size.
  if (GTK_IS_OVERLAY(area)) {
    if (gtk_widget_get_parent(view) == nullptr)
      gtk_overlay_add_overlay(GTK_OVERLAY(area), view);
    return;
  }
  const int x = static_cast<int>(std::lround(bounds.x));
  const int y = static_cast<int>(std::lround(bounds.y));
  const int width = std::max(1, static_cast<int>(std::lround(bounds.width)));
  const int height = std::max(1, static_cast<int>(std::lround(bounds.height)));
  if (gtk_widget_get_parent(view) == nullptr) {
    gtk_layout_put(GTK_LAYOUT(area), view, x, y);
  } else {
    gtk_layout_move(GTK_LAYOUT(area), view, x, y);
  }
  gtk_widget_set_size_request(view, width, height);
  place_stand_in(entry, x, y, width, height);
}

void evaluate(ViewEntry& entry, const std::string& source) {
  webkit_web_view_evaluate_javascript(entry.view, source.c_str(),
                                      static_cast<gssize>(source.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace

Status GtkWebViews::create(const WebViewOptions& options) {
  return s_.ui.call<Status>(
      [&]() -> Status {
        if (s_.view(options.label) != nullptr) {
          return fail("a web view labelled `" + options.label + "` exists already");
        }
        WindowEntry* window = s_.window(options.window);
        if (window == nullptr)
          return fail(no_window(options.window));

        WebKitUserContentManager* manager = webkit_user_content_manager_new();
        if (options.program_page) {
          webkit_user_content_manager_register_script_message_handler_with_reply(
              manager, kMessageHandler, nullptr);
          add_script(manager, command_binding(options.label, kCallChannel), ScriptFrames::top_only);
        }
        if (!options.program_page && options.hooks.navigation.link_rule) {
          webkit_user_content_manager_register_script_message_handler_with_reply(
              manager, kLinkRuleHandler, nullptr);
        }
        for (const auto& script : options.scripts)
          add_script(manager, script.source, script.frames);
        if (options.world_script && !options.program_page)
          add_world_script(manager, *options.world_script);
        if (options.user_content && !options.program_page)
          apply_user_content(manager, *options.user_content);
        if (!options.program_page)
          add_filters_in_force(s_, manager);

        // Program pages share one web process; the website gets its own, so
        // it never runs in the process that holds the command channel.
        WebKitWebView* related = nullptr;
        if (options.program_page) {
          for (auto& [label, entry] : s_.views) {
            if (entry->program_page)
              related = entry->view;
          }
        }
        // The program's pages are flat: skipping the compositor saves the
        // software GL stack's memory in their web process. A website keeps
        // the engine's default where a GPU draws it. Views that share a
        // process are given their settings when they are made.
        WebKitSettings* settings = webkit_settings_new();
        if (options.program_page || !s_.site_compositing) {
          webkit_settings_set_hardware_acceleration_policy(
              settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        }
        if (!options.program_page) {
          enable_calls(settings);
          enable_browser_features(settings);
          watch_page_activation(manager, settings);
        }
        GtkWidget* widget = related != nullptr
                                ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                                          related, "user-content-manager", manager,
                                                          "settings", settings, nullptr))
                                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                          s_.context, "user-content-manager",
                                                          manager, "settings", settings, nullptr));
        g_object_unref(settings);
        g_object_unref(manager);
        auto* view = WEBKIT_WEB_VIEW(widget);
        if (options.transparent) {
          const GdkRGBA clear{0, 0, 0, 0};
          webkit_web_view_set_background_color(view, &clear);
        }

        auto entry = std::make_unique<ViewEntry>();
        if (options.first_background) {
          const std::uint32_t rgb = *options.first_background;
          const GdkRGBA colour{((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                               (rgb & 0xff) / 255.0, 1};
          webkit_web_view_set_background_color(view, &colour);
          entry->first_background = true;
        }
        entry->label = options.label;
        entry->window = options.window;
        entry->view = view;
        entry->program_page = options.program_page;
        entry->hooks = options.hooks;
        s_.views.emplace(options.label, std::move(entry));

        connect(s_, options.label, view, "decide-policy", on_decide_policy);
        connect(s_, options.label, view, "load-changed", on_load_changed);
        connect(s_, options.label, view, "notify::title", on_title_changed);
        if (options.hooks.metadata.icon_links)
          watch_page_icons(s_, options.label, view);
        connect(s_, options.label, view, "create", on_create);
        watch_process(s_, *s_.view(options.label));
        watch_permissions(s_, options.label, view);
        if (options.program_page) {
          connect(s_, options.label, webkit_web_view_get_user_content_manager(view),
                  "script-message-with-reply-received::pelt", on_command);
        } else {
          // Before the site's worker can notify.
          s_.site_view = options.label;
          desktop_notifications(s_).take_engine_notifications();
          if (options.hooks.navigation.link_rule) {
            connect(s_, options.label, webkit_web_view_get_user_content_manager(view),
                    "script-message-with-reply-received::peltLinks", on_link_rule);
          }
          if (options.world_script) {
            connect(s_, options.label, webkit_web_view_get_user_content_manager(view),
                    "script-message-received::peltWorld", on_world_message);
            connect(s_, options.label, webkit_web_view_get_user_content_manager(view),
                    "script-message-received::peltBadge", on_badge_message);
          }
          watch_browser_input(s_, *s_.view(options.label));
          watch_activations(s_, options.label, view);
          connect(s_, options.label, view, "close", on_close);
          connect(s_, options.label, view, "enter-fullscreen", on_full_screen<true>);
          connect(s_, options.label, view, "leave-fullscreen", on_full_screen<false>);
          connect(s_, options.label, view, "script-dialog", on_script_dialog);
          watch_page_loads(s_, options.label, view);
        }

        ViewEntry& placed = *s_.view(options.label);
        place(window->area, placed, options.bounds);
        gtk_widget_show(widget);
        // Put after the view, so it is drawn over it; placing the view again
        // places its stand-in.
        if (options.stand_in) {
          stand_in_for(s_, placed, window->area, *options.stand_in);
          place(window->area, placed, options.bounds);
        }
        if (options.load_after) {
          load_after(s_, *s_.view(options.label), options.address, *options.load_after);
        } else if (!options.program_page) {
          load_when_filtered(s_, view, options.label, options.address);
        } else {
          webkit_web_view_load_uri(view, options.address.c_str());
        }
        return {};
      },
      fail(loop_closed()));
}

bool GtkWebViews::exists(std::string_view label) {
  return s_.ui.call<bool>([&] { return s_.view(label) != nullptr; }, false);
}

Status GtkWebViews::act(std::string_view label, const std::function<Status(ViewEntry&)>& action) {
  return s_.ui.call<Status>(
      [&]() -> Status {
        ViewEntry* entry = s_.view(label);
        if (entry == nullptr)
          return fail(no_view(label));
        return action(*entry);
      },
      fail(loop_closed()));
}

Status GtkWebViews::set_bounds(std::string_view label, base::LogicalRect bounds) {
  return act(label, [&](ViewEntry& e) -> Status {
    WindowEntry* window = s_.window(e.window);
    if (window == nullptr)
      return fail(no_window(e.window));
    place(window->area, e, bounds);
    return {};
  });
}

Status GtkWebViews::navigate(std::string_view label, std::string_view address) {
  const std::string target{address};
  return act(label, [&](ViewEntry& e) -> Status {
    webkit_web_view_load_uri(e.view, target.c_str());
    return {};
  });
}

Status GtkWebViews::close(std::string_view label) {
  return act(label, [&](ViewEntry& e) -> Status {
    GtkWidget* widget = GTK_WIDGET(e.view);
    if (e.waiting && e.waiting->timer != 0)
      g_source_remove(e.waiting->timer);
    reveal_page(e);
    finish_leaving(e, true);
    s_.views.erase(e.label);  // `e` is gone from here on
    gtk_widget_destroy(widget);
    return {};
  });
}

Status GtkWebViews::focus(std::string_view label) {
  return act(label, [](ViewEntry& e) -> Status {
    gtk_widget_grab_focus(GTK_WIDGET(e.view));
    return {};
  });
}

Status GtkWebViews::eval(std::string_view label, std::string_view script) {
  std::string source{script};
  return act(label, [&](ViewEntry& e) -> Status {
    // A Ctrl+F in the first second, while the bar's page is still held
    // back behind the site's, would otherwise be lost. A page that never
    // starts keeps only the latest few.
    if (e.program_page && !e.page_started) {
      if (e.scripts_waiting.size() == kMostWaitingScripts)
        e.scripts_waiting.erase(e.scripts_waiting.begin());
      e.scripts_waiting.push_back(std::move(source));
      return {};
    }
    evaluate(e, source);
    return {};
  });
}

Status GtkWebViews::perform(std::string_view label, ViewAction action) {
  return act(label, [&](ViewEntry& e) { return perform_action(e, action); });
}

Status GtkWebViews::set_user_content(std::string_view label, const UserContent& content) {
  return act(label, [&](ViewEntry& e) -> Status {
    if (e.program_page)
      return fail("a program page takes no user content");
    apply_user_content(webkit_web_view_get_user_content_manager(e.view), content);
    return {};
  });
}

Status GtkWebViews::set_zoom(std::string_view label, double level) {
  return act(label, [&](ViewEntry& e) -> Status {
    set_zoom_level(e, level);
    return {};
  });
}

Status GtkWebViews::find(std::string_view label, std::string_view text, FindStep step) {
  const std::string wanted{text};
  return act(label, [&](ViewEntry& e) -> Status {
    find_text(e, wanted, step);
    return {};
  });
}

Status GtkWebViews::allow_certificate(std::string_view host, std::string_view sha256) {
  return s_.ui.call<Status>([&] { return allow_refused_certificate(s_, host, sha256); },
                            fail(loop_closed()));
}

Status GtkWebViews::reveal(std::string_view label) {
  return act(label, [](ViewEntry& e) -> Status {
    reveal_page(e);
    return {};
  });
}

Status GtkWebViews::fetch_icon(std::string_view label, std::string_view address,
                               const IconLimits& limits, IconHandler done) {
  return act(label,
             [&](ViewEntry& e) { return fetch_page_icon(e, address, limits, std::move(done)); });
}

Status GtkWebViews::stop_icon_fetch(std::string_view label) {
  return act(label, [](ViewEntry& e) -> Status {
    stop_page_icon_fetch(e);
    return {};
  });
}

Status GtkWebViews::stand_in(std::string_view label, const BarPicture& picture) {
  return act(label, [&](ViewEntry& e) -> Status {
    WindowEntry* window = s_.window(e.window);
    if (window == nullptr)
      return fail(no_window(e.window));
    reveal_page(e);
    stand_in_for(s_, e, window->area, picture);
    // Where the view was last placed (place()).
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(e.view), &width, &height);
    int x = 0;
    int y = 0;
    gtk_container_child_get(GTK_CONTAINER(window->area), GTK_WIDGET(e.view), "x", &x, "y", &y,
                            nullptr);
    place_stand_in(e, x, y, width, height);
    return {};
  });
}

Status GtkWebViews::ping(std::string_view label, std::function<void()> answered) {
  return act(label, [&](ViewEntry& e) -> Status {
    if (e.program_page)
      return fail("the program's own pages are not asked");
    ping_page(e, std::move(answered));
    return {};
  });
}

Status GtkWebViews::end_process(std::string_view label) {
  return act(label, [](ViewEntry& e) -> Status {
    end_web_process(e);
    return {};
  });
}

Status GtkWebViews::ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                                 std::function<void(bool leave)> done) {
  return act(label,
             [&](ViewEntry& e) { return ask_page_to_leave(s_, e, patience, std::move(done)); });
}

Status GtkWebViews::would_ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                                       std::function<void(bool asks)> done) {
  return act(label, [&](ViewEntry& e) {
    return ask_page_to_leave(
        s_, e, patience, [done = std::move(done)](bool leave) { done(!leave); }, true);
  });
}

Status GtkWebViews::read_place(std::string_view label,
                               std::function<void(std::optional<PagePlace>)> done) {
  return act(label, [&](ViewEntry& e) -> Status {
    if (e.program_page)
      return fail("the program's own pages are not asked");
    read_page_place(e, std::move(done));
    return {};
  });
}

Status GtkWebViews::keep_last_frame(std::string_view label, std::chrono::milliseconds at_most,
                                    std::function<void(bool kept)> done) {
  return act(label, [&](ViewEntry& e) -> Status {
    WindowEntry* window = s_.window(e.window);
    if (window == nullptr)
      return fail(no_window(e.window));
    keep_page_frame(s_, e, window->area, at_most, std::move(done));
    return {};
  });
}

Result<std::uint64_t> GtkWebViews::memory_use(std::string_view label) {
  return s_.ui.call<Result<std::uint64_t>>(
      [&]() -> Result<std::uint64_t> {
        const ViewEntry* e = s_.view(label);
        if (e == nullptr)
          return fail("no web view labelled " + std::string{label});
        return web_process_memory(*e);
      },
      fail("event loop ended"));
}

Status GtkWebViews::show_notification(std::string_view label, const NotificationText& text) {
  return act(label, [&](ViewEntry& e) -> Status {
    if (e.program_page)
      return fail("a program page has no notifications");
    desktop_notifications(s_).show(e.label, text, e.hooks.requests.notification_clicked, nullptr);
    return {};
  });
}

}  // namespace pelt::platform::gtk

namespace pelt::platform::gtk {

void GtkWebViews::set_network_proxy(const NetworkProxy& proxy) {
  (void)s_.ui.call<bool>(
      [&] {
        s_.proxy = proxy;
        ++s_.proxy_generation;
        apply_network_proxy(s_.context, proxy);
        return true;
      },
      false);
}

SpellingDictionaries GtkWebViews::spelling_dictionaries() {
  return find_spelling_dictionaries();
}

void GtkWebViews::set_spelling_languages(std::optional<std::vector<std::string>> languages) {
  (void)s_.ui.call<bool>(
      [&] {
        s_.spelling_languages = std::move(languages);
        // Before the checker starts it takes them up itself.
        if (s_.spelling_started)
          enable_spell_checking(s_);
        return true;
      },
      false);
}

void GtkWebViews::store_content_filters(std::string folder,
                                        std::vector<ContentFilterSource> sources, FilterDone done) {
  (void)s_.ui.call<bool>(
      [&] {
        store_filters(s_, std::move(folder), std::move(sources), std::move(done));
        return true;
      },
      false);
}

void GtkWebViews::use_content_filters(std::string folder, std::vector<std::string> identifiers,
                                      FilterDone done) {
  (void)s_.ui.call<bool>(
      [&] {
        use_filters(s_, std::move(folder), std::move(identifiers), std::move(done));
        return true;
      },
      false);
}

void GtkWebViews::set_notification_permissions(std::vector<std::string> allowed,
                                               std::vector<std::string> denied) {
  (void)s_.ui.call<bool>(
      [&] {
        s_.notifications_allowed = std::move(allowed);
        s_.notifications_denied = std::move(denied);
        apply_notification_permissions(s_);
        return true;
      },
      false);
}

}  // namespace pelt::platform::gtk
