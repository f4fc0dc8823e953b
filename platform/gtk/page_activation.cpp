#include "platform/gtk/page_activation.hpp"

#include <string>

#include "platform/gtk/activation_claims.hpp"

namespace pelt::platform::gtk {
namespace {

// The page's window.open announces itself with an event; a listener in a
// world of our own, which the page's scripts cannot reach, reads the
// engine's activation right then and, when the page has it, tells the host
// the address asked for. The message reaches the host before the engine's
// request for the window: both go the same way from the page's process, in
// the order they were made. Reading the activation from the host later is
// of no use: the engine runs the host's scripts as if the user had acted.
constexpr const char* kWorld = "pelt-activation";
constexpr const char* kHandler = "peltActivation";
constexpr const char* kClaimsKey = "pelt-activation-claims";

constexpr const char* kAnnounceScript = R"JS((() => {
  const win = window;
  const doc = document;
  const open = win.open;
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const Str = String;
  const wrapped = {
    open(url, target, features) {
      try {
        apply(dispatch, doc, [new Custom("pelt-window-open", { detail: url === undefined ? "" : Str(url) })]);
      } catch {}
      return apply(open, this, arguments);
    },
  }.open;
  Object.defineProperty(win, "open", { value: wrapped, writable: true, configurable: true, enumerable: true });
})();)JS";

// Claims only while the engine says the page has the activation: a page
// that sends the event itself gains nothing it could not do by calling
// window.open then.
constexpr const char* kListenScript = R"JS((() => {
  const active = Object.getOwnPropertyDescriptor(UserActivation.prototype, "isActive").get;
  const activation = navigator.userActivation;
  const handler = window.webkit.messageHandlers.peltActivation;
  document.addEventListener("pelt-window-open", (event) => {
    if (!Reflect.apply(active, activation, [])) return;
    let address = "";
    try {
      const asked = event.detail;
      address = typeof asked === "string" && asked !== "" ? new URL(asked, document.baseURI).href : "";
    } catch {
      return;
    }
    handler.postMessage(address);
  }, true);
})();)JS";

ActivationClaims* claims_of(WebKitUserContentManager* manager) {
  return static_cast<ActivationClaims*>(g_object_get_data(G_OBJECT(manager), kClaimsKey));
}

void on_claim(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  ActivationClaims* claims = claims_of(manager);
  if (value == nullptr || !jsc_value_is_string(value) || claims == nullptr)
    return;
  char* address = jsc_value_to_string(value);
  claims->claimed(address != nullptr ? address : "", ActivationClaims::Clock::now());
  g_free(address);
}

void add_script(WebKitUserContentManager* manager, const char* source, const char* world) {
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void watch_page_activation(WebKitUserContentManager* manager, WebKitSettings* settings) {
  // Every window.open reaches `create`, which judges it: the engine's own
  // blocker would drop one made after an await before anyone is asked.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
  g_object_set_data_full(
      G_OBJECT(manager), kClaimsKey, new ActivationClaims,
      +[](gpointer data) { delete static_cast<ActivationClaims*>(data); });
  g_signal_connect(manager, "script-message-received::peltActivation", G_CALLBACK(on_claim),
                   nullptr);
  add_script(manager, kAnnounceScript, nullptr);
  add_script(manager, kListenScript, kWorld);
}

bool answers_user(WebKitWebView* opener, WebKitNavigationAction* action) {
  const bool gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  ActivationClaims* claims = claims_of(webkit_web_view_get_user_content_manager(opener));
  if (claims == nullptr)
    return gesture;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return claims->answers_user(uri != nullptr ? uri : "", gesture, ActivationClaims::Clock::now());
}

}  // namespace pelt::platform::gtk
