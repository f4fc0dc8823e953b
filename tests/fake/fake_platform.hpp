#pragma once

// An in-memory runtime for testing host logic: windows and views are
// records, every call is logged in order, and any operation can be told to
// fail once.
//
// By default there is no UI thread: every thread counts as it, posted work
// waits for run_posted(), and run_and_wait() runs its task at once under the
// fake's lock. start_ui_thread() gives the fake a real UI thread that keeps
// the runtime's threading contract: posted work runs there, and a call from
// any other thread is handed to it and waited for (one "trip").

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime.hpp"
#include "tests/fake/fake_desktop_shortcuts.hpp"
#include "tests/fake/fake_keyboard.hpp"

namespace pelt::testing {

struct FakeWindow {
  platform::WindowOptions options;
  std::string title;
  bool visible = false;
  bool minimised = false;
  bool maximised = false;
  bool enabled = true;
  bool urgent = false;
  std::optional<platform::FrameTheme> frame_theme;
  base::PhysicalSize size;
  base::PhysicalPosition position;
  double scale = 1;
  bool full_screen = false;
  // A page's popup (PopupWindow): it goes with its owner and comes back
  // with it; `closed` is the host's, called when it ends.
  bool popup = false;
  bool hidden_with_owner = false;
  std::function<void()> closed;
};

struct FakeView {
  platform::WebViewOptions options;
  base::LogicalRect bounds;
  std::string address;
  std::vector<std::string> scripts_run;
  double zoom = 1;
  // The user's style and script, as created or last set.
  std::optional<platform::UserContent> user_content;
  // Every find step, with its text.
  std::vector<std::pair<platform::FindStep, std::string>> finds;
  // Its stand-in picture has gone (or it never had one).
  bool revealed = false;
  // The picture WebViews::stand_in put back, until reveal().
  std::optional<platform::BarPicture> stand_in;
  // How many times the host ended its process.
  int processes_ended = 0;
  // The host's pings the page has not answered yet (WebViews::ping); a test
  // answers them for the page.
  std::vector<std::function<void()>> pings;
  // The latest ask_to_leave still waiting: the test answers it for the page.
  std::function<void(bool leave)> leaving;
  // The latest would_ask_to_leave, read_place and keep_last_frame still
  // waiting: the test answers them for the page and the engine.
  std::function<void(bool asks)> leave_check;
  std::function<void(std::optional<platform::PagePlace> place)> place_asked;
  std::function<void(bool kept)> frame_asked;
  // The page's last frame is up in its place (keep_last_frame), until
  // reveal() or the next navigation's page (the test says when).
  bool last_frame = false;
  // What memory_use answers; none fails.
  std::optional<std::uint64_t> memory;
  // The icon fetch the host asked for last, until it is answered
  // (answer_icon) or dropped.
  struct IconFetch {
    std::string address;
    platform::IconLimits limits;
    platform::IconHandler done;
  };
  std::optional<IconFetch> icon_fetch;
};

// Whether the engine would give a document at `address` user content
// allowed on `patterns` (platform::UserContent::allowed), as the engine
// matches them: the scheme, then the host alone or, for "*.host", the host
// and the names under it (no port), then the path against a "*" glob.
bool user_content_matches(const std::vector<std::string>& patterns, std::string_view address);

// A notification on the desktop.
struct FakeNotification {
  std::string view;  // in whose name it shows
  platform::NotificationText text;
  // Sent by the page itself; else shown for it (WebViews::show_notification).
  bool from_page = false;
};

// How the fake logs a view action, e.g. "go_back".
std::string action_name(platform::ViewAction action);

// The native handle the fake gives the window labelled `label`.
std::uint64_t handle_of(std::string_view label);

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;
  platform::Platform platform();

  // From now on a thread of the fake's own is the UI thread (see above).
  void start_ui_thread();
  // Runs what is queued, then ends the UI thread; later calls run inline.
  void stop_ui_thread();
  bool on_ui_thread() const;
  // How many times a call from another thread waited for the UI thread.
  std::size_t ui_trips() const;

  // Makes the next call of `operation` (e.g. "set_bounds") fail with `error`.
  void fail_next(const std::string& operation, const std::string& error);

  // Runs everything posted so far, and what that posts in turn.
  void run_posted();

  // The fake's clock, which only advance() moves. Work posted with a delay
  // becomes due on this clock.
  std::chrono::steady_clock::time_point now() const;
  // Moves the clock on by `step`, running each delayed task as it falls due
  // (in order of due time) and then what is posted.
  void advance(std::chrono::milliseconds step);
  // How many delayed tasks wait.
  std::size_t delayed() const;

  std::vector<std::string> log() const;
  void clear_log();

