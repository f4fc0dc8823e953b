#include "platform/gtk/page_icons.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/page_icon_decoding.hpp"
#include "platform/gtk/page_icon_links.hpp"

namespace pelt::platform::gtk {
namespace {

constexpr const char* kIconWorld = "pelt-icons";
constexpr const char* kIconHandler = "peltIcons";
constexpr const char* kWatchKey = "pelt-icon-watch";
// Icons shown lately, by address: a page that switches between two (a
// dot for unread messages) does not fetch them again.
constexpr std::size_t kRememberedIcons = 4;
constexpr guint kFetchTimeoutSeconds = 20;
constexpr gsize kReadPiece = 64 * 1024;

// Runs in the icon world of the top frame: the page's scripts can neither
// see it nor post to its channel. It reports the page's icon links when
// the document has been parsed and again when they change, at most every
// half second, and only when the report differs from the last. A window
// the page opened (a sign-in popup shares the view's scripts) has an
// opener and reports nothing: only the site's own page names its icon.
constexpr const char* kIconScript = R"JS((() => {
  "use strict";
  if (window.opener !== null) return;
  const PAUSE_MS = 500;
  const MOST_LINKS = 16;
  const LONGEST_ADDRESS = 1048576;
  const SPACE = /[\t\n\f\r ]+/;
  let last = "";
  let queued = false;
  let lastLook = -Infinity;

  const look = () => {
    queued = false;
    lastLook = performance.now();
    const links = [];
    for (const link of document.querySelectorAll("link[rel][href]")) {
      if (!link.getAttribute("rel").toLowerCase().split(SPACE).includes("icon")) continue;
      const address = link.href;
      if (typeof address !== "string" || address.length > LONGEST_ADDRESS) continue;
      links.push({ address, sizes: link.getAttribute("sizes") || "", type: link.getAttribute("type") || "" });
      if (links.length === MOST_LINKS) break;
    }
    const web = location.protocol === "http:" || location.protocol === "https:";
    const report = JSON.stringify({ links, fallback: web ? location.origin + "/favicon.ico" : "" });
    if (report === last) return;
    last = report;
    window.webkit.messageHandlers.peltIcons.postMessage(report);
  };
  const soon = () => {
    if (queued || document.readyState === "loading") return;
    queued = true;
    setTimeout(look, Math.max(0, lastLook + PAUSE_MS - performance.now()));
  };
  const touchesIcons = (node) =>
    node.nodeType === Node.ELEMENT_NODE && (node.localName === "link" || node.localName === "head");
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "attributes" ? touchesIcons(record.target)
          : [...record.addedNodes, ...record.removedNodes].some(touchesIcons)) {
        soon();
        return;
      }
    }
  }).observe(document, { subtree: true, childList: true, attributes: true,
                         attributeFilter: ["rel", "href", "sizes", "type"] });
  document.addEventListener("DOMContentLoaded", soon);
  window.addEventListener("pageshow", (event) => {
    if (event.persisted) last = "";
    soon();
  });
})();)JS";

struct IconWatch {
  Shared* s = nullptr;
  std::string label;
  WebKitWebView* view = nullptr;  // not a reference: the watch dies with it
  SoupSession* session = nullptr;
  // The address chosen last; empty when none is, or its fetch failed (the
  // next page that names it tries again).
  std::string wanted;
  GCancellable* fetching = nullptr;  // the fetch of `wanted`, while it runs
  std::deque<std::pair<std::string, std::vector<Image>>> remembered;

  ~IconWatch() {
    stop_fetching();
    soup_session_abort(session);
    g_object_unref(session);
  }
  void stop_fetching() {
    if (fetching == nullptr)
      return;
    g_cancellable_cancel(fetching);
    g_clear_object(&fetching);
  }
};

void show(IconWatch& watch, const std::vector<Image>& icon) {
  ViewEntry* entry = watch.s->view(watch.label);
  if (entry == nullptr || entry->view != watch.view || !entry->hooks.metadata.icon_changed)
    return;
  auto hook = entry->hooks.metadata.icon_changed;
  hook(icon);
}

// One fetch, from the request to the decoded picture. The watch is only
// reached while the fetch is not cancelled: a watch that goes cancels it.
struct IconFetch {
  IconFetch(IconWatch* watch, GCancellable* cancellable, std::string address)
      : watch(watch), cancellable(cancellable), address(std::move(address)) {}
  IconFetch(const IconFetch&) = delete;
  IconFetch& operator=(const IconFetch&) = delete;

