#pragma once

// The runtime layer: everything the program needs from the desktop, behind
// small interfaces. Modules see only these; the GTK/WebKitGTK/X11 backend
// lives in platform/gtk and an in-memory fake in tests/fake.
//
// Threading contract, shared by every backend: any method may be called from
// any thread. Calls made off the UI thread are handed to the UI thread in the
// order they were made and the caller waits for the answer, so operations
// report their errors and queries their values. Once the event loop has ended
// every such call answers with an error instead of waiting forever.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.hpp"
#include "base/result.hpp"
#include "platform/desktop_shortcuts.hpp"
#include "platform/keyboard.hpp"

namespace pelt::platform {

// Work handed to the UI thread.
using UiTask = std::function<void()>;

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Queues `task` behind everything posted before it. Returns false, dropping
  // the task, once the loop has ended.
  virtual bool post(UiTask task) = 0;
  // Runs `task` on the UI thread and waits until it has run: inline when the
  // caller is the UI thread, else queued like post(). Returns false, without
  // running it, once the loop has ended. An operation made of several UI
  // steps runs as one such task, so no other UI work can slip in between its
  // steps and it costs the caller one trip.
  virtual bool run_and_wait(UiTask task) = 0;
  // Queues `task` to run on the UI thread once `delay` has passed. Returns
  // false, dropping the task, once the loop has ended; a task still waiting
  // when the loop ends never runs.
  virtual bool post_after(std::chrono::milliseconds delay, UiTask task) = 0;
  virtual bool on_ui_thread() const = 0;
  // Ends the loop with `code`; once the loop is gone the process ends at once.
  virtual void request_exit(int code) = 0;
};

enum class FrameTheme { light, dark };

// A small picture: straight (not premultiplied) RGBA, four bytes a pixel,
// row after row, `width` * `height` * 4 bytes.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct WindowOptions {
  std::string label;
  std::string title;
  base::LogicalSize size;
  std::optional<base::LogicalSize> min_size;  // of the client area
  bool centred = true;
  bool resizable = true;
  bool shadow = true;  // frameless windows keep the desktop's shadow
  bool transparent = false;
  bool taskbar = true;  // false: no taskbar / pager entry of its own
  std::string owner;    // label of the owning window, or empty
};

class Windows {
 public:
  virtual ~Windows() = default;
  // Windows are always frameless; the program draws its own bar.
  virtual Status create(const WindowOptions& options) = 0;
  virtual bool exists(std::string_view label) = 0;

