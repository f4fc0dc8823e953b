#include "platform/gtk/gtk_page_icons.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gtk/network_proxy.hpp"
#include "platform/gtk/page_icon_decoding.hpp"
#include "platform/gtk/page_icon_report.hpp"

namespace pelt::platform::gtk {
namespace {

constexpr const char* kIconWorld = "pelt-icons";
constexpr const char* kIconHandler = "peltIcons";
constexpr const char* kWatchKey = "pelt-icon-watch";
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
  GCancellable* fetching = nullptr;  // the fetch the host asked for last, while it runs
  unsigned proxy_generation = 0;     // of the proxy the session goes through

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

// One fetch, from the request to the decoded picture. The watch is only
// reached while the fetch is not cancelled: a watch that goes cancels it.
struct IconFetch {
  IconFetch(IconWatch* watch, GCancellable* cancellable, std::string address, IconLimits limits,
            IconHandler done)
      : watch(watch),
        cancellable(cancellable),
        address(std::move(address)),
        limits(std::move(limits)),
        done(std::move(done)) {}
  IconFetch(const IconFetch&) = delete;
  IconFetch& operator=(const IconFetch&) = delete;

  IconWatch* watch;
  GCancellable* cancellable;
  std::string address;
  IconLimits limits;
  IconHandler done;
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

void finish(std::unique_ptr<IconFetch> fetch, Result<std::vector<Image>> icon) {
  if (fetch->cancelled())
    return;
  g_clear_object(&fetch->watch->fetching);
  if (!icon) {
    g_debug("the page's icon %s is not used: %s", fetch->address.substr(0, 200).c_str(),
            icon.error().c_str());
  }
  IconHandler done = std::move(fetch->done);
  fetch.reset();
  if (done)
    done(std::move(icon));
}

// A fetch that ends before it has started still answers later, as every
// fetch does, never inside fetch_icon.
void finish_later(std::unique_ptr<IconFetch> fetch, std::string error) {
  Shared& s = *fetch->watch->s;
  auto held = std::make_shared<std::unique_ptr<IconFetch>>(std::move(fetch));
  s.ui.post([held, error = std::move(error)] { finish(std::move(*held), fail(error)); });
}

void on_decoded(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<IconFetch> fetch{static_cast<IconFetch*>(data)};
  auto* icon =
      static_cast<Result<std::vector<Image>>*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  if (icon == nullptr) {
    finish(std::move(fetch), fail("the icon was not decoded"));
    return;
  }
  finish(std::move(fetch), std::move(*icon));
  delete icon;
}

// Runs on the icon decoding thread. A fetch cancelled while it waited
// there is not decoded at all.
void decode_on_icon_thread(gpointer data, gpointer) {
  GTask* task = G_TASK(data);
  if (!g_task_return_error_if_cancelled(task)) {
    const auto& fetch = *static_cast<const IconFetch*>(g_task_get_task_data(task));
    g_task_return_pointer(
        task, new Result<std::vector<Image>>(decode_page_icon(fetch.bytes, fetch.limits)),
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
  // The answer comes back to the UI thread (on_decoded); the bytes and the
  // limits stay with the fetch, which outlives the task.
  GTask* task = g_task_new(nullptr, owned->cancellable, on_decoded, owned);
  g_task_set_task_data(task, owned, nullptr);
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
  if (fetch->bytes.size() + size > fetch->limits.largest_file) {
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
  if (length > static_cast<goffset>(fetch->limits.largest_file)) {
    finish(std::move(fetch), fail("the icon file is too large"));
    return;
  }
  read_more(std::move(fetch));
}

// The address's scheme in lower case; empty when it has none.
std::string scheme_of(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos)
    return {};
  std::string scheme{address.substr(0, colon)};
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) {
    return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c)));
  });
  return scheme;
}

