#include "platform/gtk/gtk_web_views.hpp"

#include <atomic>
#include <cmath>
#include <memory>

#include "platform/gtk/bar_picture.hpp"
#include "platform/gtk/gtk_permissions.hpp"
#include "platform/gtk/gtk_view_controls.hpp"
#include "platform/gtk/gtk_windows.hpp"
#include "platform/gtk/page_icons.hpp"
#include "platform/gtk/program_icon.hpp"
#include "platform/json_text.hpp"
#include "platform/origin.hpp"

namespace pelt::platform::gtk {
namespace {

constexpr const char* kMessageHandler = "pelt";
// The channel of a view's world script; it exists only in that world.
constexpr const char* kWorldHandler = "peltWorld";
// Where a website's documents ask how to judge their links.
constexpr const char* kLinkRuleHandler = "peltLinks";

constexpr guint kSpellingDelayMs = 1000;

struct ViewRef {
  Shared* shared;
  std::string label;
};

void free_view_ref(gpointer data, GClosure*) {
  delete static_cast<ViewRef*>(data);
}

ViewEntry* entry_of(const ViewRef& ref) {
  return ref.shared->view(ref.label);
}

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

// "scheme://host" of an address, or "" when it has no authority.
std::string origin_of(const char* address) {
  if (address == nullptr)
    return {};
  std::string_view text{address};
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos)
    return {};
  const auto host_end = text.find_first_of("/?#", scheme_end + 3);
  return std::string{text.substr(0, host_end)};
}

std::string request_address(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri != nullptr ? uri : "";
}

bool approves(const ViewEntry& entry, const std::string& address, FrameKind frame) {
  // Program pages hold the command bridge: they may show nothing but the
  // program's own origin, in any frame.
  if (entry.program_page)
    return is_app_address(address);
  if (!entry.hooks.navigation.approve)
    return true;
  return entry.hooks.navigation.approve(Navigation{address, frame});
}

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
      // The hook may open a modal box; copy what we need first.
      auto hook = entry->hooks.navigation.new_window;
      webkit_policy_decision_ignore(decision);
      if (!entry->program_page && hook)
        hook(address);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (ViewEntry* entry = entry_of(ref))
      ++entry->document;
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED)
    return;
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
        +[](gpointer context) {
          enable_spell_checking(static_cast<WebKitWebContext*>(context));
          return G_SOURCE_REMOVE;
        },
        ref.shared->context, nullptr);
  }
  if (entry != nullptr && entry->hooks.navigation.load_finished) {
    auto hook = entry->hooks.navigation.load_finished;
    hook();
  }
}

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  const char* title = webkit_web_view_get_title(view);
  if (title != nullptr && *title != '\0')
    release_pages_waiting_for(*ref.shared, ref.label);
  if (ViewEntry* entry = entry_of(ref); entry && entry->hooks.metadata.title_changed) {
    auto hook = entry->hooks.metadata.title_changed;
    hook(title != nullptr ? title : "");
  }
}

// A window a page's script opened that may become a popup: made at once
// (the engine wants the view back from `create`), kept out of sight, and
// its first navigation held until the host has decided. Owned by the view
// (object data); the view itself holds one reference of ours until then.
struct PopupBirth {
  Shared* shared;
  std::string opener;   // the opener's view label
  std::string origin;   // of the opener's page
  std::string address;  // from the window.open call
  WebKitWebView* view = nullptr;
  WebKitPolicyDecision* held = nullptr;
  bool with_host = false;  // the host has the request and owes its answer
  bool settled = false;
};

constexpr const char* kBirthKey = "pelt-popup-birth";

// The work area of the screen `window` is on, in logical pixels.
LogicalSize room_of(GtkWindow* window) {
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
  if (ViewEntry* entry = s.view(opener); entry != nullptr && hand_on) {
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

// The page asked the first time is the page the window.open asked for:
// held while the host decides. Only then can the engine say whether the
// window keeps its opener: a noopener window (the link script's) has none.
gboolean on_birth_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer) {
  auto* birth = static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(view), kBirthKey));
  if (birth == nullptr || birth->settled || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  if (birth->held != nullptr) {
    // Nothing else loads before the host has decided.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  birth->held = WEBKIT_POLICY_DECISION(g_object_ref(decision));
  const std::string script = "window.opener === null";
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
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
        PopupRequest request;
        request.view = b.opener;
        request.origin = b.origin;
        request.address = b.address;
        GdkRectangle geometry{};
        webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(web_view),
                                              &geometry);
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
          auto* waiting =
              static_cast<PopupBirth*>(g_object_get_data(G_OBJECT(web_view), kBirthKey));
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
      },
      nullptr);
  return TRUE;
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

