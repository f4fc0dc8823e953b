#include "permissions/notification_gate.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"

namespace pelt::permissions {

std::string cut_text(std::string_view text, std::size_t characters) {
  // The engine hands over valid UTF-8; this makes sure of it, without
  // copying a huge text first.
  static constexpr std::string_view kEllipsis = "…";
  if (characters == 0)
    return {};
  std::size_t offset = 0;
  std::size_t counted = 0;
  std::size_t keep = 0;  // bytes of the first `characters - 1` characters
  while (offset < text.size() && counted < characters) {
    const std::size_t length = base::utf8_sequence_length(text.substr(offset));
    offset += length == 0 ? 1 : length;
    ++counted;
    if (counted == characters - 1)
      keep = offset;
  }
  if (offset >= text.size())
    return base::to_valid_utf8(text);
  // More follows: the last character's place goes to the ellipsis.
  std::string cut = base::to_valid_utf8(text.substr(0, characters == 1 ? 0 : keep));
  cut += kEllipsis;
  return cut;
}

std::string held_back_text(std::size_t count) {
  return "另有 " + std::to_string(count) + " 条通知";
}

void NotificationGate::refill(Site& site, Clock::time_point now) const {
  if (now <= site.filled)
    return;
  const double gained = std::chrono::duration<double>(now - site.filled) /
                        std::chrono::duration<double>(limits_.refill);
  site.tokens = std::min(static_cast<double>(limits_.burst), site.tokens + gained);
  site.filled = now;
}

std::chrono::milliseconds NotificationGate::until_next(const Site& site) const {
  const double missing = std::max(0.0, 1.0 - site.tokens);
  const auto wait = std::chrono::milliseconds{
      static_cast<long long>(std::ceil(missing * static_cast<double>(limits_.refill.count())))};
  return std::max(wait, std::chrono::milliseconds{1});
}

NotificationText NotificationGate::cut(const NotificationText& text) const {
  return {cut_text(text.title, limits_.title_characters),
          cut_text(text.body, limits_.body_characters)};
}

NotificationGate::NotificationGate(const platform::Platform& platform, NotificationLimits limits,
                                   Now now)
    : loop_(platform.loop), views_(platform.views), limits_(limits), now_(std::move(now)) {}

std::optional<NotificationText> NotificationGate::admit(
    const platform::SiteNotification& notification) {
  platform::require_ui_thread(loop_);
  const auto now = now_();
  auto found = sites_.find(notification.origin);
  if (found == sites_.end()) {
    found = sites_.emplace(notification.origin, Site{}).first;
    found->second.tokens = static_cast<double>(limits_.burst);
    found->second.filled = now;
  }
  Site& site = found->second;
  refill(site, now);
  // While some are held back, later ones wait behind them, so that the
  // summary comes before anything newer.
  if (site.held == 0 && site.tokens >= 1.0) {
    site.tokens -= 1.0;
    return cut(notification.text);
  }
  const bool first_held = site.held == 0;
  ++site.held;
  site.last_held = cut(notification.text);
  site.view = notification.view;
  // The first one held back sets the one timer the site has.
  if (first_held)
    call_back(found->first, until_next(site));
  return std::nullopt;
}

void NotificationGate::call_back(const std::string& site, std::chrono::milliseconds after) {
  loop_.post_after(after, [this, alive = alive_, site] {
    if (*alive)
      due(site);
  });
}

void NotificationGate::due(const std::string& name) {
  auto found = sites_.find(name);
  if (found == sites_.end() || found->second.held == 0)
    return;
  Site& site = found->second;
  refill(site, now_());
  if (site.tokens < 1.0) {
    call_back(name, until_next(site));
    return;
  }
  site.tokens -= 1.0;
  NotificationText summary = std::move(site.last_held);
  // One held back is simply shown late; more become one that counts them.
  if (site.held > 1)
    summary.body = held_back_text(site.held);
  site.held = 0;
  site.last_held = {};
  // A view that has gone meanwhile takes its summary with it.
  (void)views_.show_notification(site.view, summary);
}

std::size_t NotificationGate::held_back(std::string_view site) const {
  auto found = sites_.find(site);
  return found == sites_.end() ? 0 : found->second.held;
}

}  // namespace pelt::permissions
