/*
 * Backs the platform interfaces with in-memory state, so that program code runs without a desktop
 * and a test can play both the user and the engine. Calls arrive through small implementation
 * classes that share one FakePlatform: under its mutex_ they may consume an injected failure,
 * write a log entry and change a window, a view or a list the test reads back. Answers owed to the
 * program are kept in the view or queued until the test gives them or runs the loop, and the clock
 * moves in advance(). A thread holding mutex_ may take it again, so it has to be re-entrant.
 */
#include "tests/fake/fake_platform.hpp"

#include <algorithm>
#include <cmath>

#include "platform/runtime.hpp"

namespace pelt::testing {

using base::LogicalRect;
using base::PhysicalPosition;
using base::PhysicalSize;

namespace {

std::string no_window(std::string_view label) {
  return "no window labelled `" + std::string{label} + "`";
}
std::string no_view(std::string_view label) {
  return "no web view labelled `" + std::string{label} + "`";
}

}  // namespace

namespace {

// The parts of an address that matching looks at. User info, port, query and fragment are dropped
// while parsing.
struct AddressParts {
  std::string scheme, host, path;
};

// Splits an address or a pattern the same way, so the two can be compared part by part. After the
// scheme, `u@Host:81/a?b` gives host `host` and path `/a`. Text without `://` gives nothing, and
// the scheme keeps its case.
std::optional<AddressParts> address_parts(std::string_view address) {
  const auto colon = address.find("://");
  if (colon == std::string_view::npos)
    return std::nullopt;
  // The path starts as `/`, so an address that ends after its host, or goes straight to a query,
  // matches like the root page.
  AddressParts parts{std::string{address.substr(0, colon)}, {}, "/"};
  std::string_view rest = address.substr(colon + 3);
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // The last `@` ends the user info, so an earlier one cannot be taken for the start of the host.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  parts.host = std::string{authority.substr(0, authority.find(':'))};
  // With no query or fragment the search gives npos; npos - end is still larger than what is left,
  // and substr cuts it to the end of the text.
  if (end != std::string_view::npos && rest[end] == '/')
    parts.path = std::string{rest.substr(end, rest.find_first_of("?#", end) - end)};
  // The unsigned char parameter matters: std::tolower is undefined for the negative values a plain
  // char may hold.
  std::ranges::transform(parts.host, parts.host.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return parts;
}

// Matches the whole text, with `*` standing for any run of characters, slashes and the empty run
// included. For `/a*c` against `/abc`, the star first tries to skip nothing (`bc` against `c`
// fails), then one character (`c` against `c` holds). Each star can try every remaining position,
// so keep patterns short.
bool glob_matches(std::string_view glob, std::string_view text) {
  if (glob.empty())
    return text.empty();
  if (glob.front() == '*') {
    // The bound is inclusive: skipping the whole text is what lets a trailing `*` match an empty
    // rest.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_matches(glob.substr(1), text.substr(skip)))
        return true;
    }
    return false;
  }
  return !text.empty() && glob.front() == text.front() &&
         glob_matches(glob.substr(1), text.substr(1));
}

}  // namespace

// True when one pattern agrees in scheme, host and path. An address that cannot be split matches
// nothing, and a pattern that cannot be split is passed over without affecting the others. Ports
// play no part, as address_parts drops them.
bool user_content_matches(const std::vector<std::string>& patterns, std::string_view address) {
  const auto page = address_parts(address);
  if (!page)
    return false;
  for (const auto& pattern : patterns) {
    auto wanted = address_parts(pattern);
    if (!wanted || wanted->scheme != page->scheme)
      continue;
    bool host_ok = wanted->host == page->host;
    if (!host_ok && wanted->host.starts_with("*.")) {
      const std::string base = wanted->host.substr(2);
      // The added dot keeps the match on a label boundary: `*.a.test` takes `a.test` and
      // `b.a.test` but not `ba.test`.
      host_ok = page->host == base || page->host.ends_with("." + base);
    }
    if (host_ok && glob_matches(wanted->path, page->path))
      return true;
  }
  return false;
}

// The result becomes part of a log entry and of a failure key: reload is logged as `view.reload`
// plus the label and is made to fail with fail_next("view.reload", ...). Without a default case, a
// compiler can warn when an action is added and not named here.
std::string action_name(platform::ViewAction action) {
  switch (action) {
    case platform::ViewAction::reload:
      return "reload";
    case platform::ViewAction::reload_bypassing_cache:
      return "reload_bypassing_cache";
    case platform::ViewAction::go_back:
      return "go_back";
    case platform::ViewAction::go_forward:
      return "go_forward";
    case platform::ViewAction::print:
      return "print";
    case platform::ViewAction::show_inspector:
      return "show_inspector";
    case platform::ViewAction::stop:
      return "stop";
  }
  return "unknown";
}

// Derives a window's handle from its label, so a test can work out the handle without asking for
// it. The value is good for one run of the program; std::hash need not give the same number in
// another.
std::uint64_t handle_of(std::string_view label) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(label));
}

void FakePlatform::set_active_handle(std::uint64_t handle) {
  std::lock_guard lock{mutex_};
  active_handle_ = handle;
}

void FakePlatform::set_monitors(std::vector<base::PhysicalRect> monitors) {
  std::lock_guard lock{mutex_};
  monitors_ = std::move(monitors);
}

// The event loop as the program sees it. Posted tasks wait in posted_ for run_posted() or the UI
// thread; delayed ones wait in delayed_ for advance().
class FakeLoopImpl final : public platform::EventLoop {
 public:
  explicit FakeLoopImpl(FakePlatform& f) : f_(f) {}
  bool post(platform::UiTask task) override {
    {
      std::lock_guard lock{f_.mutex_};
      f_.posted_.push_back(std::move(task));
    }
    // Signalled after the lock is released, so the UI thread does not wake just to block on it.
    f_.ui_wake_.notify_all();
    return true;
  }
  bool run_and_wait(platform::UiTask task) override {
    return f_.marshal<bool>([&] {
      // Without a UI thread the fake's lock stands in for it: the whole
      // task runs before any other thread's call.
      std::lock_guard lock{f_.mutex_};
      // The task runs with mutex_ held and may call back into the fake, which is one reason the
      // lock has to be re-entrant.
      task();
      return true;
    });
  }
  // The due time is counted on the fake clock, so no real time passes and the task stays put until
  // advance() reaches it. With the clock at 100 ms, a delay of 50 ms is due at 150 ms.
  bool post_after(std::chrono::milliseconds delay, platform::UiTask task) override {
    std::lock_guard lock{f_.mutex_};
    f_.delayed_.emplace(f_.now_ + delay, std::move(task));
    return true;
  }
  bool on_ui_thread() const override { return f_.on_ui_thread(); }
  std::chrono::steady_clock::time_point now() const override { return f_.now(); }
  // Notes the code and stops nothing. A later request replaces the code, and FakeRuntime::run()
  // returns the last one.
  void request_exit(int code) override {
    std::lock_guard lock{f_.mutex_};
    f_.record("exit " + std::to_string(code));
    f_.exit_code_ = code;
  }

