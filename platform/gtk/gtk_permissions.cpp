/*
 * Answers what a page asks of the browser: permission requests, queries about a permission's
 * state, and notifications it wants shown. Each signal handler looks up the view's entry anew and
 * puts the question to a host hook taken from that entry. A handler returns TRUE once it has dealt
 * with the signal and FALSE to leave it to the engine or another handler. Requests may be answered
 * after the handler has returned, whereas state queries and notifications are settled within it.
 * Separately, the allowed and denied origins kept in Shared are handed to the web context when it
 * asks for them or when they are applied directly.
 */
#include "platform/gtk/gtk_permissions.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gtk/gtk_notifications.hpp"
#include "platform/gtk/shared.hpp"
#include "platform/gtk/view_signals.hpp"

namespace pelt::platform::gtk {
namespace {

// A request the engine waits on until the host answers. The first answer
// counts; a request no one answers is denied when the last copy goes.
class PendingRequest {
 public:
  // Takes a reference of its own, since the host may answer long after the signal handler has
  // returned.
  explicit PendingRequest(WebKitPermissionRequest* request)
      : request_(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))) {}
  ~PendingRequest() {
    // Does nothing if an answer was given. It has to come before the unref, because settling still
    // uses the request.
    settle(false);
    g_object_unref(request_);
  }
  // A copy would release the same reference twice, and its end would deny a request still being
  // decided. Sharing goes through a shared_ptr instead.
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  void settle(bool allowed) {
    if (settled_)
      return;
    // Set before the engine is called, so that an answer arriving during that call is already
    // ignored.
    settled_ = true;
    if (allowed) {
      webkit_permission_request_allow(request_);
    } else {
      webkit_permission_request_deny(request_);
    }
  }

 private:
  WebKitPermissionRequest* request_;
  bool settled_ = false;
};

std::optional<PermissionKind> kind_named(std::string_view name) {
  if (name == "notifications")
    return PermissionKind::notifications;
  if (name == "microphone")
    return PermissionKind::microphone;
  if (name == "camera")
    return PermissionKind::camera;
  if (name == "geolocation")
    return PermissionKind::geolocation;
  if (name == "display-capture")
    return PermissionKind::screen;
  // An unknown name gives no kind, and the caller then leaves the query unanswered by the host.
  return std::nullopt;
}

