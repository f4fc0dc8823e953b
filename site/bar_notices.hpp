#pragma once

// Short notices in the bar about what the program kept from the site: a
// window it blocked, a form it could not send, windows beyond the bound, a
// link of the site handed to the browser. Said in a few words beside the
// title, never in a dialog: the keyboard stays in the page. The policy
// (which notice shows, once per site, the count) is BarNoticePolicy; the
// shell page only draws what it is given (showBarNotice).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace pelt::site {

enum class BarNoticeKind {
  blocked_window,   // a window of a site refused popups that only the program could show
  form_window,      // a form to be sent in a new window: the browser can take no form data
  windows_dropped,  // more windows than the hand-off bound lets through
  site_link,        // a link of the site's own went to the browser
};

// What a notice's control does.
inline constexpr std::string_view kAllowPopups = "allow_popups";
inline constexpr std::string_view kKeepSiteLinks = "keep_site_links";

struct BarNotice {
  std::uint64_t id = 0;
  BarNoticeKind kind = BarNoticeKind::windows_dropped;
  std::string text;     // what happened
  std::string subject;  // what it is about: a host (the page's words: plain text)
  std::string detail;   // a sentence more, for the tooltip
  std::string action;   // kAllowPopups, kKeepSiteLinks or empty: no control
  std::string action_label;
  std::string origin;  // the site whose popups kAllowPopups allows
  friend bool operator==(const BarNotice&, const BarNotice&) = default;
};

// How long a notice stays; a count that grows starts it again.
inline constexpr std::chrono::milliseconds kBarNoticeTime{8000};

// Which notice the bar shows. A newer notice takes the place of the one on
// show, except that a notice with a control is not pushed away by one
// without, while it lasts; windows dropped while their notice shows add to
// its count. The link notice comes once per site in a run. Plain data: no
// clock, no toolkit.
class BarNoticePolicy {
 public:
  // A window the page at `origin` opened was blocked (its site is refused
  // popups); 允许 would allow them.
  std::optional<BarNotice> blocked_window(std::string_view origin);
  // A form of the page asked to be sent to `address` in a new window.
  std::optional<BarNotice> form_window(std::string_view address);
  // One more window of the page at `page` went nowhere (the hand-off bound).
  std::optional<BarNotice> window_dropped(std::string_view page);
  // The link to `address` in the page at `page` went to the browser while
  // the site's links do not stay in the window (`keep` false).
  std::optional<BarNotice> site_link(std::string_view address, std::string_view page, bool keep);

  // Notice `id` went (its time is up, or its control was pressed): true
  // when it was the one on show, which the bar then takes away.
  bool gone(std::uint64_t id);
  // The notice on show, if `id` is it.
  std::optional<BarNotice> shown(std::uint64_t id) const;
  const std::optional<BarNotice>& shown() const { return shown_; }

 private:
  std::optional<BarNotice> offer(BarNotice notice);

  std::optional<BarNotice> shown_;
  std::set<std::string, std::less<>> sites_told_;
  std::size_t dropped_ = 0;
  std::uint64_t next_id_ = 1;
};

// The host of `address` as a bar names it (with a port that is not the
// scheme's own), or "" for what has none.
std::string host_for_bar(std::string_view address);

// The notices of the run: the policy, the bar told, each notice's time.
// UI thread. A control's press is the app's (it allows popups, saves the
// settings); the follow-up of a notice (the blocked window opened) runs
// once the press is done.
class BarNotices : public std::enable_shared_from_this<BarNotices> {
 public:
  explicit BarNotices(platform::Platform& platform) : platform_(platform) {}

  void blocked_window(std::string_view origin, std::function<void(bool allowed)> settled);
  void form_window(std::string_view address);
  void window_dropped(std::string_view page);
  void site_link(std::string_view address, std::string_view page, bool keep);

  // The notice on show, when it is `id`.
  std::optional<BarNotice> shown(std::uint64_t id) const { return policy_.shown(id); }
  // Its control was pressed and did its part: the notice goes, and what
  // waited on it follows.
  void pressed(std::uint64_t id);
  // Notice `id` goes (its time is up): what waited on it hears no.
  void expire(std::uint64_t id);

 private:
  void show(const std::optional<BarNotice>& notice);
  void tell_bar(const std::optional<BarNotice>& notice);
  void settle(std::string_view origin, bool allowed);

  platform::Platform& platform_;
  BarNoticePolicy policy_;
  // What waits on a blocked-window notice: the windows, by their site.
  std::multimap<std::string, std::function<void(bool allowed)>, std::less<>> waiting_;
};

}  // namespace pelt::site
