#include "frame/site_dialogs.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/utf8.hpp"
#include "frame/dialogs.hpp"
#include "frame/overlay.hpp"
#include "platform/event_loop.hpp"
#include "platform/page_requests.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"
#include "shell/shell_window.hpp"

namespace pelt::frame {

using platform::ScriptDialogKind;

namespace {

constexpr std::string_view kEllipsis = "…";
constexpr std::string_view kNoHost = "此网页";

std::string_view kind_name(ScriptDialogKind kind) {
  switch (kind) {
    case ScriptDialogKind::confirm:
      return "confirm";
    case ScriptDialogKind::prompt:
      return "prompt";
    case ScriptDialogKind::alert:
      break;
  }
  return "alert";
}

void settle_cancelled(platform::ScriptDialogAnswer& answer) {
  if (answer)
    std::exchange(answer, nullptr)(false, {});
}

}  // namespace

std::string bounded_text(std::string_view text, std::size_t limit, bool ellipsis) {
  std::string valid = base::to_valid_utf8(text);
  std::size_t count = 0;
  std::size_t offset = 0;
  std::size_t keep = 0;  // where the text ends when the ellipsis takes the last place
  while (offset < valid.size()) {
    if (count == limit) {
      if (!ellipsis)
        return valid.substr(0, offset);
      if (limit == 0)
        return {};
      return valid.substr(0, keep) + std::string{kEllipsis};
    }
    if (count + 1 == limit)
      keep = offset;
    offset += std::max<std::size_t>(
        1, base::utf8_sequence_length(std::string_view{valid}.substr(offset)));
    ++count;
  }
  return valid;
}

std::string dialog_host(std::string_view origin) {
  const auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos)
    return std::string{kNoHost};
  std::string_view host = origin.substr(scheme_end + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos)
    host = host.substr(at + 1);
  if (host.empty())
    return std::string{kNoHost};
  return bounded_text(host, 255, true);
}

SiteDialogQueue::Page& SiteDialogQueue::page_of(const platform::ScriptDialog& dialog) {
  Page& page = pages_[dialog.view];
  // A new document starts afresh: the stop and the count were its
  // predecessor's.
  if (page.document != dialog.document)
    page = Page{dialog.document, 0, false};
  return page;
}

bool SiteDialogQueue::add(platform::ScriptDialog dialog, platform::ScriptDialogAnswer answer) {
  if (page_of(dialog).stopped) {
    settle_cancelled(answer);
    return false;
  }
  queue_.push_back(Entry{next_id_++, std::move(dialog), std::move(answer)});
  return true;
}

