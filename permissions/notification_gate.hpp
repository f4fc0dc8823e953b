#pragma once

// How many notifications a website gets onto the desktop, and how long they
// may be. A site may show a few at once and then one a second; what it
// sends faster than that is held back and counted, and once the site may
// show one again a single notification says how many more arrived. Held
// back notifications are not kept, only counted, so a flood costs nothing.
// Titles and bodies are cut to a length a notification can show.
//
// The gate keeps its own clock, and its timers run on the event loop
// (EventLoop::post_after): once held back notifications are due, their
// summary goes to the desktop in the name of the view whose page sent the
// latest of them (WebViews::show_notification). Lives on the UI thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_requests.hpp"
#include "platform/platform.hpp"

namespace pelt::permissions {

struct NotificationLimits {
  std::size_t burst = 3;                   // shown at once after a quiet spell
  std::chrono::milliseconds refill{1000};  // one more may be shown after each
  std::size_t title_characters = 100;
  std::size_t body_characters = 500;
};

using platform::NotificationText;

// `text` as valid UTF-8 of at most `characters` characters; a cut text ends
// in "…" (counted among them).
std::string cut_text(std::string_view text, std::size_t characters);

class NotificationGate {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  explicit NotificationGate(const platform::Platform& platform, NotificationLimits limits = {},
                            Now now = &Clock::now);
  ~NotificationGate() { *alive_ = false; }
  NotificationGate(const NotificationGate&) = delete;
  NotificationGate& operator=(const NotificationGate&) = delete;

  // A website's page sends `notification` (PageRequestHooks::notification):
  // the text to show now, cut, or none when it is held back.
  std::optional<NotificationText> admit(const platform::SiteNotification& notification);

  // Notifications of `site` (its origin) held back and not yet summed up.
  std::size_t held_back(std::string_view site) const;

 private:
  struct Site {
    double tokens = 0;
    Clock::time_point filled;    // when `tokens` was last brought up to date
    std::size_t held = 0;        // held back since the last summary
    NotificationText last_held;  // the latest of them
    std::string view;            // whose page sent it
  };

  void refill(Site& site, Clock::time_point now) const;
  std::chrono::milliseconds until_next(const Site& site) const;
  NotificationText cut(const NotificationText& text) const;
  void call_back(const std::string& site, std::chrono::milliseconds after);
  // The time call_back() named has come: the summary of what `site` held
  // back, if it may show one now, else another wait.
  void due(const std::string& site);

  platform::EventLoop& loop_;
  platform::WebViews& views_;
  NotificationLimits limits_;
  Now now_;
  std::map<std::string, Site, std::less<>> sites_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What the summary says for `count` held back notifications.
std::string held_back_text(std::size_t count);

}  // namespace pelt::permissions
