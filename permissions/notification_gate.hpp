#pragma once

// How many notifications a website gets onto the desktop, and how long they
// may be. A site may show a few at once and then one a second; what it
// sends faster than that is held back and counted, and once the site may
// show one again a single notification says how many more arrived. Held
// back notifications are not kept, only counted, so a flood costs nothing.
// Titles and bodies are cut to a length a notification can show.
//
// No clock of its own and no toolkit: the caller says what time it is.
// Lives on the UI thread.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_requests.hpp"

namespace pelt::permissions {

struct NotificationLimits {
  std::size_t burst = 3;                   // shown at once after a quiet spell
  std::chrono::milliseconds refill{1000};  // one more may be shown after each
  std::size_t title_characters = 100;
  std::size_t body_characters = 500;
};

// What a notification says, in UTF-8.
struct NotificationText {
  std::string title;
  std::string body;
};

// What becomes of one notification, or of the held back ones.
struct NotificationOutcome {
  // The text to show now; none: nothing is shown.
  std::optional<NotificationText> show;
  // Notifications are held back: call due() for the site after this long.
  std::optional<std::chrono::milliseconds> due_in;
};

// `text` as valid UTF-8 of at most `characters` characters; a cut text ends
// in "…" (counted among them).
std::string cut_text(std::string_view text, std::size_t characters);

class NotificationGate {
 public:
  using Clock = std::chrono::steady_clock;

  explicit NotificationGate(NotificationLimits limits = {}) : limits_(limits) {}

  // The site `site` (its origin) sends `text` at `now`.
  NotificationOutcome admit(std::string_view site, NotificationText text, Clock::time_point now);

  // The time due_in named has come: the summary of what `site` held back,
  // if it may show one now, else when to ask again.
  NotificationOutcome due(std::string_view site, Clock::time_point now);

  // Notifications of `site` held back and not yet summed up.
  std::size_t held_back(std::string_view site) const;

 private:
  struct Site {
    double tokens = 0;
    Clock::time_point filled;    // when `tokens` was last brought up to date
    std::size_t held = 0;        // held back since the last summary
    NotificationText last_held;  // the latest of them
  };

  void refill(Site& site, Clock::time_point now) const;
  std::chrono::milliseconds until_next(const Site& site) const;
  NotificationText cut(NotificationText text) const;

  NotificationLimits limits_;
  std::map<std::string, Site, std::less<>> sites_;
};

// What the summary says for `count` held back notifications.
std::string held_back_text(std::size_t count);

// The program's answers to PermissionEvents::site_notification and
// PermissionEvents::notification_due: `gate` decides, per origin, at `now`.
platform::NotificationPlan plan_notification(NotificationGate& gate,
                                             const platform::SiteNotification& notification,
                                             NotificationGate::Clock::time_point now);
platform::NotificationPlan plan_held_back(NotificationGate& gate, std::string_view origin,
                                          NotificationGate::Clock::time_point now);

}  // namespace pelt::permissions