  // Direct access for assertions and set-up; hold no reference across calls
  // that may add or remove windows or views.
  FakeWindow* window(std::string_view label);
  FakeView* view(std::string_view label);
  std::vector<std::string> opened_addresses() const;
  // Every certificate allowed (WebViews::allow_certificate): host, SHA-256.
  std::vector<std::pair<std::string, std::string>> allowed_certificates() const;
  std::vector<std::pair<std::string, std::string>> message_boxes() const;
  std::optional<int> exit_requested() const;
  // The tray icon as created, if it was.
  std::optional<platform::TrayOptions> tray() const;
  // Every state the tray icon was given, oldest first.
  std::vector<platform::TrayState> tray_states() const;
  // The program icon as last set (empty: the program's own).
  std::vector<platform::Image> program_icon() const;
  // Every launcher count sent, oldest first.
  std::vector<std::int64_t> launcher_counts() const;

  // A page's requests, as the engine hands them to the view labelled
  // `label` (its PageRequestHooks), with the engine's ways where a hook is
  // missing. Program pages ask nothing.
  //
  // The page asks for a permission; without a hook (or a view) it is
  // denied at once.
  void request_permission(std::string_view label, platform::PermissionRequest request,
                          platform::PermissionAnswer answer);
  // The page asks what it would get; none: the engine's own answer.
  std::optional<platform::PermissionState> permission_state(std::string_view label,
                                                            std::string_view origin,
                                                            platform::PermissionKind kind);
  // The page at `origin` sends a notification: what the view's hook lets
  // through goes on the desktop. True when something was shown.
  bool send_notification(std::string_view label, const std::string& origin,
                         platform::NotificationText text);
  // Every notification put on the desktop, oldest first.
  std::vector<FakeNotification> notifications() const;
  // The user clicks notification `index` (of notifications()): the hook of
  // the view it was shown for, as it was when the notification was shown.
  void click_notification(std::size_t index);
  // The page opens a dialog, or asks its leave question; false when the
  // engine would ask in its own dialog: the view has no hook for it, or it
  // is a popup's (PopupWindow::hooks).
  bool open_script_dialog(std::string_view label, platform::ScriptDialog dialog,
                          platform::ScriptDialogAnswer answer);
  bool ask_leave_question(std::string_view label, std::function<void(bool leave)> answer);

  // Answers the icon fetch running in `label` with `icon`, as the engine
  // would once it has fetched and read it. False when none runs.
  bool answer_icon(std::string_view label, Result<std::vector<platform::Image>> icon);

  // What the engine was last told about notifications: allowed origins,
  // denied origins.
  struct NotificationPermissions {
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
  };
  NotificationPermissions notification_permissions() const;
  // The proxy the engine was last told to use.
  platform::NetworkProxy network_proxy() const;
  // The dictionaries the checker reports; the languages it was last told
  // to check (nothing: its defaults).
  void set_spelling_dictionaries(platform::SpellingDictionaries dictionaries);
  std::optional<std::vector<std::string>> spelling_languages() const;
  // The filters every website view blocks with (use_content_filters), and
  // what the filter stores hold, by "folder/identifier".
  std::vector<std::string> content_filters() const;
  std::map<std::string, std::string> filter_store() const;

  // A page of view `opener` at `origin` opens `address` in a window of its
  // own after a click, as the engine would offer it: the view's popup
  // hooks are asked, and the popup the host answers with (now or later)
  // becomes a window and a view, shown. `keeps_opener` false is a
  // noopener window. Returns the hook's chance; an open that does not
  // become a popup goes the new-window way, as in the engine.
  platform::PopupChance open_popup(std::string_view opener, const std::string& origin,
                                   const std::string& address, base::LogicalSize asked = {},
                                   bool keeps_opener = true);
  // A page of view `opener` at `origin` opens a window without an address
  // (window.open("") or "about:blank") after a click. A `possible` window
  // is held, oldest first, until fill_blank() gives it content or the
  // host's give_up closes it.
  platform::PopupChance open_blank(std::string_view opener, const std::string& origin);
  // The oldest held blank window is sent to `address` or, with an empty
  // one, the page writes into it. False when none is held.
  bool fill_blank(const std::string& address, base::LogicalSize asked = {});
  std::size_t blanks_held() const;
  // The popup's page closes its window (window.close()).
  void close_popup(std::string_view label);
  // The work area open_popup() reports.
  base::LogicalSize screen_room{1920, 1050};

  // Which window the desktop says is active, as its handle (0: none).
  // Focusing a window makes it active; hiding or minimising it leaves none.
  void set_active_handle(std::uint64_t handle);
  // The desktop's monitors, as Windows::monitors answers (primary first).
  void set_monitors(std::vector<base::PhysicalRect> monitors);

  // Tests may set these before the code under test runs.
  Status next_open_result;        // what open_with_default_handler answers
  bool tray_host = true;          // what the tray's host_present answers
  bool network_available = true;  // what Network::available answers

 private:
  struct HeldBlank {
    std::string opener;
    std::string origin;
    platform::WebViewHooks hooks;
  };
  void request_popup(const platform::WebViewHooks& hooks, const platform::PopupRequest& request);
  std::vector<std::shared_ptr<HeldBlank>> blanks_;