  // A window's popups (WebViewHooks::popups) go with it: hiding it hides
  // them, showing it shows again those it hid.
  virtual Status show(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status minimise(std::string_view label) = 0;
  virtual Status unminimise(std::string_view label) = 0;
  virtual Status maximise(std::string_view label) = 0;
  virtual Status unmaximise(std::string_view label) = 0;
  // Full screen, with nothing of the desktop around it; leaving gives back
  // the size and maximised state from before.
  virtual Status set_full_screen(std::string_view label, bool full_screen) = 0;
  virtual Status focus(std::string_view label) = 0;
  virtual Status set_enabled(std::string_view label, bool enabled) = 0;
  virtual Status set_title(std::string_view label, std::string_view title) = 0;
  // Where the desktop leaves the window's edge to the program (no
  // compositor, so no shadow), the edge takes this theme's colours.
  virtual Status set_frame_theme(std::string_view label, FrameTheme theme) = 0;
  // The desktop's "look at me" mark (the urgency hint): the task bar
  // highlights the window until it is cleared.
  virtual Status set_urgent(std::string_view label, bool urgent) = 0;
  // Starts the desktop's interactive move, following the pointer until the
  // button is released.
  virtual Status start_drag(std::string_view label) = 0;
  // Delivers a close request, exactly as the window manager's close would.
  virtual Status request_close(std::string_view label) = 0;
  virtual Status set_position(std::string_view label, base::PhysicalPosition position) = 0;
  virtual Status set_size(std::string_view label, base::PhysicalSize size) = 0;

  virtual Result<bool> is_visible(std::string_view label) = 0;
  virtual Result<bool> is_minimised(std::string_view label) = 0;
  virtual Result<bool> is_maximised(std::string_view label) = 0;
  // Client area, without any frame or shadow.
  virtual Result<base::PhysicalSize> inner_size(std::string_view label) = 0;
  virtual Result<base::PhysicalPosition> inner_position(std::string_view label) = 0;
  virtual Result<double> scale_factor(std::string_view label) = 0;
  // The desktop's own id for the window (an X window on X11).
  virtual Result<std::uint64_t> native_handle(std::string_view label) = 0;
  // The desktop's id for the top-level window the user is working in, of
  // any program (the window manager's active window on X11); 0 when there
  // is none. Compare it with native_handle().
  virtual Result<std::uint64_t> active_native_handle() = 0;
};

enum class ScriptFrames { top_only, all_frames };

struct UserScript {
  std::string source;
  ScriptFrames frames = ScriptFrames::top_only;
};

enum class DownloadDecision { proceed, cancel };

// Which document a navigation would replace. The engine does not always say
// when the navigation starts: it then asks with `either` and, for the page
// itself, asks again with `main_frame` once the response is in, before
// anything of it is shown. A policy answers `either` with what it would
// allow in some frame.
enum class FrameKind { main_frame, sub_frame, either };

struct Navigation {
  std::string address;
  FrameKind frame = FrameKind::main_frame;
};

// When a key press in a view reaches the host. The engine hands the page
// every key first and gives back those the page did not cancel, except the
// arrow keys, which it never gives back: a press is therefore offered once
// before the page sees it and, when the page lets it pass, once more.
enum class KeyStage {
  before_page,    // taking it keeps it from the page
  page_declined,  // the page saw it and did not cancel it
};

// A key press in a view. `key` is the key's symbol in the keyboard's first
// layout, in lower case: Ctrl+R is the symbol of "r" even while a Cyrillic
// layout is active, and Ctrl+Shift+R is "r" with Shift. The lock keys are
// never among the modifiers; presses of modifier keys alone are not reported.
struct KeyPress {
  KeySym key = 0;
  Modifiers modifiers;
  KeyStage stage = KeyStage::page_declined;
};

enum class ZoomDirection { in, out };

// Things a view can be told to do, as a browser's own keys would.
enum class ViewAction {
  reload,
  reload_bypassing_cache,
  go_back,
  go_forward,
  print,           // the toolkit's print dialog for the page
  show_inspector,  // the engine's web inspector, in a window of its own
};

// One step of finding text in a view's page.
enum class FindStep {
  start,     // a new text: count its matches and show the first
  next,      // the following match, wrapping round at the end
  previous,  // the match before, wrapping round at the start
  stop,      // clear the highlighting
};

// The most matches a find counts before it says "more".
inline constexpr std::size_t kFindLimit = 1000;

// Hooks the web engine calls on the UI thread. Empty hooks are skipped.
// What a view tells its owner, grouped by concern: each feature fills in the
// group it listens to (the site view its navigation and metadata, the
// download service its downloads, the browser keys their keys and find).
// A hook left empty is never called. All on the UI thread.

// Where the view goes.
struct NavigationHooks {
  // Navigation approval for the view's frames; false cancels it silently.
  std::function<bool(const Navigation& navigation)> approve;
  // A page asked for a new window. The window is refused, unless it
  // became a popup (PopupHooks).
  std::function<void(const std::string& address)> new_window;
  // The view has started showing a new document from `address`.
  std::function<void(const std::string& address)> committed;
  std::function<void()> load_finished;
  // A document's script asks, as soon as it starts, how to judge its links:
  // given the address the document says it has, the JSON text of the
  // answer. Set, the view's scripts reach it through
  // window.webkit.messageHandlers.peltLinks (a promise of the answer). The
  // page can ask too, so the answer must be one it may know.
  std::function<std::string(const std::string& address)> link_rule;
};

// What the page says about itself.
struct MetadataHooks {
  std::function<void(const std::string& title)> title_changed;
  // A value the view's world script posted (WebViewOptions::world_script),
  // as JSON text.
  std::function<void(const std::string& json)> world_message;
  // The page's icon (its icon link, else the site's /favicon.ico), fetched
  // and scaled down to a few small square sizes, smallest first; empty when
  // the page has none or it could not be used.
  std::function<void(const std::vector<Image>& icon)> icon_changed;
};

struct DownloadHooks {
  // A download is about to start; the hook may replace `destination` (the
  // full path the engine proposes: the user's download folder and the name
  // the site suggests). A view without this hook gets no downloads at all.
  std::function<DownloadDecision(const std::string& address, std::string& destination)> started;
  // A download that the start hook let proceed has ended, with the path its
  // file was written to when the engine reports one.
  std::function<void(const std::string& address, std::optional<std::string> final_path,
                     bool success)>
      finished;
};

struct KeyHooks {
  // A key press in the view (see KeyStage); true when the host took it.
  std::function<bool(const KeyPress& key)> pressed;
  // Ctrl with the mouse wheel over the page, which the page did not take.
  std::function<void(ZoomDirection direction)> zoom_wheel;
};

struct FindHooks {
  // How many matches the latest FindStep::start found, at most kFindLimit;
  // `more` when there are more than that.
  std::function<void(std::size_t matches, bool more)> matches_counted;
};

// How the page is shown.
struct ScreenHooks {
  // The page entered (true) or left (false) full screen. The engine makes
  // the view's window full screen and gives it back its size afterwards;
  // the hook arranges the window's content.
  std::function<void(bool full_screen)> full_screen_changed;
};

// A page's own script opened a window in answer to the user's click, and
// the window keeps its link back to the page (window.opener): a sign-in
// window, typically. Nothing of it has loaded yet.
struct PopupRequest {
  std::string view;        // label of the opener's view
  std::string origin;      // "scheme://host[:port]" of the opener's page
  std::string address;     // what the window is to load first
  base::LogicalSize size;  // what the page asked for (the engine's default when it asked for none)
  base::LogicalSize room;  // the work area of the screen the owner is on
};

// What a popup's bar says about the page it shows.
struct PopupBar {
  std::string host;      // in full
  std::string security;  // a few words: secure or not, and why not
  bool secure = false;
};

struct PopupWindow;
// Answers a popup request once: a window to open, or none (the address
// then takes the new-window way: NavigationHooks::new_window).
using PopupReply = std::function<void(std::optional<PopupWindow> window)>;

// What may become of a window a page's script opens.
enum class PopupChance {
  none,      // the new-window way, as every other new window
  possible,  // made, held before its first load, and offered to `requested`
  refused,   // nothing at all: the page gets no window and nothing opens
};

// Windows a page's own script opens (window.open) in answer to a click.
// Set, such a request is first offered here; left empty, or refused, it
// takes the new-window way as every other new window does.
struct PopupHooks {
  // What may become of a window the page at `origin` opens, asked before
  // anything is made. `possible` promises one call of `requested` for this
  // window, or of `dropped` when it turns out to keep no link to its opener
  // (noopener, as the link script opens links) or goes before it loads.
  std::function<PopupChance(const std::string& origin)> wanted;
  std::function<void(const PopupRequest& request, PopupReply reply)> requested;
  std::function<void(const std::string& origin)> dropped;
};

struct WebViewHooks {
  NavigationHooks navigation;
  MetadataHooks metadata;
  DownloadHooks downloads;
  KeyHooks keys;
  FindHooks find;
  ScreenHooks screen;
  PopupHooks popups;
};

// A popup window of the program's: a top-level window owned by (and
// centred over) `owner`, a slim bar of the program's look (the owner's
// frame theme) with what `bar` says of the page and a close button, and
// the page in a view related to the opener's (same session; window.opener
// and postMessage work both ways). The engine gives the page the opener
// view's scripts, script channels and settings, not ones of its own. The page's window.close(), the
// bar's close button and the desktop's close end it, after which `closed` is called. The window and
// its view share `label`.
struct PopupWindow {
  std::string label;
  std::string owner;
  base::LogicalSize size;  // of the page, below the bar
  WebViewHooks hooks;      // of the popup's own page
  // What the bar says while the page shows `address`; `certificate_ok` is
  // false when the connection has TLS errors. Called on each new page.
  std::function<PopupBar(const std::string& address, bool certificate_ok)> bar;
  std::function<void()> closed;
};

// A script of the program's own that watches a page from a script world of
// its own: it runs at document start in the top frame, sees the page's
// document but none of the page's scripts, and the page's scripts see
// neither it nor its channel. `source` is a JavaScript function expression,
// called once per document with one argument, `post(value)`; each value it
// posts reaches WebViewHooks::world_message. Nothing else can post there.
struct WorldScript {
  std::string world;  // the script world's name
  std::string source;
};

// A page that lets another view's page go first: it starts loading once the
// view labelled `view` has a title or has finished loading (or failed to),
// or `at_most` after it was created, whichever comes first. Engine processes
// that start together share the cores through their start; the page the
// user waits for should not share them with one that can wait.
struct LoadAfter {
  std::string view;
  std::chrono::milliseconds at_most{0};
};

// A picture of the program's title bar that the toolkit draws in a view's
// place until the view's page has painted its own (WebViews::reveal), so the
// window's first frame already shows a whole bar although the page's engine
// process has not started yet. The bar is `kBarHeight` tall at the top of
// the view's bounds; below it, if the view is taller, the page background
// of the theme.
struct BarPicture {
  std::string title;
  FrameTheme theme = FrameTheme::light;
  std::string icon;              // a data:image/… address; empty: the program icon
  bool settings_button = false;  // the gear before the window buttons
  // The page is revealed by then even if it never says it has painted.
  std::chrono::milliseconds at_most{0};
};

struct WebViewOptions {
  std::string label;
  std::string window;   // label of the window the view is placed in
  std::string address;  // an base::app_url() page or a website
  base::LogicalRect bounds;
  std::vector<UserScript> scripts;  // run at document start
  std::optional<WorldScript> world_script;
  // Program pages: the view may only show the program's own origin, gets the
  // page-side call function and its label, and its calls reach `Events::command`.
  bool program_page = false;
  bool transparent = false;
  // Set: the view is placed at once, but its page gives way to another's
  // (see LoadAfter).
  std::optional<LoadAfter> load_after;
  // Set: the picture stands in for the page until it is revealed.
  std::optional<BarPicture> stand_in;
  // Set (0xRRGGBB): where the view's first page has painted nothing yet, it
  // shows this colour rather than white, until that page has loaded.
  std::optional<std::uint32_t> first_background;
  WebViewHooks hooks;
};

// Receives the JSON text a script evaluated to ("null" for no value), or the
// engine's error. Called on the UI thread.
using ScriptResultHandler = std::function<void(Result<std::string> json)>;

// What a site may ask the user for.
enum class PermissionKind { notifications, microphone, camera, screen, geolocation, popups };

struct PermissionRequest {
  std::string view;    // label of the asking view
  std::string origin;  // "scheme://host[:port]" of the page the view shows
  // One kind, or the microphone and the camera together for one stream.
  std::vector<PermissionKind> kinds;
};

// Settles one permission request on the UI thread: true lets the site use
// what it asked for. Only the first call counts; a request whose answers
// are all dropped unanswered is denied.
using PermissionAnswer = std::function<void(bool allowed)>;

enum class PermissionState { granted, denied, prompt };

// A website's notification on its way to the desktop.
struct SiteNotification {
  std::string view;    // label of the view whose page sent it
  std::string origin;  // "scheme://host[:port]" of that page
  std::string title;
  std::string body;
};

// What goes to the desktop now, and whether to ask again later.
struct NotificationPlan {
  bool show = false;
  std::string title;  // what is shown, when `show`
  std::string body;
  // Some were held back: PermissionEvents::notification_due is to be called for the
  // same view and origin after this long.
  std::optional<std::chrono::milliseconds> ask_again_in;
};

class WebViews {
 public:
  virtual ~WebViews() = default;
  virtual Status create(const WebViewOptions& options) = 0;
  virtual bool exists(std::string_view label) = 0;
  virtual Status set_bounds(std::string_view label, base::LogicalRect bounds) = 0;
  virtual Status navigate(std::string_view label, std::string_view address) = 0;
  virtual Status close(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;
  // Runs `script` in the top-level document (a program page's once loaded).
  virtual Status eval(std::string_view label, std::string_view script) = 0;
  // Runs `script` and hands its value to `on_result` once the engine answers.
  virtual Status eval_with_result(std::string_view label, std::string_view script,
                                  ScriptResultHandler on_result) = 0;
  // The engine's standing answers about notifications, per origin
  // ("scheme://host[:port]"): sites listed here are never asked again and
  // see the answer at once. Takes effect for pages loaded afterwards.
  virtual void set_notification_permissions(std::vector<std::string> allowed,
                                            std::vector<std::string> denied) = 0;
  // Only for views that are not program pages. Reloads and history steps go
  // through the view's navigation approval like any other navigation.
  virtual Status perform(std::string_view label, ViewAction action) = 0;
  // The page's zoom, 1 for 100 %.
  virtual Status set_zoom(std::string_view label, double level) = 0;
  // Finds `text` (ignoring case) in the page; counts reach the view's
  // matches_counted hook. `text` matters only for FindStep::start.
  virtual Status find(std::string_view label, std::string_view text, FindStep step) = 0;
  // The view's page has painted: its stand-in (WebViewOptions::stand_in)
  // goes. Nothing happens for a view without one.
  virtual Status reveal(std::string_view label) = 0;
  // Lets a website's page run its leave handlers (beforeunload), as a
  // browser does before it closes a tab: `done(true)` once the page may be
  // dropped (it asked nothing, or the user chose to leave), `done(false)`
  // when the user chose to stay. A page that has not answered within
  // `patience` (busy, hung or gone) counts as letting go; while the user is
  // being asked (PageEvents::leave_question) nobody hurries them. The view stays
  // open either way. `done` runs once, on the UI thread.
  virtual Status ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                              std::function<void(bool leave)> done) = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message box with one OK button. On the UI thread it is modal and returns
  // once closed; from any other thread it is queued and the call returns at once.
  virtual void message_box(std::string_view title, std::string_view text) = 0;
  // The same box without waiting for the user, from any thread, the UI
  // thread included: the event loop shows it and the call returns at once.
  // The box keeps no other window from being used.
  virtual void post_message_box(std::string_view title, std::string_view text) = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens `address` with the desktop's default handler, never through a shell.
  // The error is the launcher's own text.
  virtual Status open_with_default_handler(std::string_view address) = 0;
  // The icon the desktop shows for the program: its windows' icon (task
  // bar, window switcher), the tray icon and its notifications' icon.
  // Empty gives back the program's own (RuntimeConfig::icon_images).
  virtual void set_program_icon(std::vector<Image> icon) = 0;
  // The count docks and task managers show on the program's launcher
  // (the com.canonical.Unity.LauncherEntry signal); 0 shows none.
  virtual void set_launcher_count(std::int64_t count) = 0;
};

struct TrayMenuItem {
  std::string id;     // what Events::menu receives when the item is chosen
  std::string label;  // plain text: no access key, icon or check mark
};

struct TrayOptions {
  std::string id;     // the desktop's stable name for the icon
  std::string title;  // names the program where the desktop lists tray icons
  std::string tooltip;
  std::vector<TrayMenuItem> menu;  // top to bottom, no separators
};

// What the tray icon says beyond the program's icon.
struct TrayState {
  std::string tooltip;
  std::string badge;  // a few characters, such as "3" or "99+"
  bool attention = false;
};

// The icon in the desktop's notification area, drawn from the program icon
// (RuntimeConfig::icon_images, or what Desktop::set_program_icon gave). A left click on it reaches
// Events::tray_activate; a right click opens the menu, and a chosen item
// reaches Events::menu with its id.
class Tray {
 public:
  virtual ~Tray() = default;
  // Creates the one tray icon; it stays until the loop ends. A desktop that
  // has no notification area yet gets the icon as soon as one starts, so
  // this fails only when the desktop's message bus cannot be used at all.
  virtual Status create(const TrayOptions& options) = 0;
  // Whether something on the desktop draws tray icons right now (a
  // StatusNotifier host has registered with the watcher). False when the
  // desktop cannot say.
  virtual bool host_present() = 0;
  // Changes what the icon says: `badge` is drawn over the icon's corner
  // (empty: none) and `attention` asks the host to make the icon stand
  // out. Given before create(), it is kept for the icon to show once made.
  virtual Status set_state(const TrayState& state) = 0;
};

// Everything a module may reach, as one plain record of references.
struct Platform {
  EventLoop& loop;
  Windows& windows;
  WebViews& views;
  Dialogs& dialogs;
  Desktop& desktop;
  Tray& tray;
};

// Who made a command call, as the runtime knows it: the page cannot change
// any of it. `origin` is the scheme and host of the page the view has
// committed to ("pelt://app.pelt.localhost" for the program's own pages).
struct Caller {
  std::string label;
  std::string window;
  std::string origin;
};

// Settles one command call: the JSON text of the result, or the rejection
// text. Callable once, from any thread.
using CommandReply = std::function<void(Result<std::string> json)>;

enum class CloseResponse { allow, prevent };

enum class WindowEventKind { resized, moved, scale_changed, close_requested, focused, destroyed };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
};