 private:
  FakePlatform& f_;
};

// Window calls, applied to the windows_ entries. Calls that change a window are logged; the
// queries are not, so the log shows steps and not look-ups.
class FakeWindowsImpl final : public platform::Windows {
 public:
  explicit FakeWindowsImpl(FakePlatform& f) : f_(f) {}

  // An injected failure returns before anything is logged or stored. A label already in use has
  // its window replaced.
  Status create(const platform::WindowOptions& options) override {
    return f_.marshal<Status>([&]() -> Status {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure("window.create"); !failed)
        return failed;
      f_.record("window.create " + options.label);
      FakeWindow window;
      window.options = options;
      window.title = options.title;
      // The logical size is taken as the physical one with no scale applied, rounded to the
      // nearest pixel: 640.5 becomes 641.
      window.size = {static_cast<int>(std::lround(options.size.width)),
                     static_cast<int>(std::lround(options.size.height))};
      f_.windows_[options.label] = window;
      return {};
    });
  }
  bool exists(std::string_view label) override {
    return f_.marshal<bool>([&]() -> bool {
      std::lock_guard lock{f_.mutex_};
      return f_.windows_.contains(label);
    });
  }
  // Brings back the popups that hide() took away with this window. A popup that was already hidden
  // by then has no hidden_with_owner mark and stays hidden. Showing does not make the window
  // active; focus() does.
  Status show(std::string_view l) override {
    return act("show", l, [this](FakeWindow& w) {
      w.visible = true;
      for (auto& [_, popup] : f_.windows_) {
        if (popup.popup && popup.options.owner == w.options.label && popup.hidden_with_owner) {
          popup.hidden_with_owner = false;
          popup.visible = true;
        }
      }
    });
  }
  // Like a window manager, hiding or minimising the active window leaves
  // no window active, and focusing one makes it active.
  Status hide(std::string_view l) override {
    return act("hide", l, [this](FakeWindow& w) {
      w.visible = false;
      leave_active(w);
      for (auto& [_, popup] : f_.windows_) {
        if (popup.popup && popup.options.owner == w.options.label && popup.visible) {
          // Marks popups that were visible, so that show() can tell them from those hidden for
          // another reason.
          popup.hidden_with_owner = true;
          popup.visible = false;
        }
      }
    });
  }
  Status minimise(std::string_view l) override {
    return act("minimise", l, [this](FakeWindow& w) {
      w.minimised = true;
      leave_active(w);
    });
  }
  Status unminimise(std::string_view l) override {
    return act("unminimise", l, [](FakeWindow& w) { w.minimised = false; });
  }
  Status maximise(std::string_view l) override {
    return act("maximise", l, [](FakeWindow& w) { w.maximised = true; });
  }
  Status unmaximise(std::string_view l) override {
    return act("unmaximise", l, [](FakeWindow& w) { w.maximised = false; });
  }
  // The operation's name depends on the argument, so entering and leaving full screen are logged,
  // and made to fail, under different names: `window.full_screen` and `window.leave_full_screen`.
  // set_enabled, set_frame_theme and set_urgent work the same way.
  Status set_full_screen(std::string_view l, bool full_screen) override {
    return act(full_screen ? "full_screen" : "leave_full_screen", l,
               [full_screen](FakeWindow& w) { w.full_screen = full_screen; });
  }
  Status focus(std::string_view l) override {
    return act("focus", l,
               [this](FakeWindow& w) { f_.active_handle_ = handle_of(w.options.label); });
  }
  Status set_enabled(std::string_view l, bool enabled) override {
    return act(enabled ? "enable" : "disable", l,
               [enabled](FakeWindow& w) { w.enabled = enabled; });
  }
  Status set_title(std::string_view l, std::string_view title) override {
    return act("set_title", l, [&](FakeWindow& w) { w.title = title; });
  }
  Status set_frame_theme(std::string_view l, platform::FrameTheme theme) override {
    return act(theme == platform::FrameTheme::dark ? "frame_dark" : "frame_light", l,
               [theme](FakeWindow& w) { w.frame_theme = theme; });
  }
  Status set_urgent(std::string_view l, bool urgent) override {
    return act(urgent ? "urgent" : "not_urgent", l, [urgent](FakeWindow& w) { w.urgent = urgent; });
  }
  Status start_drag(std::string_view l) override {
    return act("start_drag", l, [](FakeWindow&) {});
  }
  // Logs the request and leaves the window as it is: no event is raised and no entry is removed.
  Status request_close(std::string_view l) override {
    return act("request_close", l, [](FakeWindow&) {});
  }
  Status set_position(std::string_view l, PhysicalPosition p) override {
    return act("set_position", l, [p](FakeWindow& w) { w.position = p; });
  }
  Status set_size(std::string_view l, PhysicalSize s) override {
    return act("set_size", l, [s](FakeWindow& w) { w.size = s; });
  }
  Result<bool> is_visible(std::string_view l) override {
    return query<bool>("is_visible", l, [](FakeWindow& w) { return w.visible; });
  }
  Result<bool> is_minimised(std::string_view l) override {
    return query<bool>("is_minimised", l, [](FakeWindow& w) { return w.minimised; });
  }
  Result<bool> is_maximised(std::string_view l) override {
    return query<bool>("is_maximised", l, [](FakeWindow& w) { return w.maximised; });
  }
  // A minimised window reports 0 by 0 while its stored size is kept, so unminimise() brings the
  // old size back.
  Result<PhysicalSize> inner_size(std::string_view l) override {
    return query<PhysicalSize>("inner_size", l, [](FakeWindow& w) {
      return w.minimised ? PhysicalSize{0, 0} : w.size;
    });
  }
  Result<PhysicalPosition> inner_position(std::string_view l) override {
    return query<PhysicalPosition>("inner_position", l, [](FakeWindow& w) { return w.position; });
  }
  Result<double> scale_factor(std::string_view l) override {
    return query<double>("scale_factor", l, [](FakeWindow& w) { return w.scale; });
  }
  // The same value that focus() stores as the active handle, so the program can compare this with
  // active_native_handle() to learn whether its window is active.
  Result<std::uint64_t> native_handle(std::string_view l) override {
    return query<std::uint64_t>("native_handle", l,
                                [](FakeWindow& w) { return handle_of(w.options.label); });
  }
  Result<std::vector<base::PhysicalRect>> monitors() override {
    return f_.marshal<Result<std::vector<base::PhysicalRect>>>(
        [&]() -> Result<std::vector<base::PhysicalRect>> {
          std::lock_guard lock{f_.mutex_};
          if (auto failed = f_.take_failure("window.monitors"); !failed)
            return std::unexpected(failed.error());
          return f_.monitors_;
        });
  }
  // Gives 0 when no window is active, as hide() and minimise() leave it for the window that was.
  Result<std::uint64_t> active_native_handle() override {
    return f_.marshal<Result<std::uint64_t>>([&]() -> Result<std::uint64_t> {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure("window.active_native_handle"); !failed)
        return std::unexpected(failed.error());
      return f_.active_handle_;
    });
  }

 private:
  // Clears the active handle only if this window holds it; hiding a background window must not
  // take activity from another one.
  void leave_active(const FakeWindow& w) {
    if (f_.active_handle_ == handle_of(w.options.label))
      f_.active_handle_ = 0;
  }

  // Shared path of the calls that change a window. An injected failure comes first, even for an
  // unknown label, and is used up by it. An unknown label fails without a log entry, so a logged
  // entry means the change was made. `change` runs with mutex_ held.
  template <class F>
  Status act(const char* operation, std::string_view label, F change) {
    return f_.marshal<Status>([&]() -> Status {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure(std::string{"window."} + operation); !failed)
        return failed;
      auto found = f_.windows_.find(label);
      if (found == f_.windows_.end())
        return fail(no_window(label));
      f_.record(std::string{"window."} + operation + " " + std::string{label});
      change(found->second);
      return {};
    });
  }
  // Like act(), but for reading: the same order of failure and look-up, with no log entry. `read`
  // returns by value, so the answer does not depend on the window living on.
  template <class T, class F>
  Result<T> query(const char* operation, std::string_view label, F read) {
    return f_.marshal<Result<T>>([&]() -> Result<T> {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure(std::string{"window."} + operation); !failed) {
        return std::unexpected(failed.error());
      }
      auto found = f_.windows_.find(label);
      if (found == f_.windows_.end())
        return fail(no_window(label));
      return read(found->second);
    });
  }

  FakePlatform& f_;
};