// The kinds a request asks for; none for requests the host does not decide
// (those keep the engine's or another handler's way).
std::optional<std::vector<PermissionKind>> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
    return std::vector{PermissionKind::notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
    return std::vector{PermissionKind::geolocation};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Tested before the devices: a display request yields screen alone, whatever else it carries.
    if (webkit_user_media_permission_is_for_display_device(media))
      return std::vector{PermissionKind::screen};
    // A request for both devices gives {microphone, camera}. One for neither gives an empty list,
    // which is not the same as nullopt: the caller denies the former and passes on the latter.
    std::vector<PermissionKind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media))
      kinds.push_back(PermissionKind::microphone);
    if (webkit_user_media_permission_is_for_video_device(media))
      kinds.push_back(PermissionKind::camera);
    return kinds;
  }
  return std::nullopt;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr)
    return FALSE;
  const PageRequestHooks& hooks = entry->hooks.requests;
  const std::string origin = page_origin(view);
  // Device names (enumerateDevices) are never asked about: a site that may
  // use the microphone or the camera may see their names.
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    bool allowed = false;
    if (!entry->program_page && hooks.permission_state) {
      auto state = hooks.permission_state;
      // One granted kind is enough: microphone at prompt and camera granted gives true. Once the
      // microphone is granted, the camera is not looked up. A hook that returns no state counts as
      // not granted.
      for (PermissionKind kind : {PermissionKind::microphone, PermissionKind::camera})
        allowed = allowed || state(origin, kind) == PermissionState::granted;
    }
    allowed ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
    return TRUE;
  }
  auto kinds = kinds_of(request);
  if (!kinds)
    return FALSE;
  // Denied here rather than passed on with FALSE, so that no other handler gets to decide it.
  if (entry->program_page || kinds->empty() || !hooks.permission) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  // Shared because PermissionAnswer may be copied. If the hook drops its answer without calling
  // it, this local is the last holder and the request is denied as the handler returns.
  auto pending = std::make_shared<PendingRequest>(request);
  PermissionAnswer answer = [pending](bool allowed) { pending->settle(allowed); };
  // Called through a copy, so the hook stays alive even if it replaces the entry's hooks while
  // running.
  auto hook = hooks.permission;
  hook(PermissionRequest{entry->label, origin, std::move(*kinds)}, std::move(answer));
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query,
                                   gpointer data) {
  ViewEntry* entry = entry_of(*static_cast<ViewRef*>(data));
  if (entry == nullptr || entry->program_page || !entry->hooks.requests.permission_state)
    return FALSE;
  const char* name = webkit_permission_state_query_get_name(query);
  const auto kind = kind_named(name != nullptr ? name : "");
  if (!kind)
    return FALSE;
  // The origin comes from the query itself, not from the view's address. It is borrowed, so only
  // the text made from it is freed.
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  char* text = origin != nullptr ? webkit_security_origin_to_string(origin) : nullptr;
  const std::string origin_text = text != nullptr ? text : "";
  g_free(text);
  auto hook = entry->hooks.requests.permission_state;
  const auto state = hook(origin_text, *kind);
  // The host may decline to say; the query must then stay unfinished, as FALSE hands it on.
  if (!state)
    return FALSE;
  switch (*state) {
    case PermissionState::granted:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_GRANTED);
      break;
    case PermissionState::denied:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
      break;
    case PermissionState::prompt:
      webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_PROMPT);
      break;
  }
  return TRUE;
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                              gpointer data) {
  const auto& ref = *static_cast<ViewRef*>(data);
  Shared& s = *ref.shared;
  ViewEntry* entry = entry_of(ref);
  // Handled in every case: the engine's own way (libnotify) is never used.
  if (entry == nullptr || entry->program_page)
    return TRUE;
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  SiteNotification sent{entry->label,
                        page_origin(view),
                        {title != nullptr ? title : "", body != nullptr ? body : ""}};
  // Copied first: a hook may change the view's entry.
  const PageRequestHooks hooks = entry->hooks.requests;
  // Without a hook the page's own text is shown. A hook can replace the text, or return nothing to
  // keep the notification from appearing.
  std::optional<NotificationText> shown = sent.text;
  if (hooks.notification)
    shown = hooks.notification(sent);
  if (shown)
    desktop_notifications(s).show(sent.view, *shown, hooks.notification_clicked, notification);
  return TRUE;
}

// Origins that cannot be parsed are skipped, and prepending reverses the order. The caller owns
// the list and its origins and releases both with free_origins; an empty input gives a null list.
GList* security_origins(const std::vector<std::string>& origins) {
  GList* list = nullptr;
  for (const auto& origin : origins) {
    if (WebKitSecurityOrigin* parsed = webkit_security_origin_new_for_uri(origin.c_str()))
      list = g_list_prepend(list, parsed);
  }
  return list;
}

void free_origins(GList* list) {
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

// Reduces the view's address to its origin, so path and query are dropped. Empty when the view has
// no address yet or the origin has no text form.
std::string page_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr)
    return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  if (origin == nullptr)
    return {};
  char* text = webkit_security_origin_to_string(origin);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  webkit_security_origin_unref(origin);
  return result;
}

void enable_calls(WebKitSettings* settings) {
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  // Only the exact value "1" turns mock devices on; unset, "0" or "true" leave the setting as it
  // was.
  const char* mock = std::getenv(kMockCaptureVariable);
  if (mock != nullptr && std::string_view{mock} == "1")
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

void watch_permissions(Shared& shared, const std::string& label, WebKitWebView* view) {
  connect(shared, label, view, "permission-request", on_permission_request);
  connect(shared, label, view, "query-permission-state", on_query_permission_state);
  connect(shared, label, view, "show-notification", on_show_notification);
}

void watch_notification_permissions(Shared& shared) {
  // The handler keeps a bare pointer to `shared`, which must therefore outlive the connection. The
  // context must already exist here.
  g_signal_connect(shared.context, "initialize-notification-permissions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer data) {
                     apply_notification_permissions(*static_cast<Shared*>(data));
                   }),
                   &shared);
}

void apply_notification_permissions(Shared& shared) {
  // With no context yet there is nothing to apply to; the origins stay in `shared` for a later
  // call.
  if (shared.context == nullptr)
    return;
  GList* allowed = security_origins(shared.notifications_allowed);
  GList* denied = security_origins(shared.notifications_denied);
  webkit_web_context_initialize_notification_permissions(shared.context, allowed, denied);
  free_origins(allowed);
  free_origins(denied);
}

}  // namespace pelt::platform::gtk