// What a later start asks of the running instance.
enum class HandOver {
  wake,    // bring its window back
  toggle,  // what the wake shortcut does: hide the window in front, else wake
  quiet,   // nothing: just end
};

// Application-wide handlers; all run on the UI thread.
// The process's own life.
struct ProcessEvents {
  // A second start handed over to this process, asking for `what` (never
  // HandOver::quiet, which reaches nobody).
  std::function<void(HandOver what)> second_instance;
  // The loop's final event, before the windows go away.
  std::function<void()> exit;
};

struct TrayEvents {
  // A tray menu item was chosen.
  std::function<void(std::string_view item_id)> menu;
  // The tray icon was clicked with the left button.
  std::function<void()> activate;
};

// Websites asking for what only the user may give.
struct PermissionEvents {
  // A website (never a program page) asks for a permission. The answer may
  // come much later; the engine waits for it without blocking anything.
  // Without this handler every request is denied.
  std::function<void(const PermissionRequest& request, PermissionAnswer answer)> request;
  // A website asks what it would get (navigator.permissions.query); no
  // value leaves the engine's own answer.
  std::function<std::optional<PermissionState>(std::string_view origin, PermissionKind kind)> state;
  // The user clicked a website's notification on the desktop; the page has
  // been told already.
  std::function<void(std::string_view view)> notification_clicked;
  // A website's notification is about to go to the desktop: what of it is
  // shown now (its text may be cut, or it may be held back). Without this
  // handler every notification goes as the site wrote it.
  std::function<NotificationPlan(const SiteNotification& notification)> site_notification;
  // The time a plan asked for has come: what to show in place of the
  // notifications held back. A click on it counts as a click on one of them.
  std::function<NotificationPlan(std::string_view view, std::string_view origin)> notification_due;
};