// Web view calls, applied to the views_ entries. Where the engine would answer later, the handler
// is kept in the view and the test calls it when it wants the answer to arrive.
class FakeViewsImpl final : public platform::WebViews {
 public:
  explicit FakeViewsImpl(FakePlatform& f) : f_(f) {}

  Status create(const platform::WebViewOptions& options) override {
    return f_.marshal<Status>([&]() -> Status {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure("view.create"); !failed)
        return failed;
      // A view needs its window first, so a program that creates them in the wrong order gets an
      // error here.
      if (!f_.windows_.contains(options.window))
        return fail(no_window(options.window));
      f_.record("view.create " + options.label);
      FakeView view;
      view.options = options;
      view.bounds = options.bounds;
      // The address counts as shown at once; no navigation hook is called for it, here or in
      // navigate().
      view.address = options.address;
      view.user_content = options.user_content;
      f_.views_[options.label] = view;
      return {};
    });
  }
  bool exists(std::string_view label) override {
    return f_.marshal<bool>([&]() -> bool {
      std::lock_guard lock{f_.mutex_};
      return f_.views_.contains(label);
    });
  }
  Status set_bounds(std::string_view l, LogicalRect bounds) override {
    return act("set_bounds", l, [bounds](FakeView& v) { v.bounds = bounds; });
  }
  Status navigate(std::string_view l, std::string_view address) override {
    return act("navigate", l, [&](FakeView& v) { v.address = address; });
  }
  // Written out rather than passed to act() because the entry itself is erased. Handlers still
  // waiting in the view, such as pings or a leave question, are destroyed with it and stay
  // unanswered.
  Status close(std::string_view l) override {
    return f_.marshal<Status>([&]() -> Status {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure("view.close"); !failed)
        return failed;
      auto found = f_.views_.find(l);
      if (found == f_.views_.end())
        return fail(no_view(l));
      f_.views_.erase(found);
      f_.record("view.close " + std::string{l});
      return {};
    });
  }
  Status focus(std::string_view l) override {
    return act("focus", l, [](FakeView&) {});
  }
  // Scripts are collected in order and not run, so a test checks their text.
  Status eval(std::string_view l, std::string_view script) override {
    return act("eval", l, [&](FakeView& v) { v.scripts_run.emplace_back(script); });
  }
  // Not logged: it is engine state, not a step of the window's life.
  void set_notification_permissions(std::vector<std::string> allowed,
                                    std::vector<std::string> denied) override {
    std::lock_guard lock{f_.mutex_};
    f_.notification_permissions_ = {std::move(allowed), std::move(denied)};
  }
  void set_network_proxy(const platform::NetworkProxy& proxy) override {
    std::lock_guard lock{f_.mutex_};
    f_.network_proxy_ = proxy;
  }
  platform::SpellingDictionaries spelling_dictionaries() override {
    std::lock_guard lock{f_.mutex_};
    return f_.spelling_dictionaries_;
  }
  void set_spelling_languages(std::optional<std::vector<std::string>> languages) override {
    std::lock_guard lock{f_.mutex_};
    f_.spelling_languages_ = std::move(languages);
  }
  // Keeps the sources as the store would; `done` comes later on the loop.
  void store_content_filters(std::string folder, std::vector<platform::ContentFilterSource> sources,
                             platform::FilterDone done) override {
    std::lock_guard lock{f_.mutex_};
    // Entries are keyed by folder and identifier, as in `f/ads`; storing the same pair again
    // replaces its rules.
    for (auto& source : sources)
      f_.filter_store_[folder + "/" + source.identifier] = std::move(source.rules);
    // Queued instead of called, so the handler runs after this call has returned and without the
    // lock held here.
    f_.posted_.push_back([done = std::move(done)] { done({}); });
    f_.ui_wake_.notify_all();
  }
  // All or nothing: one identifier that is not in the store leaves the filters in use unchanged.
  // With several missing, the error names the last of them. The handler is queued in both cases.
  void use_content_filters(std::string folder, std::vector<std::string> identifiers,
                           platform::FilterDone done) override {
    std::lock_guard lock{f_.mutex_};
    Status loaded;
    for (const auto& identifier : identifiers) {
      if (!f_.filter_store_.contains(folder + "/" + identifier))
        loaded = fail("no filter `" + identifier + "` in the store");
    }
    if (loaded)
      f_.content_filters_ = std::move(identifiers);
    f_.posted_.push_back([done = std::move(done), loaded] { done(loaded); });
    f_.ui_wake_.notify_all();
  }
  // A program page refuses the action, but act() logs before it runs the change. So `view.reload`
  // followed by the label can appear in the log although the caller got an error; check the
  // returned status as well.
  Status perform(std::string_view l, platform::ViewAction action) override {
    const std::string name = action_name(action);
    return act(name.c_str(), l, [](FakeView& v) -> Status {
      if (v.options.program_page)
        return fail("not for program pages");
      return {};
    });
  }
  // Takes no injected failure either. The content replaces the earlier content as a whole.
  Status set_user_content(std::string_view l, const platform::UserContent& content) override {
    // Not logged: it is engine state, not a step of the window's life.
    return f_.marshal<Status>([&]() -> Status {
      std::lock_guard lock{f_.mutex_};
      auto found = f_.views_.find(l);
      if (found == f_.views_.end())
        return fail(no_view(l));
      if (found->second.options.program_page)
        return fail("not for program pages");
      found->second.user_content = content;
      return {};
    });
  }
  Status set_zoom(std::string_view l, double level) override {
    return act("set_zoom", l, [level](FakeView& v) { v.zoom = level; });
  }
  Status find(std::string_view l, std::string_view text, platform::FindStep step) override {
    return act("find", l, [&](FakeView& v) { v.finds.emplace_back(step, std::string{text}); });
  }
  // Belongs to no view, though its failure key and log entry start with `view.`. Allowing the same
  // pair twice keeps two entries.
  Status allow_certificate(std::string_view host, std::string_view sha256) override {
    return f_.marshal<Status>([&]() -> Status {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure("view.allow_certificate"); !failed)
        return failed;
      f_.record("view.allow_certificate " + std::string{host} + " " + std::string{sha256});
      f_.allowed_certificates_.emplace_back(host, sha256);
      return {};
    });
  }
  // Ends both substitutes for the live page: the picture set by stand_in() and the kept last
  // frame.
  Status reveal(std::string_view l) override {
    return act("reveal", l, [](FakeView& v) {
      v.revealed = true;
      v.stand_in.reset();
      v.last_frame = false;
    });
  }
  // Takes the place of the live page until reveal() is called. It leaves last_frame as it was.
  Status stand_in(std::string_view l, const platform::BarPicture& picture) override {
    return act("stand_in", l, [&](FakeView& v) {
      v.revealed = false;
      v.stand_in = picture;
    });
  }
  // The answer is kept, not given. A test leaves it uncalled to play a page that hangs, or calls
  // it to play one that responds. A refused ping does not keep its handler.
  Status ping(std::string_view l, std::function<void()> answered) override {
    return act("ping", l, [&](FakeView& v) -> Status {
      if (v.options.program_page)
        return fail("not for program pages");
      v.pings.push_back(std::move(answered));
      return {};
    });
  }
  // Counts the request and nothing more: the view and its state stay.
  Status end_process(std::string_view l) override {
    return act("end_process", l, [](FakeView& v) { ++v.processes_ended; });
  }
  // Waits for answer_icon(). A second fetch replaces the first, whose handler is then dropped
  // without being called. A view created without the icon_links hook set refuses.
  Status fetch_icon(std::string_view l, std::string_view address,
                    const platform::IconLimits& limits, platform::IconHandler done) override {
    return act("fetch_icon", l, [&](FakeView& v) -> Status {
      if (!v.options.hooks.metadata.icon_links)
        return fail("the view does not follow its page's icons");
      v.icon_fetch = FakeView::IconFetch{std::string{address}, limits, std::move(done)};
      return {};
    });
  }
  // Drops the handler uncalled, so a later answer_icon() for this view returns false.
  Status stop_icon_fetch(std::string_view l) override {
    return act("stop_icon_fetch", l, [](FakeView& v) { v.icon_fetch.reset(); });
  }
  // The time limit is ignored: no timer is set, and the question stays open until the test calls
  // the handler kept in `leaving`.
  Status ask_to_leave(std::string_view l, std::chrono::milliseconds,
                      std::function<void(bool leave)> done) override {
    return act("ask_to_leave", l, [&](FakeView& v) -> Status {
      if (v.options.program_page)
        return fail("not for program pages");
      v.leaving = std::move(done);
      return {};
    });
  }
  Status would_ask_to_leave(std::string_view l, std::chrono::milliseconds,
                            std::function<void(bool asks)> done) override {
    return act("would_ask_to_leave", l, [&](FakeView& v) -> Status {
      if (v.options.program_page)
        return fail("not for program pages");
      // `leaving` counts as an open question for as long as it holds a handler, even one that has
      // been called, so a test has to empty it before this check is accepted again.
      if (v.leaving)
        return fail("a leave question is under way");
      v.leave_check = std::move(done);
      return {};
    });
  }
  Status read_place(std::string_view l,
                    std::function<void(std::optional<platform::PagePlace>)> done) override {
    return act("read_place", l, [&](FakeView& v) -> Status {
      if (v.options.program_page)
        return fail("not for program pages");
      v.place_asked = std::move(done);
      return {};
    });
  }
  Status keep_last_frame(std::string_view l, std::chrono::milliseconds,
                         std::function<void(bool kept)> done) override {
    return act("keep_last_frame", l, [&](FakeView& v) {
      // The view is looked up again by label when the answer comes, because it may have been
      // closed by then; a reference to `v` would dangle. The label is copied since the caller's
      // text may be gone too. last_frame is set before `done` runs, so the handler sees the new
      // state, and `done` is called even if the view has gone.
      v.frame_asked = [this, label = std::string{l}, done = std::move(done)](bool kept) {
        if (FakeView* view = f_.view(label))
          view->last_frame = kept;
        done(kept);
      };
    });
  }
  // Not logged and not open to fail_next. An unknown view and a view whose `memory` is unset give
  // the same error.
  Result<std::uint64_t> memory_use(std::string_view l) override {
    std::lock_guard lock{f_.mutex_};
    auto found = f_.views_.find(l);
    if (found == f_.views_.end() || !found->second.memory)
      return fail("no process to read");
    return *found->second.memory;
  }
  Status show_notification(std::string_view l, const platform::NotificationText& text) override {
    return act("show_notification", l, [&](FakeView& v) -> Status {
      if (v.options.program_page)
        return fail("not for program pages");
      // notifications_ and notification_clicks_ are matched by index, so an entry must be added to
      // both under one lock. The last value is false here and true for those from
      // send_notification().
      f_.notifications_.push_back({v.options.label, text, false});
      f_.notification_clicks_.push_back(v.options.hooks.requests.notification_clicked);
      return {};
    });
  }

 private:
  // Shared path of most view calls: injected failure, look-up, log entry, then the change.
  // `change` may return nothing, which counts as success, or a Status, which is passed on. Unlike
  // the window version, a logged call can therefore still have failed.
  template <class F>
  Status act(const char* operation, std::string_view label, F change) {
    return f_.marshal<Status>([&]() -> Status {
      std::lock_guard lock{f_.mutex_};
      if (auto failed = f_.take_failure(std::string{"view."} + operation); !failed)
        return failed;
      auto found = f_.views_.find(label);
      if (found == f_.views_.end())
        return fail(no_view(label));
      f_.record(std::string{"view."} + operation + " " + std::string{label});
      if constexpr (std::is_same_v<decltype(change(found->second)), Status>) {
        return change(found->second);
      } else {
        change(found->second);
        return {};
      }
    });
  }

  FakePlatform& f_;
};

