#include "site/bar_notices.hpp"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "site/same_site.hpp"
#include "url/url.hpp"

namespace pelt::site {

std::string host_for_bar(std::string_view address) {
  auto parsed = url::parse_url(address);
  if (!parsed || !parsed->host || (parsed->scheme != "https" && parsed->scheme != "http"))
    return {};
  std::string host = *parsed->host;
  const bool own_port = !parsed->port || (parsed->scheme == "https" && *parsed->port == 443) ||
                        (parsed->scheme == "http" && *parsed->port == 80);
  if (!own_port)
    host += ":" + std::to_string(*parsed->port);
  return host;
}

std::optional<BarNotice> BarNoticePolicy::offer(BarNotice notice) {
  // A control the user may still want is not pushed away by mere news.
  if (shown_ && !shown_->action.empty() && notice.action.empty())
    return std::nullopt;
  if (notice.kind != BarNoticeKind::windows_dropped)
    dropped_ = 0;
  notice.id = next_id_++;
  shown_ = notice;
  return shown_;
}

std::optional<BarNotice> BarNoticePolicy::blocked_window(std::string_view origin) {
  BarNotice notice;
  notice.kind = BarNoticeKind::blocked_window;
  notice.text = "已拦截弹出窗口";
  notice.subject = host_for_bar(origin);
  notice.detail =
      "这个网站不能打开弹出窗口。选择“允许”后，它以后可以打开弹出窗口，这个窗口也会打开。";
  notice.action = std::string{kAllowPopups};
  notice.action_label = "允许";
  notice.origin = std::string{origin};
  return offer(std::move(notice));
}

std::optional<BarNotice> BarNoticePolicy::form_window(std::string_view address) {
  BarNotice notice;
  notice.kind = BarNoticeKind::form_window;
  notice.text = "已拦截要在新窗口中提交的表单";
  notice.subject = host_for_bar(address);
  notice.detail = "表单的数据没有发送：默认浏览器只能接收网址，不能接收表单数据。";
  return offer(std::move(notice));
}

std::optional<BarNotice> BarNoticePolicy::window_dropped(std::string_view page) {
  const bool counting = shown_ && shown_->kind == BarNoticeKind::windows_dropped;
  const std::size_t count = counting ? dropped_ + 1 : 1;
  BarNotice notice;
  notice.kind = BarNoticeKind::windows_dropped;
  notice.text = "已拦截 " + std::to_string(count) + " 个窗口";
  notice.subject = host_for_bar(page);
  notice.detail = "这个网站一次打开的窗口太多，多出的窗口没有交给默认浏览器。";
  auto shown = offer(std::move(notice));
  if (shown)
    dropped_ = count;
  return shown;
}

std::optional<BarNotice> BarNoticePolicy::site_link(std::string_view address, std::string_view page,
                                                    bool keep) {
  if (keep || !same_site(page, address))
    return std::nullopt;
  const auto site = page_site(address);
  const std::string key = site->scheme + "://" + site->domain;
  if (sites_told_.contains(key))
    return std::nullopt;
  BarNotice notice;
  notice.kind = BarNoticeKind::site_link;
  notice.text = "站内链接已在浏览器中打开";
  notice.subject = host_for_bar(address);
  notice.detail = "打开“站内链接在青舟中打开”后，这个网站自己的链接会留在青舟窗口里。";
  notice.action = std::string{kKeepSiteLinks};
  notice.action_label = "改为在青舟中打开";
  auto shown = offer(std::move(notice));
  // Told only once it was on show: a link pushed back by another notice
  // may come again.
  if (shown)
    sites_told_.insert(key);
  return shown;
}

bool BarNoticePolicy::gone(std::uint64_t id) {
  if (!shown_ || shown_->id != id)
    return false;
  shown_.reset();
  dropped_ = 0;
  return true;
}

std::optional<BarNotice> BarNoticePolicy::shown(std::uint64_t id) const {
  if (shown_ && shown_->id == id)
    return shown_;
  return std::nullopt;
}

void BarNotices::blocked_window(std::string_view origin,
                                std::function<void(bool allowed)> settled) {
  platform::require_ui_thread(platform_.loop);
  waiting_.emplace(std::string{origin}, std::move(settled));
  const auto before = policy_.shown();
  show(policy_.blocked_window(origin));
  // Nothing new on show (another control lasts): this window's chance
  // goes with its own time.
  if (policy_.shown() == before) {
    auto weak = weak_from_this();
    platform_.loop.post_after(kBarNoticeTime, [weak, origin = std::string{origin}] {
      auto self = weak.lock();
      if (self && !(self->policy_.shown() && self->policy_.shown()->origin == origin))
        self->settle(origin, false);
    });
  }
}

void BarNotices::form_window(std::string_view address) {
  platform::require_ui_thread(platform_.loop);
  show(policy_.form_window(address));
}

void BarNotices::window_dropped(std::string_view page) {
  platform::require_ui_thread(platform_.loop);
  show(policy_.window_dropped(page));
}

void BarNotices::site_link(std::string_view address, std::string_view page, bool keep) {
  platform::require_ui_thread(platform_.loop);
  show(policy_.site_link(address, page, keep));
}

void BarNotices::show(const std::optional<BarNotice>& notice) {
  if (!notice)
    return;
  tell_bar(notice);
  // The windows waiting on a notice that another took the place of hear no,
  // unless the newer one is about the same site's windows.
  std::vector<std::string> passed;
  for (const auto& [origin, settled] : waiting_) {
    (void)settled;
    if (!(notice->kind == BarNoticeKind::blocked_window && notice->origin == origin) &&
        (passed.empty() || passed.back() != origin))
      passed.push_back(origin);
  }
  for (const auto& origin : passed) settle(origin, false);
  auto weak = weak_from_this();
  platform_.loop.post_after(kBarNoticeTime, [weak, id = notice->id] {
    if (auto self = weak.lock())
      self->expire(id);
  });
}

void BarNotices::pressed(std::uint64_t id) {
  platform::require_ui_thread(platform_.loop);
  const auto notice = policy_.shown(id);
  if (!notice || !policy_.gone(id))
    return;
  tell_bar(std::nullopt);
  if (notice->action == kAllowPopups)
    settle(notice->origin, true);
}

void BarNotices::expire(std::uint64_t id) {
  platform::require_ui_thread(platform_.loop);
  const auto notice = policy_.shown(id);
  if (!notice || !policy_.gone(id))
    return;
  tell_bar(std::nullopt);
  if (notice->kind == BarNoticeKind::blocked_window)
    settle(notice->origin, false);
}

void BarNotices::settle(std::string_view origin, bool allowed) {
  auto [first, last] = waiting_.equal_range(origin);
  std::vector<std::function<void(bool)>> due;
  for (auto it = first; it != last; ++it) due.push_back(std::move(it->second));
  waiting_.erase(first, last);
  for (auto& settled : due) settled(allowed);
}

void BarNotices::tell_bar(const std::optional<BarNotice>& notice) {
  nlohmann::ordered_json value = nullptr;
  if (notice) {
    value = {{"id", notice->id},           {"text", notice->text},
             {"subject", notice->subject}, {"detail", notice->detail},
             {"action", notice->action},   {"label", notice->action_label}};
  }
  (void)shell::call_page(platform_, shell::kShellView,
                         {.function = "showBarNotice",
                          .args = nlohmann::ordered_json::array({value}),
                          .pending_variable = "pendingBarNotice"});
}

}  // namespace pelt::site
