#include "desktop/unread_badge.hpp"

#include "platform/desktop_services.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/windows.hpp"
#include "shell/labels.hpp"

namespace pelt::desktop {
namespace {

// Whether the user can see the shell window now. When the desktop cannot
// say, the window counts as seen: a false call for attention is worse than
// a missed one.
bool window_in_front(platform::Platform& platform) {
  auto& windows = platform.windows;
  const auto visible = windows.is_visible(shell::kMainWindow);
  const auto minimised = windows.is_minimised(shell::kMainWindow);
  const auto handle = windows.native_handle(shell::kMainWindow);
  const auto active = windows.active_native_handle();
  if (!visible || !minimised || !handle || !active)
    return true;
  return *visible && !*minimised && *active == *handle;
}

bool shows_nothing(Count count) {
  return count.count == 0 && !count.flag;
}

// Whether `next` says more than `before`: a mark is more than nothing and
// less than any number.
bool rose(Count before, Count next) {
  if (next.count != before.count)
    return next.count > before.count;
  return next.count == 0 && next.flag && !before.flag;
}

}  // namespace

std::string badge_text(Count count) {
  if (count.count == 0)
    return count.flag ? std::string{kFlagBadge} : std::string{};
  if (count.count > 99 || (count.more && count.count >= 99))
    return "99+";
  return std::to_string(count.count) + (count.more ? "+" : "");
}

std::string tooltip_text(Count count, bool asleep) {
  std::string what;
  if (count.count > 0)
    what = std::to_string(count.count) + (count.more ? "+" : "") + " 条未读";
  else if (count.flag)
    what = "有新消息";
  if (asleep)
    what += what.empty() ? "休眠中" : " · 休眠中";
  return what.empty() ? shell::shell_title() : shell::shell_title() + " — " + what;
}

UnreadBadge::UnreadBadge(Clock clock) : clock_(std::move(clock)) {}

void UnreadBadge::show_count(platform::Platform& platform, Count count) {
  platform::require_ui_thread(platform.loop);
  title_ = count;
  want(platform, page_.value_or(title_));
}

void UnreadBadge::show_page_count(platform::Platform& platform, Count count) {
  platform::require_ui_thread(platform.loop);
  page_ = count;
  want(platform, count);
}

void UnreadBadge::page_gone(platform::Platform& platform) {
  platform::require_ui_thread(platform.loop);
  if (!page_)
    return;
  page_.reset();
  want(platform, title_);
}

void UnreadBadge::want(platform::Platform& platform, Count count) {
  if (count == wanted_)
    return;
  wanted_ = count;
  if (waiting_)
    return;  // the queued publish shows the latest count
  const auto now = clock_();
  if (!ever_shown_ || now - last_shown_ >= kBadgeInterval) {
    publish(platform);
    return;
  }
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(kBadgeInterval - (now - last_shown_));
  waiting_ = platform.loop.post_after(wait, [this, platform]() mutable {
    waiting_ = false;
    publish(platform);
  });
}

void UnreadBadge::window_back(platform::Platform& platform) {
  platform::require_ui_thread(platform.loop);
  if (!attention_)
    return;
  attention_ = false;
  (void)platform.windows.set_urgent(shell::kMainWindow, false);
  show_tray(platform);
}

void UnreadBadge::set_asleep(platform::Platform& platform, bool asleep) {
  platform::require_ui_thread(platform.loop);
  if (asleep_ == asleep)
    return;
  asleep_ = asleep;
  show_tray(platform);
}

void UnreadBadge::publish(platform::Platform& platform) {
  if (wanted_ == shown_)
    return;  // it went back to what is shown before the wait was over
  const bool more = rose(shown_, wanted_);
  shown_ = wanted_;
  last_shown_ = clock_();
  ever_shown_ = true;
  if (shows_nothing(shown_)) {
    if (attention_) {
      attention_ = false;
      (void)platform.windows.set_urgent(shell::kMainWindow, false);
    }
  } else if (more && !attention_ && !window_in_front(platform)) {
    attention_ = true;
    (void)platform.windows.set_urgent(shell::kMainWindow, true);
  }
  show_tray(platform);
  platform.desktop.set_launcher_count(shown_.count);
}

void UnreadBadge::show_tray(platform::Platform& platform) {
  (void)platform.tray.set_state({.tooltip = tooltip_text(shown_, asleep_),
                                 .badge = badge_text(shown_),
                                 .attention = attention_});
}

}  // namespace pelt::desktop