  IconWatch* watch;
  GCancellable* cancellable;
  std::string address;
  SoupMessage* message = nullptr;
  GInputStream* body = nullptr;
  std::vector<std::uint8_t> bytes;

  ~IconFetch() {
    g_clear_object(&body);
    g_clear_object(&message);
    g_object_unref(cancellable);
  }
  bool cancelled() const { return g_cancellable_is_cancelled(cancellable); }
};

void finish(std::unique_ptr<IconFetch> fetch, const Result<std::vector<Image>>& icon) {
  if (fetch->cancelled())
    return;
  IconWatch& watch = *fetch->watch;
  g_clear_object(&watch.fetching);
  if (icon) {
    watch.remembered.emplace_front(fetch->address, *icon);
    if (watch.remembered.size() > kRememberedIcons)
      watch.remembered.pop_back();
  } else {
    g_debug("the site's icon %s is not used: %s", fetch->address.substr(0, 200).c_str(),
            icon.error().c_str());
    watch.wanted.clear();
  }
  show(watch, icon ? *icon : std::vector<Image>{});
}

void on_decoded(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<IconFetch> fetch{static_cast<IconFetch*>(data)};
  auto* icon =
      static_cast<Result<std::vector<Image>>*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  if (icon == nullptr) {
    finish(std::move(fetch), fail("the icon was not decoded"));
    return;
  }
  finish(std::move(fetch), *icon);
  delete icon;
}

// Runs on the icon decoding thread. A fetch cancelled while it waited
// there is not decoded at all.
void decode_on_icon_thread(gpointer data, gpointer) {
  GTask* task = G_TASK(data);
  if (!g_task_return_error_if_cancelled(task)) {
    const auto& bytes = *static_cast<const std::vector<std::uint8_t>*>(g_task_get_task_data(task));
    g_task_return_pointer(task, new Result<std::vector<Image>>(decode_page_icon(bytes)),
                          [](gpointer p) { delete static_cast<Result<std::vector<Image>>*>(p); });
  }
  g_object_unref(task);
}

// Icons are decoded one at a time, on a thread of their own: a page that
// keeps naming new costly icons (SVG bombs take seconds to give up on)
// holds that thread and nothing else. It lives as long as the process.
GThreadPool* icon_decoding_thread() {
  static GThreadPool* const thread =
      g_thread_pool_new(decode_on_icon_thread, nullptr, 1, FALSE, nullptr);
  return thread;
}

void decode(std::unique_ptr<IconFetch> fetch) {
  IconFetch* owned = fetch.release();
  // The answer comes back to the UI thread (on_decoded); the bytes stay
  // with the fetch, which outlives the task.
  GTask* task = g_task_new(nullptr, owned->cancellable, on_decoded, owned);
  g_task_set_task_data(task, &owned->bytes, nullptr);
  g_thread_pool_push(icon_decoding_thread(), task, nullptr);
}

void read_more(std::unique_ptr<IconFetch> fetch);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<IconFetch> fetch{static_cast<IconFetch*>(data)};
  GError* error = nullptr;
  GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (piece == nullptr) {
    const std::string text = error != nullptr ? error->message : "the icon could not be read";
    g_clear_error(&error);
    finish(std::move(fetch), fail(text));
    return;
  }
  gsize size = 0;
  const auto* data_of_piece = static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &size));
  if (fetch->bytes.size() + size > kLargestIconFile) {
    g_bytes_unref(piece);
    finish(std::move(fetch), fail("the icon file is too large"));
    return;
  }
  fetch->bytes.insert(fetch->bytes.end(), data_of_piece, data_of_piece + size);
  g_bytes_unref(piece);
  if (size == 0) {
    decode(std::move(fetch));
  } else {
    read_more(std::move(fetch));
  }
}

void read_more(std::unique_ptr<IconFetch> fetch) {
  IconFetch* owned = fetch.release();
  g_input_stream_read_bytes_async(owned->body, kReadPiece, G_PRIORITY_LOW, owned->cancellable,
                                  on_read, owned);
}