enum class ScriptDialogKind { alert, confirm, prompt };

// A website's page opened alert(), confirm() or prompt() and waits, frozen,
// for the answer.
struct ScriptDialog {
  std::string view;  // label of the asking view
  // Which document of the view asks: every page the view shows (a new
  // address, a reload, a history step) has a number of its own, larger
  // than the one before. Changes made by the page's own history calls
  // (pushState) keep the number.
  std::uint64_t document = 0;
  std::string origin;  // "scheme://host[:port]" of the page, "" when it has no host
  ScriptDialogKind kind = ScriptDialogKind::alert;
  std::string message;       // as the page gave it: any text, any length
  std::string default_text;  // the prompt's proposed answer; empty for the others
};

// Settles one script dialog, once, from any thread. `confirmed` is 确定
// (true for an alert that was simply closed too); `text` is the prompt's
// answer and counts only when confirmed: a prompt that is not confirmed
// gives the page null.
using ScriptDialogAnswer = std::function<void(bool confirmed, std::string text)>;

// What a website's page asks of the user.
struct PageEvents {
  // A website's page asks its leave question (a beforeunload handler that
  // wants to keep the user) before it is closed, reloaded or navigated
  // away from. The page waits, frozen, until `answer` is called (once, from
  // any thread; true leaves). Without this handler the engine asks in its
  // own dialog.
  std::function<void(std::string_view view, std::function<void(bool leave)> answer)> leave_question;
  // A website's page opened one of its own dialogs. Without this handler
  // the engine shows its own.
  std::function<void(const ScriptDialog& dialog, ScriptDialogAnswer answer)> script_dialog;
};