// Script-opened windows (window.open) skip the new-window policy decision
// and arrive here. One the host may take as a popup (a click, a site view
// with popup hooks) is made and held; every other ends in the new-window
// hook, and no window.
GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  if (entry == nullptr || entry->program_page)
    return nullptr;
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw != nullptr ? raw : "";
  PopupChance chance = PopupChance::none;
  const std::string origin = page_origin(opener);
  if (entry->hooks.popups.wanted && webkit_navigation_action_is_user_gesture(action) &&
      (uri.starts_with("https://") || uri.starts_with("http://"))) {
    auto wanted = entry->hooks.popups.wanted;
    chance = wanted(origin);
  }
  if (chance == PopupChance::refused)
    return nullptr;
  if (chance == PopupChance::none) {
    if (!entry->hooks.navigation.new_window)
      return nullptr;
    auto hook = entry->hooks.navigation.new_window;
    hook(uri);
    return nullptr;
  }
  // The engine gives the new page its opener's settings and scripts.
  GtkWidget* widget = webkit_web_view_new_with_related_view(opener);
  g_object_ref_sink(widget);
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto* birth = new PopupBirth{ref.shared, ref.label, origin, uri, view};
  g_object_set_data_full(
      G_OBJECT(view), kBirthKey, birth,
      +[](gpointer data) { delete static_cast<PopupBirth*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_birth_policy), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_birth_close), nullptr);
  // The engine takes a reference of its own to what it is given.
  return widget;
}

// A reply kept until the host answers. WebKit answers a reply that is
// dropped unanswered with a rejection, so a lost call never hangs the page.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void settle(const PendingReply& pending, const Result<std::string>& outcome) {
  std::string envelope;
  if (outcome) {
    envelope = "{\"ok\":true,\"value\":" + *outcome + "}";
  } else {
    envelope = "{\"ok\":false,\"error\":" + json_quote(outcome.error()) + "}";
  }
  JSCValue* value = jsc_value_new_string(pending.context, envelope.c_str());
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

std::string string_member(JSCValue* object, const char* name, bool& ok) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::string text;
  if (member != nullptr && jsc_value_is_string(member)) {
    char* raw = jsc_value_to_string(member);
    text = raw;
    g_free(raw);
  } else {
    ok = false;
  }
  if (member != nullptr)
    g_object_unref(member);
  return text;
}

gboolean on_command(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  Shared& s = *ref.shared;
  PendingReply pending{webkit_script_message_reply_ref(reply),
                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  if (entry == nullptr || !s.events.command) {
    settle(pending, fail("the command channel is closed"));
    return TRUE;
  }
  bool ok = jsc_value_is_object(message);
  const std::string name = ok ? string_member(message, "name", ok) : "";
  const std::string args = ok ? string_member(message, "args", ok) : "";
  if (!ok) {
    settle(pending, fail("malformed command call"));
    return TRUE;
  }
  // Identity comes from the view that received the message and the page it
  // has committed to, never from anything the page sent.
  Caller caller{entry->label, entry->window, origin_of(webkit_web_view_get_uri(entry->view))};
  auto shared_pending = std::make_shared<PendingReply>(pending);
  auto settled = std::make_shared<std::atomic_flag>();
  CommandReply answer = [&s, shared_pending, settled](Result<std::string> outcome) {
    if (settled->test_and_set())
      return;
    s.ui.post([shared_pending, outcome = std::move(outcome)] { settle(*shared_pending, outcome); });
  };
  // Nothing may unwind through the engine's C frames; a fault settles the call.
  try {
    s.events.command(caller, name, args, answer);
  } catch (...) {
    answer(fail("internal error"));
  }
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

// Ends the wait of an ask_to_leave, once.
void finish_leaving(ViewEntry& entry, bool leave) {
  if (!entry.leaving)
    return;
  auto done = std::move(entry.leaving->done);
  if (entry.leaving->timer != 0)
    g_source_remove(entry.leaving->timer);
  entry.leaving.reset();
  if (done)
    done(leave);
}

// The page let itself be closed (or closed itself while we waited).
void on_close(WebKitWebView*, gpointer data) {
  if (ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data)))
    finish_leaving(*entry, true);
}

