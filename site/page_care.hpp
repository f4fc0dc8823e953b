#pragma once

// The site's page when it fails under the user: its web process ended
// (killed, out of memory, an engine fault) or no longer answers. The
// program's notice then covers the site's area, in the program's look and
// naming the site, until the page is loaded again: by the user (重新加载 or
// F5), or by the program itself while nobody looks at the window or the
// site's messages must keep arriving, a bounded number of times.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "shell/notice.hpp"
#include "shell/reload_budget.hpp"
#include "site/metadata.hpp"

namespace pelt::site {

// The page is reloaded by itself at most this many times in this span;
// after that its notice waits for the user.
inline constexpr std::size_t kSelfReloads = 3;
inline constexpr std::chrono::milliseconds kSelfReloadSpan = std::chrono::minutes{10};
// How long the page may go on not answering, once the engine has said so,
// before the notice asks the user.
inline constexpr std::chrono::milliseconds kUnresponsiveFor = std::chrono::seconds{5};

// Where the user is when the page's process ends.
struct CrashScene {
  bool window_on_screen = true;  // the main window is shown and not minimised
  bool notifications = false;    // the site may notify: its messages must keep arriving
};

enum class AfterCrash {
  reload,  // at once, by itself
  notice,  // the notice, until the user reloads
};

// After a crash the page is reloaded at once while the window is off the
// screen or the site may notify, as long as `budget` grants it (the reload
// is taken from it then); otherwise the notice waits for the user.
AfterCrash after_crash(const CrashScene& scene, shell::ReloadBudget& budget,
                       std::chrono::steady_clock::time_point now);

// What the notice says.
enum class NoticeKind {
  crashed,  // 网页已停止运行 · 重新加载
  hung,     // 网页无响应 · 等待 / 重新加载
};

// The user's answer on the notice.
enum class NoticeChoice { reload, wait };

// "reload" or "wait"; nothing for anything else.
std::optional<NoticeChoice> notice_choice(std::string_view name);

// The site as the notice names it: "host[:port]" of `address`, or "此网站"
// for an address without a host.
std::string notice_host(std::string_view address);

// The notice naming the site by `host`: 网页已停止运行 with 重新加载, or
// 网页无响应 with 等待 (which has the keyboard, and Escape) and 重新加载. F5
// on it reloads. Its theme is left to the caller.
shell::NoticePage notice_page(NoticeKind kind, std::string_view host);

// The program's care for the site view's page: what the view's process
// hooks do, the notice and its answers. One for the run, shared by every
// site view the run makes (one at a time); held in a shared_ptr, which the
// view's hooks keep. UI thread only.
class PageCare : public std::enable_shared_from_this<PageCare> {
 public:
  // The notice is one of `notices` (the site view's); `snapshot` is the
  // site's last snapshot, whose theme the notice takes.
  PageCare(platform::Platform platform, shell::Notices& notices, SnapshotSlot& snapshot)
      : platform_(platform), notices_(notices), snapshot_(snapshot) {}

  // Whether the site at `origin` ("scheme://host[:port]") may send
  // notifications. Unset: none may.
  std::function<bool(std::string_view origin)> notifications_allowed;

  // The site view was made for, or sent to, `address`.
  void opened(std::string address);
  // Gives the site view's hooks their care: the process hooks, and the
  // committed and key hooks chained before those already in `hooks`.
  void add_hooks(platform::WebViewHooks& hooks);
  // The user's answer on the notice.
  void choose(NoticeChoice choice);
  // The site view has gone (the user cleared the address): so does the notice.
  void site_closed();
  // The notice on screen, if any.
  std::optional<NoticeKind> notice() const { return notice_; }

 private:
  enum class State {
    live,    // the page runs (or is loading again)
    ended,   // its process ended; the notice waits for the user
    silent,  // the engine says it does not answer; the notice is yet to come
    hung,    // it has not answered for kUnresponsiveFor; the notice asks
  };

  void process_ended(platform::ProcessEnd reason);
  void responsiveness(bool responsive);
  void committed(const std::string& address);
  // True when `key` was taken: F5 (or Ctrl+R) on a page that is not live.
  bool take_key(const platform::KeyPress& key);
  // The notice asks once the page has been silent for kUnresponsiveFor.
  void wait_for_answer();
  // Asks the page itself whether it answers again; its answer makes it live.
  void ask_page();
  // Reloads the page: a hung one's process is ended first.
  void reload();
  void load_again();
  void show_notice(NoticeKind kind);
  void hide_notice();
  bool may_notify() const;
  // The page's address: its last committed one, else the one it was opened at.
  std::string address() const;

  platform::Platform platform_;
  shell::Notices& notices_;
  SnapshotSlot& snapshot_;
  shell::ReloadBudget budget_{kSelfReloads, kSelfReloadSpan};
  State state_ = State::live;
  std::optional<NoticeKind> notice_;
  // The address the view was opened at, and the page's last committed one.
  std::string opened_;
  std::string committed_;
  // Counts the page's silences: a check left from an earlier one does nothing.
  std::uint64_t silence_ = 0;
  // The page's process is being ended for a reload, which follows its end.
  bool reload_when_ended_ = false;
};

}  // namespace pelt::site