void start_fetch(IconWatch& watch, std::string_view address, const IconLimits& limits,
                 IconHandler done) {
  watch.fetching = g_cancellable_new();
  auto fetch = std::make_unique<IconFetch>(&watch, G_CANCELLABLE(g_object_ref(watch.fetching)),
                                           std::string{address}, limits, std::move(done));
  const std::string scheme = scheme_of(address);
  if (std::ranges::find(limits.schemes, scheme) == limits.schemes.end()) {
    finish_later(std::move(fetch), "icons are not fetched from this kind of address");
    return;
  }
  if (scheme == "data") {
    GBytes* decoded = soup_uri_decode_data_uri(fetch->address.c_str(), nullptr);
    if (decoded == nullptr) {
      finish_later(std::move(fetch), "the icon's data address is broken");
      return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(decoded, &size));
    fetch->bytes.assign(bytes, bytes + size);
    g_bytes_unref(decoded);
    decode(std::move(fetch));
    return;
  }
  if (scheme != "http" && scheme != "https") {
    finish_later(std::move(fetch), "icons cannot be fetched from " + scheme + " addresses");
    return;
  }
  fetch->message = soup_message_new("GET", fetch->address.c_str());
  if (fetch->message == nullptr) {
    finish_later(std::move(fetch), "the icon's address is not valid");
    return;
  }
  soup_message_headers_replace(soup_message_get_request_headers(fetch->message), "Accept",
                               "image/*,*/*;q=0.8");
  const auto timeout = static_cast<guint>(limits.timeout.count());
  if (watch.proxy_generation != watch.s->proxy_generation) {
    apply_network_proxy(watch.session, watch.s->proxy);
    watch.proxy_generation = watch.s->proxy_generation;
  }
  if (soup_session_get_timeout(watch.session) != timeout) {
    soup_session_set_timeout(watch.session, timeout);
    soup_session_set_idle_timeout(watch.session, timeout);
  }
  IconFetch* owned = fetch.release();
  soup_session_send_async(watch.session, owned->message, G_PRIORITY_LOW, owned->cancellable,
                          on_sent, owned);
}

IconWatch* watch_of(WebKitWebView* view) {
  return static_cast<IconWatch*>(g_object_get_data(G_OBJECT(view), kWatchKey));
}

// The handler belongs to the view's script store, which a popup window of
// the page may keep after the view is gone: the view is looked up anew.
struct ReportChannel {
  Shared* s;
  std::string label;
  WebKitWebView* view;
};

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  const auto& channel = *static_cast<ReportChannel*>(data);
  ViewEntry* entry = channel.s->view(channel.label);
  if (entry == nullptr || entry->view != channel.view || !entry->hooks.metadata.icon_links)
    return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value))
    return;
  gchar* text = jsc_value_to_string(value);
  // Only the icon world's script posts here; a report it would not send
  // is dropped.
  auto links = read_icon_report(text != nullptr ? text : "");
  g_free(text);
  if (!links)
    return;
  auto hook = entry->hooks.metadata.icon_links;
  hook(*links);
}

}  // namespace

void watch_page_icons(Shared& s, const std::string& label, WebKitWebView* view) {
  auto* watch = new IconWatch;
  watch->s = &s;
  watch->label = label;
  watch->view = view;
  watch->session = soup_session_new_with_options(
      "user-agent", webkit_settings_get_user_agent(webkit_web_view_get_settings(view)), nullptr);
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

Status fetch_page_icon(ViewEntry& entry, std::string_view address, const IconLimits& limits,
                       IconHandler done) {
  IconWatch* watch = watch_of(entry.view);
  if (watch == nullptr)
    return fail("the view `" + entry.label + "` does not follow its page's icons");
  watch->stop_fetching();
  start_fetch(*watch, address, limits, std::move(done));
  return {};
}

void stop_page_icon_fetch(ViewEntry& entry) {
  if (IconWatch* watch = watch_of(entry.view))
    watch->stop_fetching();
}

}  // namespace pelt::platform::gtk
