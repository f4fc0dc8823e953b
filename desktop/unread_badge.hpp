#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelt::desktop {

// What pointing at the tray icon shows while the site has nothing unread.
inline constexpr std::string_view kTooltip = "Pelt · 青舟";

// The tray and the launcher change at most once per this long, however
// fast the site's title does.
inline constexpr std::chrono::milliseconds kBadgeInterval{250};

// A site's unread count: 0 for none; `more` for "at least `count`". A page
// that sets its badge without a number asks for a mark alone: `flag` with
// count 0.
struct Count {
  std::uint32_t count = 0;
  bool more = false;
  bool flag = false;
  bool operator==(const Count&) const = default;
};

// What the tray draws for a mark without a number.
inline constexpr std::string_view kFlagBadge = "•";

// The few characters drawn on the tray icon: "3", "9+", "99+", kFlagBadge;
// empty for no count.
std::string badge_text(Count count);

// The tray icon's tooltip: "Pelt · 青舟 — 3 条未读", "Pelt · 青舟 — 有新消息"
// for a mark, or kTooltip alone; a further app's name stands in for Pelt's
// ("邮件 · 青舟 — 3 条未读"); while the site sleeps "· 休眠中" follows
// ("Pelt · 青舟 — 休眠中" with nothing unread).
std::string tooltip_text(Count count, bool asleep = false);

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// Shows the site's unread count on the tray icon (badge and tooltip) and on
// the program's launcher, following the count at a bounded rate: the first
// change shows at once, later ones at most once per kBadgeInterval, and the
// last one always shows. A count that rises while the shell window is not
// in front of the user (hidden, minimised or behind another window) marks
// the window urgent and the tray icon as wanting attention, until the user
// brings the window back or the count drops to none. The program has one,
// in the app's state; the site's metadata feeds it. Everything runs on the
// UI thread.
//
// A page of the site can set the badge itself (navigator.setAppBadge): what
// it set wins over the title's count, even when it cleared it, until the
// page's document goes; the title's count shows again then.
class UnreadBadge {
 public:
  explicit UnreadBadge(Clock clock = &std::chrono::steady_clock::now);

  // The site's title now says `count`.
  void show_count(platform::Platform& platform, Count count);
  // The site's page set its own badge to `count`.
  void show_page_count(platform::Platform& platform, Count count);
  // The document that set its own badge has gone (another page loaded).
  void page_gone(platform::Platform& platform);
  // The shell window has come to the front.
  void window_back(platform::Platform& platform);
  // The site's page went to sleep (true) or woke (false): the count stays
  // as last shown, and the tooltip says so.
  void set_asleep(platform::Platform& platform, bool asleep);
  bool asleep() const { return asleep_; }

 private:
  void want(platform::Platform& platform, Count count);
  void publish(platform::Platform& platform);
  void show_tray(platform::Platform& platform);

  Clock clock_;
  Count title_;
  std::optional<Count> page_;
  Count wanted_;
  Count shown_;
  std::chrono::steady_clock::time_point last_shown_{};
  bool ever_shown_ = false;
  bool waiting_ = false;  // a delayed publish is queued
  bool attention_ = false;
  bool asleep_ = false;
};

}  // namespace pelt::desktop
