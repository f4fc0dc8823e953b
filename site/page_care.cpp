#include "site/page_care.hpp"

#include <cstdio>

#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/shell_window.hpp"
#include "site/browser_keys.hpp"
#include "site/metadata.hpp"
#include "url/url.hpp"

namespace pelt::site {

using shell::kMainWindow;
using shell::kSiteView;

namespace {

constexpr std::string_view kNoHost = "此网站";
// The notice's buttons.
constexpr std::string_view kReload = "reload";
constexpr std::string_view kWait = "wait";

// The theme the site's page last gave itself ("dark", "light"), as the bar
// has it; empty when it gave none.
std::string site_theme(platform::Platform& platform, SnapshotSlot& slot) {
  const auto snapshot = nlohmann::json::parse(site_metadata(platform, slot), nullptr, false);
  if (!snapshot.is_object())
    return {};
  const auto theme = snapshot.find("theme");
  return theme != snapshot.end() && theme->is_string() ? theme->get<std::string>() : "";
}

bool is_reload_key(const platform::KeyPress& key) {
  // The key table knows the keys as the page lets them pass.
  const BrowserAction action =
      browser_action({key.key, key.modifiers, platform::KeyStage::page_declined});
  return action == BrowserAction::reload || action == BrowserAction::reload_bypassing_cache;
}

}  // namespace

AfterCrash after_crash(const CrashScene& scene, shell::ReloadBudget& budget,
                       std::chrono::steady_clock::time_point now) {
  if (scene.window_on_screen && !scene.notifications)
    return AfterCrash::notice;
  return budget.take(now) ? AfterCrash::reload : AfterCrash::notice;
}

std::optional<NoticeChoice> notice_choice(std::string_view name) {
  if (name == kReload)
    return NoticeChoice::reload;
  if (name == kWait)
    return NoticeChoice::wait;
  return std::nullopt;
}

std::string notice_host(std::string_view address) {
  const auto parsed = url::parse_url(address);
  if (!parsed || !parsed->host || parsed->host->empty())
    return std::string{kNoHost};
  std::string host = *parsed->host;
  if (parsed->port)
    host += ":" + std::to_string(*parsed->port);
  return host;
}

shell::NoticePage notice_page(NoticeKind kind, std::string_view host) {
  const std::string name{host};
  shell::NoticePage page;
  page.reload_action = kReload;
  if (kind == NoticeKind::crashed) {
    page.kind = "crashed";
    page.heading = "网页已停止运行";
    page.paragraphs = {name + " 的网页意外停止运行。", "重新加载即可继续使用，也可以按 F5。"};
    page.buttons = {{std::string{kReload}, "重新加载", true}};
    return page;
  }
  page.kind = "hung";
  page.heading = "网页无响应";
  page.paragraphs = {name + " 的网页长时间没有响应。",
                     "可以等待它恢复，或者重新加载（未保存的内容可能会丢失）。"};
  // Waiting loses nothing: it has the keyboard, and Escape.
  page.buttons = {{std::string{kWait}, "等待", true}, {std::string{kReload}, "重新加载", false}};
  page.cancel_action = kWait;
  return page;
}

void PageCare::opened(std::string address) {
  opened_ = std::move(address);
  committed_.clear();
}

void PageCare::add_hooks(platform::WebViewHooks& hooks) {
  // The hooks keep the care alive as long as the view that calls them.
  auto self = shared_from_this();
  hooks.process.terminated = [self](platform::ProcessEnd reason) { self->process_ended(reason); };
  hooks.process.responsive_changed = [self](bool responsive) { self->responsiveness(responsive); };
  hooks.navigation.committed =
      [self, next = std::move(hooks.navigation.committed)](const std::string& address) {
        self->committed(address);
        if (next)
          next(address);
      };
  hooks.keys.pressed = [self, next = std::move(hooks.keys.pressed)](const platform::KeyPress& key) {
    if (self->take_key(key))
      return true;
    return next ? next(key) : false;
  };
}

void PageCare::process_ended(platform::ProcessEnd reason) {
  platform::require_ui_thread(platform_.loop);
  ++silence_;
  // The engine may still be telling the page's other views; what follows
  // makes and closes views, so it waits for the next turn of the loop.
  (void)platform_.loop.post([self = shared_from_this(), reason] {
    if (!self->platform_.views.exists(kSiteView))
      return;
    if (reason == platform::ProcessEnd::ended_by_program) {
      // Ours: a hung page's, for the reload that follows.
      if (std::exchange(self->reload_when_ended_, false))
        self->load_again();
      return;
    }
    const CrashScene scene{
        .window_on_screen = shell::main_window_on_screen(self->platform_),
        .notifications = self->may_notify(),
    };
    if (after_crash(scene, self->budget_, self->platform_.loop.now()) == AfterCrash::reload) {
      self->hide_notice();
      self->load_again();
      return;
    }
    self->state_ = State::ended;
    self->show_notice(NoticeKind::crashed);
  });
}

void PageCare::responsiveness(bool responsive) {
  platform::require_ui_thread(platform_.loop);
  if (responsive) {
    if (state_ == State::silent || state_ == State::hung)
      ask_page();
    return;
  }
  if (state_ != State::live)
    return;
  state_ = State::silent;
  wait_for_answer();
}

void PageCare::ask_page() {
  // The engine also says so when it merely stopped asking (the window was
  // hidden, for one): the page itself is asked, and only its answer counts.
  (void)platform_.views.ping(kSiteView, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self || (self->state_ != State::silent && self->state_ != State::hung))
      return;
    ++self->silence_;
    self->state_ = State::live;
    self->hide_notice();
  });
}