void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<IconFetch> fetch{static_cast<IconFetch*>(data)};
  GError* error = nullptr;
  fetch->body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (fetch->body == nullptr) {
    const std::string text = error != nullptr ? error->message : "the icon could not be fetched";
    g_clear_error(&error);
    finish(std::move(fetch), fail(text));
    return;
  }
  const guint status = soup_message_get_status(fetch->message);
  if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
    finish(std::move(fetch), fail("the server answered " + std::to_string(status)));
    return;
  }
  const goffset length =
      soup_message_headers_get_content_length(soup_message_get_response_headers(fetch->message));
  if (length > static_cast<goffset>(kLargestIconFile)) {
    finish(std::move(fetch), fail("the icon file is too large"));
    return;
  }
  read_more(std::move(fetch));
}

void start_fetch(IconWatch& watch, const std::string& address) {
  watch.fetching = g_cancellable_new();
  auto fetch =
      std::make_unique<IconFetch>(&watch, G_CANCELLABLE(g_object_ref(watch.fetching)), address);
  if (address.starts_with("data:") || address.starts_with("DATA:")) {
    GBytes* decoded = soup_uri_decode_data_uri(address.c_str(), nullptr);
    if (decoded == nullptr) {
      finish(std::move(fetch), fail("the icon's data address is broken"));
      return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(decoded, &size));
    fetch->bytes.assign(bytes, bytes + size);
    g_bytes_unref(decoded);
    decode(std::move(fetch));
    return;
  }
  fetch->message = soup_message_new("GET", address.c_str());
  if (fetch->message == nullptr) {
    finish(std::move(fetch), fail("the icon's address is not valid"));
    return;
  }
  soup_message_headers_replace(soup_message_get_request_headers(fetch->message), "Accept",
                               "image/*,*/*;q=0.8");
  IconFetch* owned = fetch.release();
  soup_session_send_async(watch.session, owned->message, G_PRIORITY_LOW, owned->cancellable,
                          on_sent, owned);
}

const std::vector<Image>* remembered(const IconWatch& watch, const std::string& address) {
  for (const auto& [known, icon] : watch.remembered) {
    if (known == address)
      return &icon;
  }
  return nullptr;
}

void take_report(IconWatch& watch, std::string_view json) {
  // Only the icon world's script posts here; a report it would not send
  // is dropped.
  auto report = read_icon_report(json);
  if (!report)
    return;
  const std::string address = choose_page_icon(*report);
  if (address == watch.wanted)
    return;
  watch.stop_fetching();
  watch.wanted = address;
  if (address.empty()) {
    show(watch, {});
  } else if (const auto* icon = remembered(watch, address)) {
    show(watch, *icon);
  } else {
    start_fetch(watch, address);
  }
}

// The handler belongs to the view's script store, which a popup window of
// the page may keep after the view is gone: the watch is looked up anew.
struct ReportChannel {
  Shared* s;
  std::string label;
  WebKitWebView* view;
};

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto& channel = *static_cast<ReportChannel*>(data);
  ViewEntry* entry = channel.s->view(channel.label);
  if (entry == nullptr || entry->view != channel.view)
    return;
  auto* watch = static_cast<IconWatch*>(g_object_get_data(G_OBJECT(channel.view), kWatchKey));
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (watch == nullptr || value == nullptr || !jsc_value_is_string(value))
    return;
  gchar* text = jsc_value_to_string(value);
  take_report(*watch, text != nullptr ? text : "");
  g_free(text);
}

}  // namespace

void watch_page_icons(Shared& s, const std::string& label, WebKitWebView* view) {
  auto* watch = new IconWatch;
  watch->s = &s;
  watch->label = label;
  watch->view = view;
  watch->session = soup_session_new_with_options(
      "user-agent", webkit_settings_get_user_agent(webkit_web_view_get_settings(view)), "timeout",
      kFetchTimeoutSeconds, "idle-timeout", kFetchTimeoutSeconds, nullptr);
  g_object_set_data_full(G_OBJECT(view), kWatchKey, watch,
                         [](gpointer p) { delete static_cast<IconWatch*>(p); });

  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_in_world(scripts, kIconHandler,
                                                                       kIconWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kIconScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kIconWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(scripts, script);
  webkit_user_script_unref(script);
  g_signal_connect_data(
      scripts, (std::string{"script-message-received::"} + kIconHandler).c_str(),
      G_CALLBACK(on_report), new ReportChannel{&s, label, view},
      [](gpointer p, GClosure*) { delete static_cast<ReportChannel*>(p); }, GConnectFlags{});
}

}  // namespace pelt::platform::gtk