class FakeDialogsImpl final : public platform::Dialogs {
 public:
  explicit FakeDialogsImpl(FakePlatform& f) : f_(f) {}
  // Returns at once, with no user to wait for. Both kinds of box go to boxes_ in call order and
  // differ only in their log entry.
  void message_box(std::string_view title, std::string_view text) override {
    std::lock_guard lock{f_.mutex_};
    f_.record("message_box " + std::string{title});
    f_.boxes_.emplace_back(title, text);
  }
  void post_message_box(std::string_view title, std::string_view text) override {
    std::lock_guard lock{f_.mutex_};
    f_.record("post_message_box " + std::string{title});
    f_.boxes_.emplace_back(title, text);
  }

 private:
  FakePlatform& f_;
};

class FakeDesktopImpl final : public platform::Desktop {
 public:
  explicit FakeDesktopImpl(FakePlatform& f) : f_(f) {}
  Status open_with_default_handler(std::string_view address) override {
    std::lock_guard lock{f_.mutex_};
    f_.record("open " + std::string{address});
    // Unlike a failure set with fail_next, this result is not used up: opening keeps failing until
    // the test sets it back. The attempt is logged, but the address joins opened_ on success
    // alone.
    if (!f_.next_open_result)
      return f_.next_open_result;
    f_.opened_.emplace_back(address);
    return {};
  }
  void set_program_icon(std::vector<platform::Image> icon) override {
    std::lock_guard lock{f_.mutex_};
    f_.record("program_icon " + std::to_string(icon.size()));
    f_.program_icon_ = std::move(icon);
  }
  void set_launcher_count(std::int64_t count) override {
    std::lock_guard lock{f_.mutex_};
    f_.record("launcher_count " + std::to_string(count));
    f_.launcher_counts_.push_back(count);
  }
  // Starts nothing. The arguments are joined by spaces, so {"a", "b"} is logged as `start_program
  // a b`, and the entry is written even when an injected failure is returned.
  Status start_program(const std::vector<std::string>& args) override {
    std::lock_guard lock{f_.mutex_};
    std::string entry = "start_program";
    for (const auto& arg : args) entry += " " + arg;
    f_.record(entry);
    return f_.take_failure("start_program");
  }

