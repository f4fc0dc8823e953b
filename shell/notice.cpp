/*
 * Puts a program page over a view's page and keeps it there until it is closed. Two maps keyed by
 * the view's label hold the state: handlers_ says who hears the buttons, shown_ what to draw
 * again. show fills both, then updates the notice's page or makes one; press leads from a page's
 * label back to its handler, and page_ended rebuilds a lost page from shown_.
 */
#include "shell/notice.hpp"

#include "base/origin.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/shell_window.hpp"

namespace pelt::shell {

std::string notice_label(std::string_view view) {
  return std::string{kNoticePrefix} + std::string{view};
}

// Members without a value are still written: an empty list of facts or buttons stays `[]`, and an
// absent countdown or theme is null. The countdown is a number of milliseconds, so five seconds is
// 5000.
nlohmann::ordered_json notice_json(const NoticePage& page) {
  nlohmann::ordered_json json;
  json["kind"] = page.kind;
  json["heading"] = page.heading;
  json["paragraphs"] = page.paragraphs;
  auto facts = nlohmann::ordered_json::array();
  for (const auto& fact : page.facts)
    facts.push_back({{"name", fact.name}, {"value", fact.value}, {"code", fact.code}});
  json["facts"] = std::move(facts);
  auto buttons = nlohmann::ordered_json::array();
  for (const auto& button : page.buttons) {
    buttons.push_back(
        {{"action", button.action}, {"label", button.label}, {"primary", button.primary}});
  }
  json["buttons"] = std::move(buttons);
  json["note"] = page.note;
  json["countdown"] = page.countdown ? nlohmann::ordered_json(page.countdown->count()) : nullptr;
  json["waiting"] = page.waiting;
  json["reload"] = page.reload_action;
  json["cancel"] = page.cancel_action;
  json["theme"] = page.theme ? nlohmann::ordered_json(*page.theme) : nullptr;
  return json;
}

Status Notices::show(platform::Platform& platform, std::string_view view, std::string_view window,
                     const NoticePage& page, NoticeHandler on_action) {
  platform::require_ui_thread(platform.loop);
  const std::string label = notice_label(view);
  const auto json = notice_json(page);
  handlers_.insert_or_assign(std::string{view}, std::move(on_action));
  shown_.insert_or_assign(std::string{view}, Shown{std::string{window}, json});
  // An existing page only gets the new content. If its script has not defined showNotice yet, the
  // content goes into the pending variable, in place of what make_page left there.
  if (platform.views.exists(label)) {
    return call_page(
        platform, label,
        {.function = "showNotice", .args = {json}, .pending_variable = kPendingNotice});
  }
  return make_page(platform, view, window, json);
}

Status Notices::make_page(platform::Platform& platform, std::string_view view,
                          std::string_view window, const nlohmann::ordered_json& json) {
  const std::string label = notice_label(view);
  platform::WebViewOptions notice;
  notice.label = label;
  notice.window = window;
  notice.address = base::app_url("index.html");
  // In the main window the layout places it over the site; a popup's
  // page area fills it whatever it is given.
  if (window == kMainWindow) {
    auto client = logical_client_size(platform, window);
    if (!client)
      return std::unexpected(client.error());
    // A client area of 800 by 600 gives 800 by 560, starting at 40; one only 30 high still gets a
    // height of 1. Full screen is not considered here but in layout_views below, which is given
    // full_screen_.
    notice.bounds = {0, kBarHeight, client->width, std::max(client->height - kBarHeight, 1.0)};
  }
  notice.scripts.push_back({page_variable_script(kPendingNotice, json)});
  notice.program_page = true;
  // The notices live as long as the run; the hook finds them through it.
  notice.hooks.process.terminated = [this, platform, view = std::string{view}](
                                        platform::ProcessEnd) { page_ended(platform, view); };
  if (auto created = platform.views.create(notice); !created)
    return created;
  if (window == kMainWindow) {
    if (auto laid_out = layout_views(platform, window, full_screen_); !laid_out)
      return laid_out;
  }
  return platform.views.focus(label);
}

// The posted call runs after this function has returned, so it carries its own copies of
// `platform` and `view`.
void Notices::page_ended(platform::Platform platform, const std::string& view) {
  // The engine may still be telling the process's other views; the dead
  // page is replaced on the next turn of the loop.
  (void)platform.loop.post([this, platform, view]() mutable {
    // Looked up only now, because the notice may have been closed since the call was posted; then
    // nothing is made again.
    const auto found = shown_.find(view);
    if (found == shown_.end())
      return;
    const Shown shown = found->second;
    const std::string label = notice_label(view);
    // The new page takes the same label, so the dead view has to give it up first.
    if (platform.views.exists(label))
      (void)platform.views.close(label);
    // One budget serves the notices of all views. Pages made again at minutes 0, 2 and 5 use it
    // up: a loss at minute 9 is refused, while at minute 10 the first no longer counts.
    if (budget_.take(platform.loop.now())) {
      (void)make_page(platform, view, shown.window, shown.json);
      return;
    }
    // A notice that cannot stay up leaves the view's own page, where the
    // browser's keys still work; the notice's owner still hears a press
    // of its keys there.
    shown_.erase(view);
    if (platform.views.exists(view))
      (void)platform.views.focus(view);
  });
}

// Both records go before the page does, so a rebuild already posted by page_ended finds no entry
// and cannot bring the notice back.
Status Notices::close(platform::Platform& platform, std::string_view view) {
  platform::require_ui_thread(platform.loop);
  const auto found = handlers_.find(view);
  if (found != handlers_.end())
    handlers_.erase(found);
  if (const auto page = shown_.find(view); page != shown_.end())
    shown_.erase(page);
  const std::string label = notice_label(view);
  if (!platform.views.exists(label))
    return {};
  if (auto closed = platform.views.close(label); !closed)
    return closed;
  // The view itself may be gone by now, and then there is nothing to give the keyboard to.
  if (!platform.views.exists(view))
    return {};
  return platform.views.focus(view);
}

// Asks handlers_, not shown_: a notice whose page was given up for lack of budget still counts as
// shown.
bool Notices::shown(std::string_view view) const {
  return handlers_.contains(view);
}

// "notice-site" leads to the handler of "site". The handler runs from a copy, since a call to show
// or close inside it would destroy the stored one while it runs. The action is passed on
// unchecked, so true means only that the notice is known.
bool Notices::press(std::string_view notice, std::string_view action) {
  if (!notice.starts_with(kNoticePrefix))
    return false;
  const auto found = handlers_.find(notice.substr(kNoticePrefix.size()));
  if (found == handlers_.end())
    return false;
  // The handler may show another notice, which replaces it.
  const NoticeHandler handler = found->second;
  if (handler)
    handler(action);
  return true;
}

// Drops the records alone and leaves web views and focus as they are, unlike close.
void Notices::forget(std::string_view view) {
  const auto found = handlers_.find(view);
  if (found != handlers_.end())
    handlers_.erase(found);
  if (const auto page = shown_.find(view); page != shown_.end())
    shown_.erase(page);
}

}  // namespace pelt::shell
