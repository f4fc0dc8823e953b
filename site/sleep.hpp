#pragma once

// The site's page asleep while the window waits in the tray. After the
// window has been hidden (not minimised, not behind others) for the time
// the user chose, the page's web process is ended, and what is needed to
// come back is kept: where the page was (its address and scroll position),
// its last picture in its place, and the tray's count and icon as last
// shown. Showing the window loads the page again there, under its picture
// until the new page has painted. A page that would ask its leave question
// (unsaved work) is left awake. While hidden, a page whose process grows
// past the user's memory ceiling is put down and loaded again the same way,
// quietly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/unread_badge.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "settings/config.hpp"
#include "shell/reload_budget.hpp"

namespace pelt::site {

// How often the page's memory is read while the window is hidden.
inline constexpr std::chrono::milliseconds kMemoryCheckEvery = std::chrono::minutes{1};
// A page over the ceiling is reloaded at most this often.
inline constexpr std::size_t kQuietReloads = 1;
inline constexpr std::chrono::milliseconds kQuietReloadSpan = std::chrono::hours{1};
// How long the page may take to run its leave handlers (one that takes
// longer stays awake: it may be busy with the user's work), and to say
// where it is and the engine to give its picture (it goes to sleep without
// them then). Nobody waits for either: the window is in the tray.
inline constexpr std::chrono::milliseconds kLeaveCheckPatience = std::chrono::seconds{10};
inline constexpr std::chrono::milliseconds kSleepPatience = std::chrono::seconds{5};
// The page's picture goes at the latest this long after its new load began.
inline constexpr std::chrono::milliseconds kLastFrameAtMost = std::chrono::seconds{8};

struct SleepSettings {
  // How long the window stays hidden before the page sleeps; 0 for never.
  std::chrono::milliseconds after{0};
  // A page whose process takes more bytes than this is reloaded while the
  // window is hidden; 0 for no ceiling.
  std::uint64_t memory_limit = 0;
  // How often that is looked at.
  std::chrono::milliseconds memory_every = kMemoryCheckEvery;
};

// The user's settings as the sleep takes them: minutes and MiB.
SleepSettings sleep_settings(const settings::Config& config);

// The script that puts a page loaded again back where it was scrolled: at
// once when it has loaded, else when it has.
std::string scroll_back_script(double x, double y);

// The site's sleep. One for the run, shared by the site views it makes (one
// at a time), held in a shared_ptr, which the view's hooks keep. UI thread
// only.
class SiteSleep : public std::enable_shared_from_this<SiteSleep> {
 public:
  SiteSleep(platform::Platform platform, desktop::UnreadBadge& badge)
      : platform_(platform), badge_(badge) {}

  // From now on; a window hidden already counts its time again.
  void configure(const SleepSettings& settings);
  // The main window went to the tray, or came back from it.
  void window_hidden();
  void window_shown();
  // Gives the site view's hooks their part: the committed hook, chained
  // before the one already in `hooks`.
  void add_hooks(platform::WebViewHooks& hooks);
  // The site view has gone (the user cleared the address).
  void site_closed();

  bool asleep() const { return state_ == State::asleep; }

  // Told when the page goes to sleep (true) and wakes (false), after the
  // site's own steps: the bar's page sleeps with it. Unset: nobody is told.
  std::function<void(bool asleep)> asleep_changed;

 private:
  enum class State {
    awake,
    going,   // asking the page, taking its picture: any change of the window stops it
    asleep,  // its process ended; the next show loads it again
  };
  enum class Purpose { sleep, reload };

  // Starts the waits of a window hidden now: the sleep's, the memory's.
  void arm();
  void arm_sleep();
  void sleep_due(std::uint64_t turn);
  void memory_due(std::uint64_t turn);
  void put_down(Purpose purpose);
  bool current(std::uint64_t turn, std::uint64_t attempt) const;
  void asked(std::uint64_t turn, std::uint64_t attempt, Purpose purpose, bool asks);
  void placed(std::uint64_t turn, std::uint64_t attempt, Purpose purpose,
              std::optional<platform::PagePlace> place);
  void pictured(std::uint64_t turn, std::uint64_t attempt, Purpose purpose, bool kept);
  void load_again();
  void tell(bool asleep);
  void committed(const std::string& address);

  platform::Platform platform_;
  desktop::UnreadBadge& badge_;
  SleepSettings settings_;
  State state_ = State::awake;
  bool hidden_ = false;
  // Counts the window's hides and shows (and the site's changes): a timer or
  // an answer from before the latest is stale.
  std::uint64_t turn_ = 0;
  // Counts the attempts at putting the page down.
  std::uint64_t attempt_ = 0;
  // The page's last committed address, and where it was when put down.
  std::string committed_;
  std::optional<platform::PagePlace> place_;
  // The page loaded again is to be scrolled back once it commits.
  bool scroll_back_ = false;
  shell::ReloadBudget quiet_reloads_{kQuietReloads, kQuietReloadSpan};
};

}  // namespace pelt::site