 private:
  FakePlatform& f_;
};

class FakeNetworkImpl final : public platform::Network {
 public:
  explicit FakeNetworkImpl(FakePlatform& f) : f_(f) {}
  bool available() override {
    std::lock_guard lock{f_.mutex_};
    return f_.network_available;
  }

 private:
  FakePlatform& f_;
};

class FakeTrayImpl final : public platform::Tray {
 public:
  explicit FakeTrayImpl(FakePlatform& f) : f_(f) {}
  // There can be one tray icon: a second call fails and keeps the first options. An injected
  // failure leaves no icon, so the call can be tried again.
  Status create(const platform::TrayOptions& options) override {
    std::lock_guard lock{f_.mutex_};
    if (auto failed = f_.take_failure("tray.create"); !failed)
      return failed;
    if (f_.tray_)
      return fail("the tray icon exists already");
    f_.record("tray.create");
    f_.tray_ = options;
    return {};
  }
  bool host_present() override {
    std::lock_guard lock{f_.mutex_};
    f_.record("tray.host_present");
    return f_.tray_host;
  }
  // States are appended, so a test sees each step and not just the latest. Whether an icon was
  // created is not checked.
  Status set_state(const platform::TrayState& state) override {
    std::lock_guard lock{f_.mutex_};
    f_.record("tray.state");
    f_.tray_states_.push_back(state);
    return {};
  }

 private:
  FakePlatform& f_;
};

// Each implementation keeps a reference to this object, so the fake has to stay at one address for
// as long as they are in use.
FakePlatform::FakePlatform()
    : loop_(std::make_unique<FakeLoopImpl>(*this)),
      windows_api_(std::make_unique<FakeWindowsImpl>(*this)),
      views_api_(std::make_unique<FakeViewsImpl>(*this)),
      dialogs_api_(std::make_unique<FakeDialogsImpl>(*this)),
      desktop_api_(std::make_unique<FakeDesktopImpl>(*this)),
      tray_api_(std::make_unique<FakeTrayImpl>(*this)),
      network_api_(std::make_unique<FakeNetworkImpl>(*this)) {}

// The thread uses this object's members and must end before they are destroyed; destroying a
// std::thread that is still joinable would also end the program.
FakePlatform::~FakePlatform() {
  stop_ui_thread();
}

// Does nothing if the thread is running already. Without this call, posted tasks run when the test
// calls run_posted() or advance().
void FakePlatform::start_ui_thread() {
  std::lock_guard lock{mutex_};
  if (ui_thread_running_)
    return;
  ui_thread_running_ = true;
  ui_thread_stopping_ = false;
  ui_thread_ = std::thread{[this] { ui_thread_main(); }};
  // Set while mutex_ is still held. The new thread needs that lock before it can run its first
  // task, so on_ui_thread() cannot give a wrong answer in that task.
  ui_thread_id_ = ui_thread_.get_id();
}

// Lets the thread finish what is queued, then waits for it. Must not be called on the UI thread,
// which cannot join itself. Afterwards the thread can be started again.
void FakePlatform::stop_ui_thread() {
  {
    std::lock_guard lock{mutex_};
    if (!ui_thread_running_)
      return;
    ui_thread_stopping_ = true;
  }
  ui_wake_.notify_all();
  // Joined without the lock, as the thread needs mutex_ to empty the queue and leave.
  ui_thread_.join();
  std::lock_guard lock{mutex_};
  ui_thread_running_ = false;
  ui_thread_id_ = {};
}

// With no UI thread running, whichever thread asks counts as the UI thread, so single-threaded
// tests pass such checks.
bool FakePlatform::on_ui_thread() const {
  std::lock_guard lock{mutex_};
  return !ui_thread_running_ || std::this_thread::get_id() == ui_thread_id_;
}

std::size_t FakePlatform::ui_trips() const {
  std::lock_guard lock{mutex_};
  return ui_trips_;
}