// What the runtime tells the program, grouped by concern. All on the UI
// thread; a handler left empty is never called.
struct Events {
  std::function<CloseResponse(const WindowEvent&)> window;
  // A call from a program page (WebViewOptions::program_page).
  std::function<void(const Caller&, const std::string& name, const std::string& args_json,
                     CommandReply reply)>
      command;
  ProcessEvents process;
  TrayEvents tray;
  PermissionEvents permissions;
  PageEvents pages;
};

// One compiled-in page file.
struct Asset {
  std::span<const unsigned char> bytes;
  std::string mime_type;
};

// What the runtime needs before it can start: served pages and the folders
// the web engine keeps its data in.
struct RuntimeConfig {
  std::string identifier;
  std::map<std::string, Asset, std::less<>> assets;         // path without leading "/"
  std::string data_folder;                                  // browsing data shared by every view
  std::vector<std::span<const unsigned char>> icon_images;  // PNGs of the program icon
};

enum class InstanceRole { primary, handed_over };

class Runtime {
 public:
  virtual ~Runtime() = default;
  // The single-instance guard, keyed by `identifier`. A second process
  // learns `handed_over` and must then end without creating anything; with
  // HandOver::wake or HandOver::toggle it has first told the running one
  // (which gets ProcessEvents::second_instance), with HandOver::quiet it leaves it
  // alone.
  virtual Result<InstanceRole> claim_instance(std::string_view identifier, HandOver hand_over) = 0;
  // Brings up the toolkit and the web engine; nothing is shown yet.
  virtual Status start(RuntimeConfig config, Events events) = 0;
  // Runs the event loop on this (the UI) thread until an exit request, then
  // delivers the final event and returns the requested exit code.
  virtual int run() = 0;
  virtual Platform platform() = 0;
  // A connection of its own to the desktop's keyboard, for the one thread
  // that will use it (the shortcut thread). Only after start().
  virtual Result<std::unique_ptr<KeyboardConnection>> open_keyboard() = 0;
  // The desktop's own ways of running the shortcut (Wayland sessions).
  virtual DesktopShortcuts& desktop_shortcuts() = 0;
};

}  // namespace pelt::platform
