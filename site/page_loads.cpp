/*
 * Turns the load events of a view into a notice in its place, a timed retry or a message to the
 * bar. add_load_hooks makes one ViewLoads per view; the hooks own it, while LoadTroubles holds it
 * weakly to pass on network and window changes. A failure sets `trouble_`, puts up a notice and,
 * for an unreachable server, schedules a retry; a connection clears all of that. Timers are never
 * cancelled: each carries the value `load_` or `retry_` had when it was set, and does nothing once
 * the counter has moved on.
 */
#include "site/page_loads.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/event_loop.hpp"
#include "platform/network.hpp"
#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "shell/page_call.hpp"
#include "shell/shell_window.hpp"
#include "site/certificate_words.hpp"
#include "site/metadata.hpp"
#include "site/where.hpp"
#include "url/url.hpp"

namespace pelt::site {
namespace {

// These names travel out on the notice's buttons and come back through ViewLoads::press, which
// compares them.
constexpr std::string_view kRetry = "retry";
constexpr std::string_view kTrust = "trust";

// Gives the host in the form certificates are filed under: "[::1]" becomes "::1". Empty when the
// address does not parse or has no host.
std::string host_of(std::string_view address) {
  auto parsed = url::parse_url(address);
  if (!parsed || !parsed->host)
    return {};
  std::string host = *parsed->host;
  // The engine names an IPv6 host without its brackets.
  if (host.size() > 2 && host.front() == '[')
    host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

// The order of the checks matters: the user's trust is asked about only when the certificate has
// problems, so a clean one is `verified` even if the user once trusted it. Trust holds for one
// host and one SHA-256 together; another certificate on the same host is `refused`.
ConnectionState connection_state(std::string_view address,
                                 const std::optional<platform::Certificate>& certificate,
                                 CertificateTrust& trust) {
  if (!address.starts_with("https:"))
    return ConnectionState::plain;
  if (!certificate)
    return ConnectionState::refused;
  if (certificate->problems.empty())
    return ConnectionState::verified;
  if (trust.verdict(host_of(address), certificate->sha256) == CertificateVerdict::trusted)
    return ConnectionState::trusted_manually;
  return ConnectionState::refused;
}

// `trust_folder` is copied, not moved, into `trust_`, because `trust_file_` is initialised last
// and still reads it. An empty folder leaves `trust_file_` empty rather than a bare file name in
// the working directory.
LoadTroubles::LoadTroubles(std::filesystem::path trust_folder,
                           std::function<void(std::function<void()>)> spawn,
                           shell::SaveFailures& failures, const shell::FullScreen& full_screen,
                           SnapshotSlot& snapshot)
    : notices_(full_screen),
      trust_(trust_folder),
      snapshot_(snapshot),
      spawn_(std::move(spawn)),
      failures_(failures),
      trust_file_(trust_folder.empty() ? std::filesystem::path{} : trust_folder / kTrustFileName) {}

// The task may run later on another thread. It has its own copy of `change` but only refers to
// this object and `platform`, so both must outlive it.
void LoadTroubles::keep(platform::Platform& platform, const TrustWrite& change) {
  auto write = [this, &platform, change] {
    if (auto written = trust_.write(change); !written) {
      const std::string text =
          shell::save_failure_text("证书信任记录", trust_file_, written.error());
      std::fprintf(stderr, "Pelt: %s\n", text.c_str());
      shell::show_save_failure_once(platform.dialogs, failures_, text);
    }
  };
  if (spawn_)
    spawn_(std::move(write));
  else
    write();
}

template <class Visit>
void LoadTroubles::each_view(Visit visit) {
  std::erase_if(views_, [](const auto& weak) { return weak.expired(); });
  // A visit may make or drop watches: it works on a copy.
  const auto views = views_;
  // lock() keeps the watch alive for the whole visit, even if the visit drops the hooks that own
  // it. One that died earlier in the loop is skipped.
  for (const auto& weak : views) {
    if (auto loads = weak.lock())
      visit(*loads);
  }
}

void LoadTroubles::network_changed(bool available) {
  each_view([available](ViewLoads& loads) { loads.network_changed(available); });
}

void LoadTroubles::window_back() {
  each_view([](ViewLoads& loads) { loads.window_back(); });
}

// Expired watches are cleared here too, so the list does not grow with closed views when no
// network or window event comes.
void LoadTroubles::watch(const std::shared_ptr<ViewLoads>& loads) {
  std::erase_if(views_, [](const auto& weak) { return weak.expired(); });
  views_.push_back(loads);
}

ViewLoads::ViewLoads(platform::Platform& platform, LoadTroubles& troubles, std::string view,
                     std::string window, LoadCare care)
    : platform_(platform),
      troubles_(troubles),
      view_(std::move(view)),
      window_(std::move(window)),
      care_(care) {}

// A new number makes the answer timer of the previous load stale. `trouble_` is left alone, so a
// notice stays up while a retry loads and goes only when connection reports success.
void ViewLoads::started(const std::string& address) {
  platform::require_ui_thread(platform_.loop);
  const std::uint64_t load = ++load_;
  loading_ = address;
  answered_ = false;
  if (care_ != LoadCare::site)
    return;
  // The engine waits for a silent server for as long as it keeps the
  // connection: the program stops waiting first.
  platform_.loop.post_after(kAnswerWithin, [weak = weak_from_this(), load] {
    // The timer can outlast the view, so it holds the watch weakly.
    if (auto self = weak.lock())
      self->answer_missing(load);
  });
}

// Treats a load without an answer as a failure. If load 3's timer fires when `load_` is already 4,
// or when something has answered, nothing happens.
void ViewLoads::answer_missing(std::uint64_t load) {
  if (load != load_ || answered_)
    return;
  answered_ = true;  // the stop reports a cancelled load, which is not news
  (void)platform_.views.perform(view_, platform::ViewAction::stop);
  std::fprintf(stderr, "Pelt: %s 在 %lld 秒内没有回应\n", loading_.c_str(),
               static_cast<long long>(kAnswerWithin.count()));
  failed_address_ = loading_;
  reason_ = platform_.network.available() ? Unreachable::timed_out : Unreachable::offline;
  // Counted before the notice is shown and the retry scheduled: both work out retry_delay from
  // `tries_`, and the countdown must match the timer.
  ++tries_;
  retrying_ = false;
  trouble_ = Trouble::unreachable;
  show_unreachable();
  schedule_retry();
}

void ViewLoads::failed(const platform::LoadFailure& failure) {
  platform::require_ui_thread(platform_.loop);
  if (care_ != LoadCare::site)
    return;
  // No reason means the failure deserves no notice. It returns before `answered_` is set, so the
  // answer timer still counts for this load.
  const auto reason = unreachable_reason(failure, platform_.network.available());
  if (!reason)
    return;
  // Disarms the answer timer, so that one load is not counted as two failed tries.
  answered_ = true;
  std::fprintf(stderr, "Pelt: 无法打开 %s：%s\n", failure.address.c_str(), failure.detail.c_str());
  failed_address_ = failure.address;
  reason_ = *reason;
  ++tries_;
  retrying_ = false;
  trouble_ = Trouble::unreachable;
  show_unreachable();
  schedule_retry();
}

void ViewLoads::certificate_refused(const platform::CertificateFailure& failure) {
  platform::require_ui_thread(platform_.loop);
  answered_ = true;
  retrying_ = false;
  const auto& sha256 = failure.certificate.sha256;
  const auto verdict = troubles_.trust().verdict(failure.host, sha256);
  // The user trusted exactly this one: the engine learns it now (it forgot
  // with the last run) and the page loads again, unasked. Only once: should
  // the engine refuse it all the same, the user is asked.
  if (verdict == CertificateVerdict::trusted && let_in_.emplace(failure.host, sha256).second) {
    // emplace reports true only for a pair not seen before in this run, and `&&` keeps untrusted
    // pairs out of the set. If the engine takes neither the certificate nor the navigation, the
    // code falls through and asks the user.
    if (platform_.views.allow_certificate(failure.host, sha256) &&
        platform_.views.navigate(view_, failure.address)) {
      std::fprintf(stderr, "Pelt: %s 的证书是你信任过的那一张，直接打开\n", failure.host.c_str());
      return;
    }
  }
  // Must be set before show_certificate, which reads it without checking.
  refused_ = failure;
  changed_ = verdict == CertificateVerdict::changed;
  std::fprintf(stderr, "Pelt: %s 的证书%s（SHA-256 %s），等待你的决定\n", failure.host.c_str(),
               changed_ ? "已更改" : "不受信任", sha256.c_str());
  trouble_ = Trouble::certificate;
  // The server did answer, so the run of failed tries ends here.
  tries_ = 0;
  ++retry_;  // no retry by itself waits any more
  show_certificate();
}

// The page has arrived, over http or https. All retry state is reset, and raising `retry_` turns
// away a retry still waiting, which would otherwise reload a page that works.
void ViewLoads::connection(const std::string& address,
                           const std::optional<platform::Certificate>& certificate) {
  platform::require_ui_thread(platform_.loop);
  answered_ = true;
  retrying_ = false;
  tries_ = 0;
  due_ = false;
  ++retry_;
  if (trouble_ != Trouble::none)
    close_notice();
  tell_bar(address, connection_state(address, certificate, troubles_.trust()));
}

void ViewLoads::network_changed(bool available) {
  if (trouble_ != Trouble::unreachable)
    return;
  // A network that returns is used at once instead of waiting out the delay. One that goes away
  // only changes the reason shown, and not during a try, whose notice says it is reconnecting.
  if (available) {
    try_again();
    return;
  }
  reason_ = Unreachable::offline;
  if (!retrying_)
    show_unreachable();
}

// `due_` is set only by a retry timer that found the window away, so coming back earlier does not
// cut the delay short.
void ViewLoads::window_back() {
  if (trouble_ == Trouble::unreachable && due_)
    try_again();
}

void ViewLoads::press(std::string_view action) {
  platform::require_ui_thread(platform_.loop);
  if (action == kRetry) {
    if (trouble_ == Trouble::unreachable) {
      // Retrying after a refused certificate grants no trust: the page is simply loaded again, and
      // a certificate still refused brings the question back.
      try_again();
    } else if (trouble_ == Trouble::certificate && refused_) {
      (void)platform_.views.navigate(view_, refused_->address);
    }
    return;
  }
  if (action == kTrust && trouble_ == Trouble::certificate && refused_) {
    // A copy, because close_notice resets `refused_` and the calls below may lead there.
    const platform::CertificateFailure failure = *refused_;
    const auto& sha256 = failure.certificate.sha256;
    if (auto change = troubles_.trust().trust(failure.host, sha256))
      troubles_.keep(platform_, *change);
    // Noted before the page loads, so that an engine that refuses the certificate again makes
    // certificate_refused ask, not silently load once more.
    let_in_.emplace(failure.host, sha256);
    if (auto allowed = platform_.views.allow_certificate(failure.host, sha256); !allowed) {
      std::fprintf(stderr, "Pelt: 无法信任 %s 的证书：%s\n", failure.host.c_str(),
                   allowed.error().c_str());
      return;
    }
    (void)platform_.views.navigate(view_, failure.address);
  }
}

// Shared by the button, the timer, the network's return and the window's return. The outcome
// arrives later through failed, connection, certificate_refused or the answer timer; `retrying_`
// stays set until then.
void ViewLoads::try_again() {
  if (trouble_ != Trouble::unreachable)
    return;
  due_ = false;
  ++retry_;  // a retry scheduled before is overtaken
  retrying_ = true;
  show_unreachable();
  // A navigation that cannot even start brings no load event, so it is counted as a failed try
  // here and the next one is scheduled.
  if (!platform_.views.navigate(view_, failed_address_)) {
    retrying_ = false;
    ++tries_;
    show_unreachable();
    schedule_retry();
  }
}

// Only the newest retry counts. If this one is number 5 and the user presses retry first,
// try_again makes it 6, and the timer finds 5 outdated.
void ViewLoads::schedule_retry() {
  const std::uint64_t retry = ++retry_;
  due_ = false;
  platform_.loop.post_after(retry_delay(tries_), [weak = weak_from_this(), retry] {
    auto self = weak.lock();
    if (!self || self->retry_ != retry || self->trouble_ != Trouble::unreachable)
      return;
    // Tries by themselves only while the user can see the window; one
    // that falls due meanwhile waits for the user to come back.
    if (self->window_ == shell::kMainWindow && !shell::main_window_on_screen(self->platform_)) {
      // Not rescheduled: window_back makes this try.
      self->due_ = true;
      return;
    }
    self->try_again();
  });
}

// The parse is told not to throw, so broken metadata yields a value that is not an object and ends
// as no theme. Only "dark" and "light" get through.
std::optional<std::string> ViewLoads::theme() const {
  const auto metadata =
      nlohmann::json::parse(site_metadata(platform_, troubles_.snapshot()), nullptr, false);
  if (!metadata.is_object())
    return std::nullopt;
  const auto found = metadata.find("theme");
  if (found == metadata.end() || !found->is_string())
    return std::nullopt;
  const auto& theme = found->get_ref<const std::string&>();
  if (theme != "dark" && theme != "light")
    return std::nullopt;
  return theme;
}

void ViewLoads::show_unreachable() {
  const std::string host = host_for_user(failed_address_);
  const UnreachableWords words = unreachable_words(reason_, host);
  shell::NoticePage page;
  page.kind = "unreachable";
  page.heading = words.heading;
  page.paragraphs = {words.reason, words.advice};
  page.facts = {{"网址", failed_address_, false}};
  page.buttons = {{std::string{kRetry}, "重试", true}};
  page.reload_action = kRetry;
  page.theme = theme();
  // Three states: a try under way shows no countdown, a visible window counts down, and a hidden
  // main window is told to wait, since its timer would only set `due_`.
  if (retrying_) {
    page.waiting = true;
    page.note = "正在重新连接…";
  } else if (window_ != shell::kMainWindow || shell::main_window_on_screen(platform_)) {
    // The delay schedule_retry uses for the same `tries_`. The {seconds} in the note is left
    // unfilled here.
    page.countdown = retry_delay(tries_);
    page.note = reason_ == Unreachable::offline
                    ? "网络恢复后会立即重试，否则将在 {seconds} 秒后重试。"
                    : "将在 {seconds} 秒后自动重试。";
  } else {
    page.note = "窗口再次显示时会自动重试。";
  }
  put_up(page, "无法显示连接失败页面");
}

// Needs `refused_` to be set. `changed_` picks the sterner wording, for a host where the user
// trusted a different certificate before.
void ViewLoads::show_certificate() {
  const platform::CertificateFailure& failure = *refused_;
  const platform::Certificate& certificate = failure.certificate;
  const std::string host = host_for_user(failure.address);
  shell::NoticePage page;
  page.kind = "certificate";
  if (changed_) {
    page.heading = host + " 的证书已更改";
    page.paragraphs = {
        "你之前信任过这台服务器的另一张证书，但它现在出示的证书不同。"
        "如果你没有更换过服务器的证书，可能有人在冒充它：请不要继续。"};
  } else {
    page.heading = host + " 的证书不受信任";
    page.paragraphs = {
        "青舟无法确认这台服务器的身份，因此没有打开它。"
        "如果这是你自己的服务器（例如家里的 NAS "
        "或路由器），并且你认得下面的证书，可以选择信任它。"};
  }
  // One line per problem. If the engine named none, the facts below fall back to the words for
  // `other`, so the entry is never blank.
  std::string problems;
  for (const auto problem : certificate.problems) {
    if (!problems.empty())
      problems += "\n";
    problems += problem_words(problem, failure.host);
  }
  page.facts = {
      {"问题",
       problems.empty() ? problem_words(platform::CertificateProblem::other, failure.host)
                        : problems,
       false},
      {"颁发给", name_for_user(certificate.subject), false},
      {"颁发者", name_for_user(certificate.issuer), false},
      {"有效期", validity_for_user(certificate.valid_from, certificate.valid_until), false},
      {"SHA-256 指纹", fingerprint_for_user(certificate.sha256), true},
  };
  // The safe choice is the stressed one and has the keyboard; trusting
  // takes a deliberate click.
  page.buttons = {{std::string{kTrust}, "仍然访问此服务器", false},
                  {std::string{kRetry}, "重试", true}};
  page.reload_action = kRetry;
  page.note = "选择“仍然访问此服务器”后，青舟只信任这一张证书，且只用于 " + failure.host +
              "，以后启动时直接打开。在设置中“清除网站权限”可以撤销。";
  // Explains why a server trusted earlier may be asked about again: its entry was in the file that
  // could not be read.
  if (const auto ignored = troubles_.trust().ignored())
    page.note += "（证书信任文件无法读取：" + *ignored + "，已忽略其中的内容。）";
  page.theme = theme();
  put_up(page, "无法显示证书页面");
}

void ViewLoads::put_up(const shell::NoticePage& page, const char* failure) {
  // The notice is kept by LoadTroubles, which can outlive this view, so the button callback must
  // not own or assume it.
  auto weak = weak_from_this();
  if (auto shown = troubles_.notices().show(platform_, view_, window_, page,
                                            [weak](std::string_view action) {
                                              if (auto self = weak.lock())
                                                self->press(action);
                                            });
      !shown) {
    std::fprintf(stderr, "Pelt: %s：%s\n", failure, shown.error().c_str());
  }
}

// `trouble_` goes back to none first, so a late press from the closing notice finds nothing to act
// on.
void ViewLoads::close_notice() {
  trouble_ = Trouble::none;
  refused_.reset();
  (void)troubles_.notices().close(platform_, view_);
}

void ViewLoads::tell_bar(const std::string& address, ConnectionState state) {
  if (care_ != LoadCare::site)
    return;
  const auto connection = bar_connection(address, opened_site(troubles_.snapshot()), state);
  // Compared as text, so the bar is called only when something it would show differs from the last
  // message.
  std::string said = connection.dump();
  if (bar_state_ == said)
    return;
  bar_state_ = std::move(said);
  (void)shell::call_page(platform_, shell::kShellView,
                         {.function = "showConnection",
                          .args = nlohmann::ordered_json::array({connection}),
                          .pending_variable = "pendingConnection"});
}

// Each hook's closure shares ownership of the watch, which lives as long as the hooks do. It must
// come from make_shared, because its timers and notices rely on weak_from_this. `platform` and
// `troubles` are held by reference and must outlive the hooks.
void add_load_hooks(platform::WebViewHooks& hooks, platform::Platform& platform,
                    LoadTroubles& troubles, std::string view, std::string window, LoadCare care) {
  auto loads =
      std::make_shared<ViewLoads>(platform, troubles, std::move(view), std::move(window), care);
  troubles.watch(loads);
  hooks.loads.started = [loads](const std::string& address) { loads->started(address); };
  // A popup's server that cannot be reached is left to the engine's own
  // page: the hook, once set, keeps that page away.
  if (care == LoadCare::site) {
    hooks.loads.failed = [loads](const platform::LoadFailure& failure) { loads->failed(failure); };
  }
  hooks.loads.certificate_refused = [loads](const platform::CertificateFailure& failure) {
    loads->certificate_refused(failure);
  };
  hooks.loads.connection = [loads](const std::string& address,
                                   const std::optional<platform::Certificate>& certificate) {
    loads->connection(address, certificate);
  };
}

}  // namespace pelt::site