// Queues the work and blocks until it has run. It needs a running UI thread and must be called
// from another one, without mutex_ held: otherwise nothing could take the task and the wait would
// not end. The task may refer to the locals here because this function does not return before the
// task has set `done`.
void FakePlatform::hand_to_ui_thread(const std::function<void()>& work) {
  std::mutex done_mutex;
  std::condition_variable done_signal;
  bool done = false;
  {
    std::lock_guard lock{mutex_};
    ++ui_trips_;
    posted_.push_back([&] {
      work();
      std::lock_guard done_lock{done_mutex};
      done = true;
      // Signalled with done_mutex held. The waiter owns the condition variable on its stack and
      // could return and destroy it if the lock were released first.
      done_signal.notify_all();
    });
  }
  ui_wake_.notify_all();
  std::unique_lock done_lock{done_mutex};
  done_signal.wait(done_lock, [&] { return done; });
}

// Runs tasks one at a time in the order they were posted. A stop takes effect once the queue is
// empty, so tasks posted before it, and tasks those tasks post, still run.
void FakePlatform::ui_thread_main() {
  std::unique_lock lock{mutex_};
  for (;;) {
    ui_wake_.wait(lock, [this] { return ui_thread_stopping_ || !posted_.empty(); });
    if (posted_.empty())
      return;  // stopping, and nothing is left to run
    platform::UiTask task = std::move(posted_.front());
    posted_.pop_front();
    // Released while the task runs, so other threads can post and the task can wait for them.
    lock.unlock();
    task();
    lock.lock();
  }
}

// The result refers to the implementations owned by this object, so it must not be used after the
// fake is gone.
platform::Platform FakePlatform::platform() {
  return platform::Platform{*loop_,        *windows_api_, *views_api_,  *dialogs_api_,
                            *desktop_api_, *tray_api_,    *network_api_};
}

// Makes the next call of one operation fail, named as in the log: `window.create`,
// `view.navigate`, `tray.create`. It waits until that operation is tried and works once; setting
// it again before then replaces the text.
void FakePlatform::fail_next(const std::string& operation, const std::string& error) {
  std::lock_guard lock{mutex_};
  failures_[operation] = error;
}

// Call with mutex_ held. Returns the failure set for the operation and removes it, or success if
// there is none.
Status FakePlatform::take_failure(const std::string& operation) {
  auto found = failures_.find(operation);
  if (found == failures_.end())
    return {};
  std::string error = found->second;
  failures_.erase(found);
  return fail(error);
}

// Call with mutex_ held, so that the entry and the change it describes are seen together.
void FakePlatform::record(std::string entry) {
  log_.push_back(std::move(entry));
}