  friend class FakeLoopImpl;
  friend class FakeWindowsImpl;
  friend class FakeViewsImpl;
  friend class FakeDialogsImpl;
  friend class FakeDesktopImpl;
  friend class FakeRuntime;
  friend class FakeTrayImpl;
  friend class FakeNetworkImpl;

  Status take_failure(const std::string& operation);
  void record(std::string entry);
  // The page-request hooks of a view that is not a program page.
  std::optional<platform::PageRequestHooks> requests_of(std::string_view label);
  bool in_popup(std::string_view label) const;

  // Runs `work` as the runtime would: inline on the UI thread (or when the
  // fake has none), else handed to the UI thread while the caller waits.
  template <class T>
  T marshal(const std::function<T()>& work) {
    if (on_ui_thread())
      return work();
    std::optional<T> answer;
    hand_to_ui_thread([&] { answer.emplace(work()); });
    return std::move(*answer);
  }
  void hand_to_ui_thread(const std::function<void()>& work);
  void ui_thread_main();

  mutable std::recursive_mutex mutex_;
  std::map<std::string, FakeWindow, std::less<>> windows_;
  std::map<std::string, FakeView, std::less<>> views_;
  std::map<std::string, std::string> failures_;
  std::vector<std::string> log_;
  std::deque<platform::UiTask> posted_;
  std::condition_variable_any ui_wake_;
  std::thread ui_thread_;
  std::thread::id ui_thread_id_;
  bool ui_thread_running_ = false;
  bool ui_thread_stopping_ = false;
  std::size_t ui_trips_ = 0;
  std::vector<std::string> opened_;
  std::vector<std::pair<std::string, std::string>> boxes_;
  std::optional<int> exit_code_;
  std::uint64_t active_handle_ = 0;
  std::vector<base::PhysicalRect> monitors_{{0, 0, 1920, 1080}};
  std::optional<platform::TrayOptions> tray_;
  std::vector<platform::TrayState> tray_states_;
  std::vector<platform::Image> program_icon_;
  std::vector<std::int64_t> launcher_counts_;
  std::chrono::steady_clock::time_point now_{std::chrono::hours{1}};
  std::multimap<std::chrono::steady_clock::time_point, platform::UiTask> delayed_;
  NotificationPermissions notification_permissions_;
  platform::NetworkProxy network_proxy_;
  platform::SpellingDictionaries spelling_dictionaries_{{"en_US"}, {"en_US"}};
  std::optional<std::vector<std::string>> spelling_languages_;
  std::vector<std::string> content_filters_;
  std::map<std::string, std::string> filter_store_;
  std::vector<std::pair<std::string, std::string>> allowed_certificates_;
  std::vector<FakeNotification> notifications_;
  std::vector<std::function<void(std::string_view view)>> notification_clicks_;

  std::unique_ptr<platform::EventLoop> loop_;
  std::unique_ptr<platform::Windows> windows_api_;
  std::unique_ptr<platform::WebViews> views_api_;
  std::unique_ptr<platform::Dialogs> dialogs_api_;
  std::unique_ptr<platform::Desktop> desktop_api_;
  std::unique_ptr<platform::Tray> tray_api_;
  std::unique_ptr<platform::Network> network_api_;
};

// A runtime around a FakePlatform: the instance role is set by the test and
// run() drains posted work until an exit is requested.
class FakeRuntime final : public platform::Runtime {
 public:
  explicit FakeRuntime(FakePlatform& fake) : fake_(fake) {}

  platform::InstanceRole role = platform::InstanceRole::primary;
  // What the start asked of a running instance, once it has asked.
  std::optional<platform::HandOver> hand_over;
  Status start_result;
  std::optional<platform::RuntimeConfig> config;
  platform::Events events;
  std::vector<std::string> calls;
  // Runs inside run() before the loop drains, as the user would act.
  std::function<void(FakeRuntime&)> while_running;
  // The desktop's keyboard that open_keyboard() connects to, and what it
  // answers.
  FakeKeyboard keyboard;
  Status keyboard_result;
  // The desktop's own shortcuts: an X11 session unless a test says so.
  FakeDesktopShortcuts desktop;

  // The program page in view `label` posts a call to the host, as its
  // binding does (platform/command_channel.hpp): `message_json` is the posted
  // value as JSON text, none for one without a JSON form. The call reaches
  // events.command with the view's identity (no view: none), and the
  // reply text is posted to the UI thread, as a backend answers the page,
  // where `replied` gets it.
  void command_from_page(std::string_view label, std::optional<std::string> message_json,
                         std::function<void(std::string reply)> replied);

  Result<platform::InstanceRole> claim_instance(std::string_view identifier,
                                                platform::HandOver asked) override;
  Status start(platform::RuntimeConfig config, platform::Events events) override;
  int run() override;
  platform::Platform platform() override { return fake_.platform(); }
  Result<std::unique_ptr<platform::KeyboardConnection>> open_keyboard() override;
  platform::DesktopShortcuts& desktop_shortcuts() override { return desktop; }

 private:
  FakePlatform& fake_;
};

}  // namespace pelt::testing