std::optional<SiteDialogView> SiteDialogQueue::take_next() {
  while (!on_screen_ && !queue_.empty()) {
    Entry& next = queue_.front();
    Page& page = page_of(next.dialog);
    // A page stopped while this one waited.
    if (page.stopped) {
      settle_cancelled(next.answer);
      queue_.pop_front();
      continue;
    }
    ++page.shown;
    on_screen_ = true;
    SiteDialogView view;
    view.id = next.id;
    view.kind = next.dialog.kind;
    view.host = dialog_host(next.dialog.origin);
    view.message = bounded_text(next.dialog.message, kMessageLimit, true);
    if (next.dialog.kind == ScriptDialogKind::prompt)
      view.default_text = bounded_text(next.dialog.default_text, kPromptTextLimit, false);
    view.offer_stop = page.shown >= 2;
    return view;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> SiteDialogQueue::shown() const {
  if (!on_screen_ || queue_.empty())
    return std::nullopt;
  return queue_.front().id;
}

bool SiteDialogQueue::answer(std::uint64_t id, bool confirmed, std::string text, bool stop_page) {
  if (shown() != id)
    return false;
  Entry entry = std::move(queue_.front());
  queue_.pop_front();
  on_screen_ = false;
  if (stop_page)
    page_of(entry.dialog).stopped = true;
  // The user's text is held to the same bound as the field.
  if (entry.dialog.kind == ScriptDialogKind::prompt)
    text = bounded_text(text, kPromptTextLimit, false);
  else
    text.clear();
  if (entry.answer)
    entry.answer(confirmed, std::move(text));
  return true;
}

void SiteDialogQueue::drop_shown() {
  if (!shown())
    return;
  settle_cancelled(queue_.front().answer);
  queue_.pop_front();
  on_screen_ = false;
}

void SiteDialogQueue::cancel_all() {
  // Answering may bring a new dialog in; it is taken as it comes.
  std::deque<Entry> gone = std::exchange(queue_, {});
  on_screen_ = false;
  for (Entry& entry : gone) settle_cancelled(entry.answer);
}

namespace {

using shell::kMainWindow;
using shell::kOverlayWindow;

// How long the overlay stays, dimmed and empty, after the last answer: a
// page that asks again at once gets its next dialog in the same overlay.
// Hidden and shown again, the overlay would take its picture of what is
// behind it before the site view has painted again, and show black there.
constexpr std::chrono::milliseconds kNextDialogGrace{250};

bool overlay_visible(platform::Platform& platform) {
  if (!platform.windows.exists(kOverlayWindow))
    return false;
  auto visible = platform.windows.is_visible(kOverlayWindow);
  return !visible || *visible;  // in doubt, a dialog is still there
}

// The user can see the window and no other dialog is up (or the one up is
// the site's own, answered and about to make room).
bool window_in_view(platform::Platform& platform, bool overlay_is_ours) {
  if (!shell::main_window_on_screen(platform))
    return false;
  return overlay_is_ours || !overlay_visible(platform);
}

nlohmann::ordered_json request_json(const SiteDialogView& view) {
  nlohmann::ordered_json request;
  request["id"] = view.id;
  request["kind"] = kind_name(view.kind);
  request["host"] = view.host;
  request["message"] = view.message;
  if (view.kind == ScriptDialogKind::prompt)
    request["text"] = view.default_text;
  request["offer_stop"] = view.offer_stop;
  return request;
}

void present_next(platform::Platform& platform, Dialogs& dialogs, bool overlay_is_ours) {
  auto& queue = dialogs.site_queue;
  while (!queue.shown() && queue.waiting() > 0) {
    if (!window_in_view(platform, overlay_is_ours))
      break;
    auto view = queue.take_next();
    if (!view)
      break;
    if (auto shown = show_overlay(
            platform, dialogs, {std::string{kSiteDialogKind}, std::nullopt, request_json(*view)});
        !shown) {
      std::fprintf(stderr, "Pelt: 无法显示网页对话框：%s\n", shown.error().c_str());
      queue.drop_shown();
      overlay_is_ours = false;
    }
  }
  // The answered dialog made room and nothing took its place.
  if (queue.shown()) {
    dialogs.lingering = 0;
    return;
  }
  if (!overlay_is_ours)
    return;
  const std::uint64_t wait = ++dialogs.waits;
  dialogs.lingering = wait;
  const bool posted = platform.loop.post_after(kNextDialogGrace, [&platform, &dialogs, wait] {
    if (dialogs.lingering != wait)
      return;
    dialogs.lingering = 0;
    (void)dismiss_overlay(platform, dialogs);
    // The keyboard goes back to the page the user answered.
    if (platform.views.exists(shell::kSiteView))
      (void)platform.views.focus(shell::kSiteView);
  });
  if (!posted)
    dialogs.lingering = 0;
}

}  // namespace

void ask_site_dialog(platform::Platform& platform, Dialogs& dialogs, platform::ScriptDialog dialog,
                     platform::ScriptDialogAnswer answer) {
  platform::require_ui_thread(platform.loop);
  if (dialogs.site_held) {
    settle_cancelled(answer);
    return;
  }
  if (dialogs.site_queue.add(std::move(dialog), std::move(answer)))
    present_next(platform, dialogs, dialogs.lingering != 0);
}

void answer_site_dialog(platform::Platform& platform, Dialogs& dialogs, std::uint64_t id,
                        bool confirmed, std::string text, bool stop_page) {
  platform::require_ui_thread(platform.loop);
  if (!dialogs.site_queue.answer(id, confirmed, std::move(text), stop_page))
    return;
  present_next(platform, dialogs, true);
}

void present_waiting_site_dialog(platform::Platform& platform, Dialogs& dialogs) {
  platform::require_ui_thread(platform.loop);
  auto& queue = dialogs.site_queue;
  // Ours went with the overlay (hidden with the window, replaced and
  // closed): it counts as 取消.
  if (queue.shown() && !overlay_visible(platform))
    queue.drop_shown();
  present_next(platform, dialogs, false);
}

bool site_dialog_shown(const Dialogs& dialogs) {
  return dialogs.site_queue.shown().has_value();
}

void drop_site_dialog(Dialogs& dialogs) {
  // Whatever replaces or closes the overlay, it is no longer ours to close.
  dialogs.lingering = 0;
  dialogs.site_queue.drop_shown();
}

void hold_site_dialogs(Dialogs& dialogs, bool held) {
  dialogs.site_held = held;
  if (held)
    dialogs.site_queue.cancel_all();
}

}  // namespace pelt::frame
