#include "site/sleep.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"

namespace pelt::site {

using shell::kSiteView;

namespace {
// Far beyond any page's length is the page's end.
constexpr double kFarthest = 1e9;
}  // namespace

SleepSettings sleep_settings(const settings::Config& config) {
  SleepSettings settings;
  settings.after = std::chrono::minutes{config.sleep_when_hidden};
  settings.memory_limit = std::uint64_t{config.memory_limit_mb} * 1024 * 1024;
  return settings;
}

std::string scroll_back_script(double x, double y) {
  const auto whole = [](double value) {
    return std::isfinite(value) && value > 0
               ? std::to_string(std::llround(std::min(value, kFarthest)))
               : std::string{"0"};
  };
  return "(() => { const back = () => window.scrollTo(" + whole(x) + ", " + whole(y) +
         "); if (document.readyState === 'complete') back(); "
         "else window.addEventListener('load', back, { once: true }); })();";
}

void SiteSleep::configure(const SleepSettings& settings) {
  platform::require_ui_thread(platform_.loop);
  settings_ = settings;
  if (hidden_) {
    ++turn_;
    arm();
  }
}

void SiteSleep::window_hidden() {
  platform::require_ui_thread(platform_.loop);
  hidden_ = true;
  ++turn_;
  arm();
}

void SiteSleep::window_shown() {
  platform::require_ui_thread(platform_.loop);
  hidden_ = false;
  ++turn_;
  switch (state_) {
    case State::awake:
      return;
    case State::going:
      // Shown while the page was being put down: it stays as it is, and
      // its picture, if it is up already, goes.
      state_ = State::awake;
      (void)platform_.views.reveal(kSiteView);
      return;
    case State::asleep:
      state_ = State::awake;
      badge_.set_asleep(platform_, false);
      load_again();
      tell(false);
      return;
  }
}

void SiteSleep::site_closed() {
  platform::require_ui_thread(platform_.loop);
  ++turn_;
  if (std::exchange(state_, State::awake) == State::asleep)
    tell(false);
  place_.reset();
  committed_.clear();
  scroll_back_ = false;
  badge_.set_asleep(platform_, false);
}

void SiteSleep::add_hooks(platform::WebViewHooks& hooks) {
  hooks.navigation.committed =
      [self = shared_from_this(),
       next = std::move(hooks.navigation.committed)](const std::string& address) {
        self->committed(address);
        if (next)
          next(address);
      };
}

void SiteSleep::committed(const std::string& address) {
  platform::require_ui_thread(platform_.loop);
  committed_ = address;
  // A page that loads while asleep (the user saved another address) is awake.
  if (state_ == State::asleep) {
    state_ = State::awake;
    badge_.set_asleep(platform_, false);
    tell(false);
  }
  if (std::exchange(scroll_back_, false) && place_)
    (void)platform_.views.eval(kSiteView, scroll_back_script(place_->scroll_x, place_->scroll_y));
}

void SiteSleep::arm() {
  arm_sleep();
  if (settings_.memory_limit > 0 && state_ != State::asleep) {
    (void)platform_.loop.post_after(
        settings_.memory_every,
        [self = shared_from_this(), turn = turn_] { self->memory_due(turn); });
  }
}

void SiteSleep::arm_sleep() {
  if (settings_.after.count() > 0 && state_ == State::awake) {
    (void)platform_.loop.post_after(
        settings_.after, [self = shared_from_this(), turn = turn_] { self->sleep_due(turn); });
  }
}

void SiteSleep::sleep_due(std::uint64_t turn) {
  if (turn != turn_ || !hidden_ || state_ != State::awake || !platform_.views.exists(kSiteView))
    return;
  put_down(Purpose::sleep);
}

void SiteSleep::memory_due(std::uint64_t turn) {
  if (turn != turn_ || !hidden_ || state_ == State::asleep)
    return;
  (void)platform_.loop.post_after(settings_.memory_every,
                                  [self = shared_from_this(), turn] { self->memory_due(turn); });
  if (state_ != State::awake || !platform_.views.exists(kSiteView))
    return;
  const auto used = platform_.views.memory_use(kSiteView);
  if (!used || *used <= settings_.memory_limit)
    return;
  if (quiet_reloads_.left(platform_.loop.now()) == 0)
    return;
  put_down(Purpose::reload);
}

bool SiteSleep::current(std::uint64_t turn, std::uint64_t attempt) const {
  return turn == turn_ && attempt == attempt_ && state_ == State::going;
}

// Putting the page down goes in steps, each waiting for the page or the
// engine: would it ask its leave question, where is it, its picture. The
// window shown (or hidden again) in between makes every later step stale.
void SiteSleep::put_down(Purpose purpose) {
  state_ = State::going;
  const std::uint64_t turn = turn_;
  const std::uint64_t attempt = ++attempt_;
  auto asked_hook = [weak = weak_from_this(), turn, attempt, purpose](bool asks) {
    if (auto self = weak.lock())
      self->asked(turn, attempt, purpose, asks);
  };
  // A check that cannot be made (a leave question under way) counts as
  // work the page would keep.
  if (auto checking =
          platform_.views.would_ask_to_leave(kSiteView, kLeaveCheckPatience, asked_hook);
      !checking) {
    asked(turn, attempt, purpose, true);
  }
}

void SiteSleep::asked(std::uint64_t turn, std::uint64_t attempt, Purpose purpose, bool asks) {
  if (!current(turn, attempt))
    return;
  if (asks) {
    // Unsaved work keeps the page awake; it is asked again a while later
    // (the memory's checks go on by themselves).
    state_ = State::awake;
    if (purpose == Purpose::sleep)
      arm_sleep();
    return;
  }
  // The page says where it is once; one that does not answer in time goes
  // down at its last committed address.
  auto once = std::make_shared<bool>(false);
  auto place_hook = [weak = weak_from_this(), turn, attempt, purpose,
                     once](std::optional<platform::PagePlace> place) {
    if (std::exchange(*once, true))
      return;
    if (auto self = weak.lock())
      self->placed(turn, attempt, purpose, std::move(place));
  };
  (void)platform_.loop.post_after(kSleepPatience, [place_hook] { place_hook(std::nullopt); });
  if (auto reading = platform_.views.read_place(kSiteView, place_hook); !reading)
    place_hook(std::nullopt);
}

void SiteSleep::placed(std::uint64_t turn, std::uint64_t attempt, Purpose purpose,
                       std::optional<platform::PagePlace> place) {
  if (!current(turn, attempt))
    return;
  if (!place || place->address.empty())
    place = platform::PagePlace{committed_, 0, 0};
  place_ = std::move(place);
  // An engine that gives no picture in time leaves the page without one.
  auto once = std::make_shared<bool>(false);
  auto frame_hook = [weak = weak_from_this(), turn, attempt, purpose, once](bool kept) {
    auto self = weak.lock();
    if (!self)
      return;
    if (!std::exchange(*once, true)) {
      self->pictured(turn, attempt, purpose, kept);
      return;
    }
    // Too late: over a page that is awake it would hide the page.
    if (kept && self->state_ == State::awake)
      (void)self->platform_.views.reveal(kSiteView);
  };
  (void)platform_.loop.post_after(kSleepPatience, [frame_hook] { frame_hook(false); });
  if (auto keeping = platform_.views.keep_last_frame(kSiteView, kLastFrameAtMost, frame_hook);
      !keeping) {
    pictured(turn, attempt, purpose, false);
  }
}

void SiteSleep::pictured(std::uint64_t turn, std::uint64_t attempt, Purpose purpose, bool kept) {
  if (!current(turn, attempt)) {
    // A picture that came up after the window was back would hide the page.
    if (kept && state_ == State::awake)
      (void)platform_.views.reveal(kSiteView);
    return;
  }
  const auto stay_awake = [&] {
    state_ = State::awake;
    if (kept)
      (void)platform_.views.reveal(kSiteView);
  };
  // Nowhere to come back to: the page stays.
  if (place_->address.empty()) {
    stay_awake();
    return;
  }
  if (auto ended = platform_.views.end_process(kSiteView); !ended) {
    stay_awake();
    std::fprintf(stderr, "Pelt: 无法让网页休眠：%s\n", ended.error().c_str());
    return;
  }
  if (purpose == Purpose::reload) {
    (void)quiet_reloads_.take(platform_.loop.now());
    state_ = State::awake;
    load_again();
    return;
  }
  state_ = State::asleep;
  badge_.set_asleep(platform_, true);
  tell(true);
}

void SiteSleep::tell(bool asleep) {
  if (asleep_changed)
    asleep_changed(asleep);
}

void SiteSleep::load_again() {
  if (!place_)
    return;
  scroll_back_ = place_->scroll_x > 0 || place_->scroll_y > 0;
  if (auto loading = platform_.views.navigate(kSiteView, place_->address); !loading)
    std::fprintf(stderr, "Pelt: 无法重新加载网页：%s\n", loading.error().c_str());
}

}  // namespace pelt::site