// The page's leave question goes to the host's own dialog; the page waits
// for the answer, and so does the close that prompted it.
gboolean ask_leave_question(Shared& s, ViewEntry& entry, WebKitScriptDialog* dialog) {
  if (!s.events.pages.leave_question)
    return FALSE;
  if (entry.leaving && entry.leaving->timer != 0) {
    g_source_remove(entry.leaving->timer);
    entry.leaving->timer = 0;
  }
  webkit_script_dialog_ref(dialog);
  auto answered = std::make_shared<std::atomic_flag>();
  auto answer = [&s, label = entry.label, dialog, answered](bool leave) {
    if (answered->test_and_set())
      return;
    s.ui.post([&s, label, dialog, leave] {
      webkit_script_dialog_confirm_set_confirmed(dialog, leave);
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
      if (ViewEntry* asked = s.view(label))
        finish_leaving(*asked, leave);
    });
  };
  const std::string label = entry.label;
  try {
    s.events.pages.leave_question(label, answer);
  } catch (...) {
    answer(false);
  }
  return TRUE;
}

// alert(), confirm() and prompt() go to the host's own dialog; the page
// waits, frozen, until it is answered.
gboolean ask_script_dialog(Shared& s, ViewEntry& entry, WebKitScriptDialog* dialog,
                           ScriptDialogKind kind) {
  if (!s.events.pages.script_dialog)
    return FALSE;
  ScriptDialog asked;
  asked.view = entry.label;
  asked.document = entry.document;
  asked.origin = origin_of(webkit_web_view_get_uri(entry.view));
  asked.kind = kind;
  const char* message = webkit_script_dialog_get_message(dialog);
  asked.message = message != nullptr ? message : "";
  if (kind == ScriptDialogKind::prompt) {
    const char* proposed = webkit_script_dialog_prompt_get_default_text(dialog);
    asked.default_text = proposed != nullptr ? proposed : "";
  }
  webkit_script_dialog_ref(dialog);
  auto answered = std::make_shared<std::atomic_flag>();
  ScriptDialogAnswer answer = [&s, dialog, kind, answered](bool confirmed, std::string text) {
    if (answered->test_and_set())
      return;
    s.ui.post([dialog, kind, confirmed, text = std::move(text)] {
      // A prompt whose text is never set gives the page null.
      if (kind == ScriptDialogKind::confirm)
        webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
      else if (kind == ScriptDialogKind::prompt && confirmed)
        webkit_script_dialog_prompt_set_text(dialog, text.c_str());
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  };
  try {
    s.events.pages.script_dialog(asked, answer);
  } catch (...) {
    answer(false, {});
  }
  return TRUE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& ref = *static_cast<ViewRef*>(data);
  ViewEntry* entry = entry_of(ref);
  if (entry == nullptr)
    return FALSE;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return ask_leave_question(*ref.shared, *entry, dialog);
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return ask_script_dialog(*ref.shared, *entry, dialog, ScriptDialogKind::alert);
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return ask_script_dialog(*ref.shared, *entry, dialog, ScriptDialogKind::confirm);
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return ask_script_dialog(*ref.shared, *entry, dialog, ScriptDialogKind::prompt);
    default:
      return FALSE;
  }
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

void add_world_script(WebKitUserContentManager* manager, const WorldScript& world) {
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kWorldHandler,
                                                                       world.world.c_str());
  const std::string source = "(" + world.source + ")((value) => window.webkit.messageHandlers." +
                             kWorldHandler + ".postMessage(value));";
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

template <class Handler>
void connect(Shared& s, const std::string& label, gpointer instance, const char* signal,
             Handler handler) {
  g_signal_connect_data(instance, signal, G_CALLBACK(handler), new ViewRef{&s, label},
                        free_view_ref, GConnectFlags{});
}

void place(GtkWidget* area, ViewEntry& entry, const LogicalRect& bounds) {
  GtkWidget* view = GTK_WIDGET(entry.view);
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

struct EvalRequest {
  ScriptResultHandler on_result;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvalRequest> request{static_cast<EvalRequest*>(data)};
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    request->on_result(fail(take_error(error, "the script failed")));
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  std::string text = json != nullptr ? json : "null";
  g_free(json);
  g_object_unref(value);
  request->on_result(std::move(text));
}

// The popup's bar: what it says follows the page.
struct PopupBarParts {
  GtkLabel* host;
  GtkLabel* security;
  std::function<PopupBar(const std::string& address, bool certificate_ok)> describe;
};

constexpr const char* kBarKey = "pelt-popup-bar";

void style_popup_bars() {
  static bool styled = false;
  if (styled)
    return;
  styled = true;
  // The colours and measures of the program's own bar (the shell page's
  // style sheet), light and dark as the owner's bar is.
  static constexpr const char* kStyle = R"CSS(
.pelt-popup-bar { min-height: 32px; padding-left: 12px; }
window.pelt-light .pelt-popup-bar { background-color: #f6f7f4; color: #202b25;
  border-bottom: 1px solid #e4e7e2; }
window.pelt-dark .pelt-popup-bar { background-color: #1d201f; color: #edf2e9;
  border-bottom: 1px solid #2c302e; }
.pelt-popup-host { font-size: 13px; font-weight: 600; }
.pelt-popup-security { font-size: 12px; padding: 2px 8px; border-radius: 9px; margin-right: 10px; }
window.pelt-light .pelt-popup-security.secure { background-color: #edf2eb; color: #245d47; }
window.pelt-dark .pelt-popup-security.secure { background-color: #303d34; color: #b4d4b0; }
.pelt-popup-security.insecure { background-color: #ba3540; color: white; font-weight: 600; }
.pelt-popup-close { background: none; border: none; box-shadow: none; text-shadow: none;
  border-radius: 0; min-width: 44px; min-height: 32px; padding: 0; color: inherit;
  font-size: 16px; }
.pelt-popup-close:hover { background: #ba3540; color: white; }
)CSS";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// Without `certificate_ok` (nothing has loaded yet) the bar says nothing
// of the connection.
void show_bar(WebKitWebView* view, const std::string& address, std::optional<bool> certificate_ok) {
  auto* parts = static_cast<PopupBarParts*>(g_object_get_data(G_OBJECT(view), kBarKey));
  if (parts == nullptr || !parts->describe)
    return;
  PopupBar bar = parts->describe(address, certificate_ok.value_or(true));
  if (!certificate_ok)
    bar.security.clear();
  gtk_label_set_text(parts->host, bar.host.c_str());
  gtk_label_set_text(parts->security, bar.security.c_str());
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(parts->security));
  gtk_style_context_add_class(style, bar.secure ? "secure" : "insecure");
  gtk_style_context_remove_class(style, bar.secure ? "insecure" : "secure");
  gtk_widget_set_visible(GTK_WIDGET(parts->security), !bar.security.empty());
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top))
    gtk_window_set_title(GTK_WINDOW(top), bar.host.c_str());
}

// Each page the popup commits to is named in the bar, with what its
// connection is.
void on_popup_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED)
    return;
  GTlsCertificateFlags errors{};
  GTlsCertificate* certificate = nullptr;
  const bool tls = webkit_web_view_get_tls_info(view, &certificate, &errors);
  const char* uri = webkit_web_view_get_uri(view);
  show_bar(view, uri != nullptr ? uri : "", tls && errors == 0);
}

struct PopupLife {
  Shared* shared;
  std::string label;
  std::function<void()> closed;
};

void on_popup_destroyed(GtkWidget*, gpointer data) {
  auto* life = static_cast<PopupLife*>(data);
  Shared& s = *life->shared;
  s.views.erase(life->label);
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
  gtk_widget_set_size_request(GTK_WIDGET(view), 1, 1);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_signal_connect(grip, "button-press-event", G_CALLBACK(on_bar_press), nullptr);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), widget);

  auto window_entry = std::make_unique<WindowEntry>();
  window_entry->label = popup.label;
  window_entry->window = window;
  window_entry->area = column;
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
  watch_permissions(s, popup.label, view);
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
  show_bar(view, birth.address, std::nullopt);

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

}  // namespace

std::string bridge_bootstrap(std::string_view label) {
  // Runs before any script of the page. The handler exists only in the
  // content managers of program pages, so elsewhere this finds nothing.
  return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pelt;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const label = )JS" +
         json_quote(label) + R"JS(;
  const invoke = (name, args) => Promise.resolve()
    .then(() => post({ name: String(name), args: JSON.stringify(args === undefined ? {} : args) }))
    .then((reply) => {
      const outcome = JSON.parse(reply);
      if (outcome.ok) return outcome.value;
      throw outcome.error;
    });
  Object.defineProperty(window, "__pelt", {
    value: Object.freeze({ label, invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();)JS";
}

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
          add_script(manager, bridge_bootstrap(options.label), ScriptFrames::top_only);
        }
        if (!options.program_page && options.hooks.navigation.link_rule) {
          webkit_user_content_manager_register_script_message_handler_with_reply(
              manager, kLinkRuleHandler, nullptr);
        }
        for (const auto& script : options.scripts)
          add_script(manager, script.source, script.frames);
        if (options.world_script && !options.program_page)
          add_world_script(manager, *options.world_script);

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
        if (options.hooks.metadata.icon_changed)
          watch_page_icons(s_, options.label, view);
        connect(s_, options.label, view, "create", on_create);
        watch_permissions(s_, options.label, view);
        if (options.program_page) {
          connect(s_, options.label, webkit_web_view_get_user_content_manager(view),
                  "script-message-with-reply-received::pelt", on_command);
        } else {
          if (options.hooks.navigation.link_rule) {
            connect(s_, options.label, webkit_web_view_get_user_content_manager(view),
                    "script-message-with-reply-received::peltLinks", on_link_rule);
          }
          if (options.world_script) {
            connect(s_, options.label, webkit_web_view_get_user_content_manager(view),
                    "script-message-received::peltWorld", on_world_message);
          }
          watch_browser_input(s_, *s_.view(options.label));
          connect(s_, options.label, view, "close", on_close);
          connect(s_, options.label, view, "enter-fullscreen", on_full_screen<true>);
          connect(s_, options.label, view, "leave-fullscreen", on_full_screen<false>);
          connect(s_, options.label, view, "script-dialog", on_script_dialog);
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

Status GtkWebViews::set_bounds(std::string_view label, LogicalRect bounds) {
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
  return eval_with_result(label, script, {});
}

Status GtkWebViews::eval_with_result(std::string_view label, std::string_view script,
                                     ScriptResultHandler on_result) {
  const std::string source{script};
  return act(label, [&](ViewEntry& e) -> Status {
    auto* request = on_result ? new EvalRequest{std::move(on_result)} : nullptr;
    webkit_web_view_evaluate_javascript(e.view, source.c_str(), static_cast<gssize>(source.size()),
                                        nullptr, nullptr, nullptr,
                                        request != nullptr ? on_evaluated : nullptr, request);
    return {};
  });
}

Status GtkWebViews::perform(std::string_view label, ViewAction action) {
  return act(label, [&](ViewEntry& e) { return perform_action(e, action); });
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

Status GtkWebViews::reveal(std::string_view label) {
  return act(label, [](ViewEntry& e) -> Status {
    reveal_page(e);
    return {};
  });
}

Status GtkWebViews::ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                                 std::function<void(bool leave)> done) {
  return act(label, [&](ViewEntry& e) -> Status {
    if (e.program_page)
      return fail("a program page is never asked to leave");
    // A second request replaces the first, which is told the page may go:
    // whoever asks last decides what happens next.
    finish_leaving(e, true);
    e.leaving = ViewEntry::Leaving{std::move(done), 0};
    e.leaving->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(patience.count()),
        +[](gpointer data) {
          if (ViewEntry* waiting = entry_of(*static_cast<ViewRef*>(data));
              waiting != nullptr && waiting->leaving) {
            waiting->leaving->timer = 0;  // this source ends on its own
            finish_leaving(*waiting, true);
          }
          return G_SOURCE_REMOVE;
        },
        new ViewRef{&s_, e.label}, +[](gpointer data) { delete static_cast<ViewRef*>(data); });
    webkit_web_view_try_close(e.view);
    return {};
  });
}

}  // namespace pelt::platform::gtk

namespace pelt::platform::gtk {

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