// Runs posted tasks on the calling thread until none is left, including those posted along the
// way; a task that posts itself again each time would keep this from returning. The lock is
// dropped before each task.
void FakePlatform::run_posted() {
  for (;;) {
    platform::UiTask task;
    {
      std::lock_guard lock{mutex_};
      if (posted_.empty())
        return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

std::chrono::steady_clock::time_point FakePlatform::now() const {
  std::lock_guard lock{mutex_};
  return now_;
}

// Moves the fake clock on and runs what falls due, earliest first. With tasks due at 10 and 30 ms
// and the clock at 0, advance(20) runs the first with now() at 10, then leaves the clock at 20 and
// the second waiting. A task due exactly at the end runs as well.
void FakePlatform::advance(std::chrono::milliseconds step) {
  std::chrono::steady_clock::time_point end;
  {
    std::lock_guard lock{mutex_};
    end = now_ + step;
  }
  for (;;) {
    platform::UiTask task;
    {
      std::lock_guard lock{mutex_};
      // Looked up afresh in each round, since a task may add others. One due at 5 ms that asks for
      // another 5 ms each time runs four times in a step of 20.
      auto first = delayed_.begin();
      if (first == delayed_.end() || first->first > end)
        break;
      // Shows the task its own due time. The max keeps the clock from going back for a task added
      // with a negative delay.
      now_ = std::max(now_, first->first);
      task = std::move(first->second);
      delayed_.erase(first);
    }
    task();
    // What the task posted runs at the same clock time, before the next delayed task.
    run_posted();
  }
  {
    std::lock_guard lock{mutex_};
    now_ = end;
  }
  run_posted();
}

std::size_t FakePlatform::delayed() const {
  std::lock_guard lock{mutex_};
  return delayed_.size();
}

std::vector<platform::TrayState> FakePlatform::tray_states() const {
  std::lock_guard lock{mutex_};
  return tray_states_;
}

std::vector<platform::Image> FakePlatform::program_icon() const {
  std::lock_guard lock{mutex_};
  return program_icon_;
}

std::vector<std::int64_t> FakePlatform::launcher_counts() const {
  std::lock_guard lock{mutex_};
  return launcher_counts_;
}

std::vector<std::string> FakePlatform::log() const {
  std::lock_guard lock{mutex_};
  return log_;
}

void FakePlatform::clear_log() {
  std::lock_guard lock{mutex_};
  log_.clear();
}

// Plays a page calling window.open with an address. The `wanted` hook decides: refused ends it,
// none passes the address on as an ordinary new window, and another answer leads to a popup
// request. The answer is returned even when the address went to new_window instead. An unknown
// opener gives none.
platform::PopupChance FakePlatform::open_popup(std::string_view opener, const std::string& origin,
                                               const std::string& address, base::LogicalSize asked,
                                               bool keeps_opener) {
  platform::WebViewHooks hooks;
  {
    std::lock_guard lock{mutex_};
    auto found = views_.find(opener);
    if (found == views_.end())
      return platform::PopupChance::none;
    // Copied so that the hooks run without the lock and keep working if one of them closes the
    // opener.
    hooks = found->second.options.hooks;
  }
  auto chance = platform::PopupChance::none;
  if (hooks.popups.wanted)
    chance = hooks.popups.wanted(origin, false);
  if (chance == platform::PopupChance::refused)
    return chance;
  if (chance == platform::PopupChance::none) {
    if (hooks.navigation.new_window)
      hooks.navigation.new_window(address);
    return chance;
  }
  // The page gave up its link to the opener, so the popup that was granted is handed back through
  // `dropped` and the address opens as an ordinary window. `dropped` is called without a check and
  // must be set by then.
  if (!keeps_opener) {
    hooks.popups.dropped(origin);
    if (hooks.navigation.new_window)
      hooks.navigation.new_window(address);
    return chance;
  }
  request_popup(hooks, {std::string{opener}, origin, address, false, asked, screen_room});
  return chance;
}

// Plays window.open without an address. If the `wanted` hook says possible, the blank is held
// until fill_blank() gives it an address or the program closes it through the function passed to
// `held`.
platform::PopupChance FakePlatform::open_blank(std::string_view opener, const std::string& origin) {
  platform::WebViewHooks hooks;
  {
    std::lock_guard lock{mutex_};
    auto found = views_.find(opener);
    if (found == views_.end())
      return platform::PopupChance::none;
    hooks = found->second.options.hooks;
  }
  auto chance = platform::PopupChance::none;
  if (hooks.popups.wanted)
    chance = hooks.popups.wanted(origin, true);
  // The engine's window.open gets nothing: there is no address to hand on.
  if (chance != platform::PopupChance::possible)
    return chance;
  auto blank = std::make_shared<HeldBlank>(HeldBlank{std::string{opener}, origin, hooks});
  {
    std::lock_guard lock{mutex_};
    blanks_.push_back(blank);
  }
  if (hooks.popups.held) {
    // The weak pointer leaves blanks_ as the owner. Once the blank has been filled or closed the
    // pointer expires, and calling this function late does nothing.
    hooks.popups.held(origin, [this, weak = std::weak_ptr<HeldBlank>(blank)] {
      auto held = weak.lock();
      if (!held)
        return;
      {
        std::lock_guard lock{mutex_};
        std::erase(blanks_, held);
        record("blank.closed");
      }
      // Called after the lock is released, so the hook can call back into the fake.
      held->hooks.popups.dropped(held->origin);
    });
  }
  return chance;
}

// Takes the blank held longest and requests its popup. An empty address means the opener wrote the
// page itself, which sets `written` in the request. Returns false if no blank is held.
bool FakePlatform::fill_blank(const std::string& address, base::LogicalSize asked) {
  std::shared_ptr<HeldBlank> held;
  {
    std::lock_guard lock{mutex_};
    if (blanks_.empty())
      return false;
    held = blanks_.front();
    blanks_.erase(blanks_.begin());
  }
  request_popup(held->hooks,
                {held->opener, held->origin, address, address.empty(), asked, screen_room});
  return true;
}

std::size_t FakePlatform::blanks_held() const {
  std::lock_guard lock{mutex_};
  return blanks_.size();
}

// Asks the program for a popup window and builds it when the answer comes, which may be later. An
// empty answer falls back to an ordinary new window.
void FakePlatform::request_popup(const platform::WebViewHooks& hooks,
                                 const platform::PopupRequest& request) {
  const std::string address = request.address;
  // Holds copies of the hooks and the address because `hooks` and `request` may be gone when the
  // answer comes. A written page has no address, so there is nothing to open in its place.
  auto new_window = [hooks, address] {
    if (hooks.navigation.new_window && !address.empty())
      hooks.navigation.new_window(address);
  };
  // A written page shows its opener's address.
  const std::string shown = request.written ? request.origin + "/" : address;
  hooks.popups.requested(request,
                         [this, new_window, shown](std::optional<platform::PopupWindow> popup) {
                           if (!popup) {
                             // Runs before the lock is taken, so the hook is free to call the
                             // fake.
                             new_window();
                             return;
                           }
                           std::lock_guard lock{mutex_};
                           record("popup.open " + popup->label);
                           FakeWindow window;
                           window.options.label = popup->label;
                           window.options.owner = popup->owner;
                           window.options.size = popup->size;
                           window.size = {static_cast<int>(std::lround(popup->size.width)),
                                          static_cast<int>(std::lround(popup->size.height))};
                           window.visible = true;
                           window.popup = true;
                           window.closed = popup->closed;
                           windows_[popup->label] = window;
                           FakeView view;
                           view.options.label = popup->label;
                           // Window and view share one label. in_popup() and close_popup() rely on
                           // this to get from one to the other.
                           view.options.window = popup->label;
                           view.options.hooks = popup->hooks;
                           view.options.address = shown;
                           view.address = shown;
                           views_[popup->label] = view;
                         });
}

// Plays the user closing a popup. An unknown label or an ordinary window is ignored. The window
// and its view are removed first and the `closed` handler runs last, without the lock, so it finds
// them gone.
void FakePlatform::close_popup(std::string_view label) {
  std::function<void()> closed;
  {
    std::lock_guard lock{mutex_};
    auto found = windows_.find(label);
    if (found == windows_.end() || !found->second.popup)
      return;
    record("popup.close " + std::string{label});
    closed = found->second.closed;
    windows_.erase(found);
    // Needs a std::string: unlike find, erasing by a string_view is not offered by the containers
    // before C++23.
    views_.erase(std::string{label});
  }
  if (closed)
    closed();
}

// The pointer stays good until the entry is removed, but the lock ends with this call. Use it
// while no other thread is changing the window. Null for an unknown label; view() works alike.
FakeWindow* FakePlatform::window(std::string_view label) {
  std::lock_guard lock{mutex_};
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

FakeView* FakePlatform::view(std::string_view label) {
  std::lock_guard lock{mutex_};
  auto found = views_.find(label);
  return found == views_.end() ? nullptr : &found->second;
}

std::vector<std::pair<std::string, std::string>> FakePlatform::allowed_certificates() const {
  std::lock_guard lock{mutex_};
  return allowed_certificates_;
}

std::vector<std::string> FakePlatform::opened_addresses() const {
  std::lock_guard lock{mutex_};
  return opened_;
}

std::vector<std::pair<std::string, std::string>> FakePlatform::message_boxes() const {
  std::lock_guard lock{mutex_};
  return boxes_;
}

std::optional<int> FakePlatform::exit_requested() const {
  std::lock_guard lock{mutex_};
  return exit_code_;
}

std::optional<platform::TrayOptions> FakePlatform::tray() const {
  std::lock_guard lock{mutex_};
  return tray_;
}

// Gives the waiting icon fetch its result. Returns false when the view is unknown or has no fetch
// waiting, so a second answer to the same fetch is not delivered.
bool FakePlatform::answer_icon(std::string_view label, Result<std::vector<platform::Image>> icon) {
  platform::IconHandler done;
  {
    std::lock_guard lock{mutex_};
    // view() takes mutex_ again while it is held here, which works because the lock is re-entrant.
    FakeView* found = view(label);
    if (found == nullptr || !found->icon_fetch)
      return false;
    done = std::move(found->icon_fetch->done);
    // Cleared before the handler is called, so the handler can start a new fetch without having it
    // wiped.
    found->icon_fetch.reset();
  }
  done(std::move(icon));
  return true;
}

void FakePlatform::set_spelling_dictionaries(platform::SpellingDictionaries dictionaries) {
  std::lock_guard lock{mutex_};
  spelling_dictionaries_ = std::move(dictionaries);
}

std::optional<std::vector<std::string>> FakePlatform::spelling_languages() const {
  std::lock_guard lock{mutex_};
  return spelling_languages_;
}

std::vector<std::string> FakePlatform::content_filters() const {
  std::lock_guard lock{mutex_};
  return content_filters_;
}

std::map<std::string, std::string> FakePlatform::filter_store() const {
  std::lock_guard lock{mutex_};
  return filter_store_;
}

platform::NetworkProxy FakePlatform::network_proxy() const {
  std::lock_guard lock{mutex_};
  return network_proxy_;
}

FakePlatform::NotificationPermissions FakePlatform::notification_permissions() const {
  std::lock_guard lock{mutex_};
  return notification_permissions_;
}

// The hooks for requests made by a page, or nothing for an unknown view or a program page.
// Returned as a copy, so callers use them without holding the lock.
std::optional<platform::PageRequestHooks> FakePlatform::requests_of(std::string_view label) {
  std::lock_guard lock{mutex_};
  auto found = views_.find(label);
  if (found == views_.end() || found->second.options.program_page)
    return std::nullopt;
  return found->second.options.hooks.requests;
}

// Plays a page asking for a permission. Where there is no hook to ask, the answer is no, given
// before this returns. The view's label replaces what the test put in the request.
void FakePlatform::request_permission(std::string_view label, platform::PermissionRequest request,
                                      platform::PermissionAnswer answer) {
  const auto hooks = requests_of(label);
  if (!hooks || !hooks->permission) {
    answer(false);
    return;
  }
  request.view = std::string{label};
  hooks->permission(request, std::move(answer));
}

// Nothing means that no one could be asked, which is not the same as a state the hook returned.
std::optional<platform::PermissionState> FakePlatform::permission_state(
    std::string_view label, std::string_view origin, platform::PermissionKind kind) {
  const auto hooks = requests_of(label);
  if (!hooks || !hooks->permission_state)
    return std::nullopt;
  return hooks->permission_state(origin, kind);
}

// Plays a page showing a notification. The hook may change the text, or return nothing to hold the
// notification back. Returns true only if it was shown.
bool FakePlatform::send_notification(std::string_view label, const std::string& origin,
                                     platform::NotificationText text) {
  const auto hooks = requests_of(label);
  if (!hooks)
    return false;
  // Copied first, so the text is shown as the page wrote it when there is no hook, while the
  // original can be moved into the hook's argument.
  std::optional<platform::NotificationText> shown = text;
  if (hooks->notification)
    shown = hooks->notification({std::string{label}, origin, std::move(text)});
  if (!shown)
    return false;
  std::lock_guard lock{mutex_};
  record("notification " + std::string{label});
  notifications_.push_back({std::string{label}, std::move(*shown), true});
  notification_clicks_.push_back(hooks->notification_clicked);
  return true;
}

std::vector<FakeNotification> FakePlatform::notifications() const {
  std::lock_guard lock{mutex_};
  return notifications_;
}

// `index` counts in the order of notifications(); one past the end is ignored. The entry stays, so
// it can be clicked again, and the handler runs without the lock.
void FakePlatform::click_notification(std::size_t index) {
  std::function<void(std::string_view)> clicked;
  std::string label;
  {
    std::lock_guard lock{mutex_};
    if (index >= notifications_.size())
      return;
    clicked = notification_clicks_[index];
    label = notifications_[index].view;
  }
  if (clicked)
    clicked(label);
}

bool FakePlatform::in_popup(std::string_view label) const {
  std::lock_guard lock{mutex_};
  auto found = windows_.find(label);
  return found != windows_.end() && found->second.popup;
}

// Plays alert, confirm and the like. Returns false if no hook takes the dialog or the view is in a
// popup; `answer` is then not called, and the test must not wait for it.
bool FakePlatform::open_script_dialog(std::string_view label, platform::ScriptDialog dialog,
                                      platform::ScriptDialogAnswer answer) {
  const auto hooks = requests_of(label);
  if (!hooks || !hooks->script_dialog || in_popup(label))
    return false;
  dialog.view = std::string{label};
  hooks->script_dialog(dialog, std::move(answer));
  return true;
}

// Follows the same rules as open_script_dialog(), popups included: on false the answer is not
// called.
bool FakePlatform::ask_leave_question(std::string_view label,
                                      std::function<void(bool leave)> answer) {
  const auto hooks = requests_of(label);
  if (!hooks || !hooks->leave_question || in_popup(label))
    return false;
  hooks->leave_question(label, std::move(answer));
  return true;
}

// Gives the role the test chose and keeps what was asked in `hand_over`, so both sides of a
// hand-over can be checked.
Result<platform::InstanceRole> FakeRuntime::claim_instance(std::string_view identifier,
                                                           platform::HandOver asked) {
  calls.push_back("claim_instance " + std::string{identifier});
  hand_over = asked;
  return role;
}

// Noted in `calls` and also in the platform's log, which shows where it came among the window and
// view steps. Both are written even when an error is returned.
Result<std::unique_ptr<platform::KeyboardConnection>> FakeRuntime::open_keyboard() {
  calls.push_back("open_keyboard");
  {
    std::lock_guard lock{fake_.mutex_};
    fake_.record("runtime.open_keyboard");
  }
  if (!keyboard_result)
    return std::unexpected(keyboard_result.error());
  return keyboard.connect();
}

// Plays a page sending a command to the program. If the view is unknown the command still goes
// out, with no caller. The reply is delivered through the loop, so it arrives when posted tasks
// run and not during this call.
void FakeRuntime::command_from_page(std::string_view label, std::optional<std::string> message_json,
                                    std::function<void(std::string reply)> replied) {
  std::optional<platform::Caller> caller;
  if (const FakeView* view = fake_.view(label)) {
    // "scheme://host" of the page the view shows, as a backend knows it.
    const std::string& address = view->address;
    // The search for the end of the origin starts three characters on, past `://`, so the slashes
    // of the scheme do not end it. Unlike address_parts, this keeps the port and the case. An
    // address without `://` gives an empty origin.
    const auto scheme_end = address.find("://");
    const std::string origin =
        scheme_end == std::string::npos
            ? std::string{}
            : address.substr(0, address.find_first_of("/?#", scheme_end + 3));
    caller = platform::Caller{std::string{label}, view->options.window, origin};
  }
  // Refers to the loop owned by the fake and not to the temporary Platform, so a reply that comes
  // after this function returns can still be posted.
  platform::EventLoop& loop = fake_.platform().loop;
  platform::take_command_call(events.command, caller, message_json,
                              [&loop, replied = std::move(replied)](std::string reply) {
                                loop.post([replied, reply = std::move(reply)] { replied(reply); });
                              });
}

// Keeps the configuration and the events even when start_result is an error, so a test can look at
// what was passed.
Status FakeRuntime::start(platform::RuntimeConfig runtime_config, platform::Events runtime_events) {
  calls.push_back("start");
  config = std::move(runtime_config);
  events = std::move(runtime_events);
  return start_result;
}

// Plays the whole life of the loop without blocking: the test's script in while_running, then the
// posted tasks left over, then the exit event. Delayed tasks are not run.
int FakeRuntime::run() {
  calls.push_back("run");
  if (while_running)
    while_running(*this);
  fake_.run_posted();
  calls.push_back("exit");
  if (events.process.exit)
    events.process.exit();
  // Read after the exit event, so a code requested in that handler counts too. Without a request
  // the result is 0.
  return fake_.exit_requested().value_or(0);
}

}  // namespace pelt::testing