void PageCare::wait_for_answer() {
  const std::uint64_t silence = ++silence_;
  (void)platform_.loop.post_after(kUnresponsiveFor, [self = shared_from_this(), silence] {
    if (self->silence_ != silence || self->state_ != State::silent)
      return;
    if (!self->platform_.views.exists(kSiteView))
      return;
    self->state_ = State::hung;
    self->show_notice(NoticeKind::hung);
  });
}

void PageCare::committed(const std::string& address) {
  platform::require_ui_thread(platform_.loop);
  committed_ = address;
  // A page that shows again, however it came back, needs no notice.
  if (state_ == State::ended) {
    state_ = State::live;
    hide_notice();
  }
}

bool PageCare::take_key(const platform::KeyPress& key) {
  platform::require_ui_thread(platform_.loop);
  // A page that is gone or hangs never gives a key back: F5 is taken before
  // it, as the user meant it for the program.
  if (state_ == State::live || key.stage != platform::KeyStage::before_page ||
      !is_reload_key(key)) {
    return false;
  }
  reload();
  return true;
}

void PageCare::choose(NoticeChoice choice) {
  platform::require_ui_thread(platform_.loop);
  if (!notice_)
    return;
  if (choice == NoticeChoice::reload) {
    reload();
    return;
  }
  // 等待: the notice goes, and asks again if the page still does not answer.
  if (state_ != State::hung)
    return;
  hide_notice();
  state_ = State::silent;
  wait_for_answer();
}

void PageCare::reload() {
  const State was = std::exchange(state_, State::live);
  ++silence_;
  hide_notice();
  if (was == State::silent || was == State::hung) {
    // A page that spins would never take the reload: its process goes
    // first, and the page loads afresh in a new one once it has.
    reload_when_ended_ = true;
    if (auto ended = platform_.views.end_process(kSiteView); !ended) {
      reload_when_ended_ = false;
      load_again();
    }
    return;
  }
  load_again();
}

void PageCare::load_again() {
  state_ = State::live;
  // Before its first page committed the view has nothing to reload: it
  // loads the address it was opened at.
  if (committed_.empty() && !opened_.empty())
    (void)platform_.views.navigate(kSiteView, opened_);
  else
    (void)platform_.views.perform(kSiteView, platform::ViewAction::reload);
  (void)platform_.views.focus(kSiteView);
}

void PageCare::show_notice(NoticeKind kind) {
  const std::string theme = site_theme(platform_, snapshot_);
  shell::NoticePage page = notice_page(kind, notice_host(address()));
  if (theme == "dark" || theme == "light")
    page.theme = theme;
  notice_ = kind;
  auto shown = notices_.show(platform_, kSiteView, kMainWindow, page,
                             [weak = weak_from_this()](std::string_view action) {
                               auto self = weak.lock();
                               if (!self)
                                 return;
                               if (const auto choice = notice_choice(action))
                                 self->choose(*choice);
                             });
  if (!shown)
    std::fprintf(stderr, "Pelt: 无法显示网页的提示：%s\n", shown.error().c_str());
}

void PageCare::hide_notice() {
  if (!notice_)
    return;
  notice_.reset();
  // The keyboard the notice had goes back to the page (F5 still works there).
  (void)notices_.close(platform_, kSiteView);
}

void PageCare::site_closed() {
  platform::require_ui_thread(platform_.loop);
  ++silence_;
  state_ = State::live;
  reload_when_ended_ = false;
  hide_notice();
}

bool PageCare::may_notify() const {
  const auto parsed = url::parse_url(address());
  return parsed && notifications_allowed && notifications_allowed(parsed->origin());
}

std::string PageCare::address() const {
  return committed_.empty() ? opened_ : committed_;
}

}  // namespace pelt::site
