#pragma once

// Web views: a page in a window, what the program can tell it to do, and
// what it tells its owner (hooks grouped by concern).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.hpp"
#include "base/result.hpp"
#include "platform/keyboard.hpp"
#include "platform/page_icons.hpp"
#include "platform/page_loads.hpp"
#include "platform/page_requests.hpp"
#include "platform/popups.hpp"
#include "platform/windows.hpp"

namespace pelt::platform {

enum class ScriptFrames { top_only, all_frames };

struct UserScript {
  std::string source;
  ScriptFrames frames = ScriptFrames::top_only;
};

// The user's own style and script for the pages of their site. Both apply
// only to documents whose address matches one of `allowed`, patterns of the
// form "scheme://host/*" or "scheme://*.host/*" (the host and every name
// under it); the port does not count. The engine checks each document's
// final address, so a redirect to another site leaves it out.
struct UserContent {
  // A user style sheet for every matching frame, below the page's own
  // declarations unless they are marked !important.
  std::string style;
  // Runs at document end in the top frame, in the page's own script world,
  // so it sees the page's variables; what it throws is the page's problem.
  std::string script;
  std::vector<std::string> allowed;

  friend bool operator==(const UserContent&, const UserContent&) = default;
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
  stop,            // ends the load under way; a page shown stays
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

// What a view tells its owner, grouped by concern: each feature fills in the
// group it listens to (the site view its navigation and metadata, the
// download service its downloads, the browser keys their keys and find, the
// program its page's requests). A hook left empty is never called. All on
// the UI thread.

// Where the view goes.
struct NavigationHooks {
  // Navigation approval for the view's frames; false cancels it silently.
  std::function<bool(const Navigation& navigation)> approve;
  // A page asked for a new window. The window is refused, unless it
  // became a popup (PopupHooks).
  std::function<void(const std::string& address)> new_window;
  // A form asked to be sent in a new window with its data (a POST with
  // target _blank): no window is made, and the address is not handed on,
  // since the default browser would get it without the data.
  std::function<void(const std::string& address)> form_new_window;
  // The user pressed a mouse button or a key in the view (before the page
  // sees it): a window the page asks for next may answer them.
  std::function<void()> activated;
  // The view has started showing a new document from `address`.
  std::function<void(const std::string& address)> committed;
  // A document's script asks, as soon as it starts, how to judge its links:
  // given the address the document says it has, the JSON text of the
  // answer. Set, the view's scripts reach it through
  // window.webkit.messageHandlers.peltLinks (a promise of the answer). The
  // page can ask too, so the answer must be one it may know.
  std::function<std::string(const std::string& address)> link_rule;
};

// The badge a page set for the program with navigator.setAppBadge() or
// clearAppBadge() (which the view's scripts define): a number, a mark
// without one (`flag`, set with no argument), or nothing (count 0).
struct AppBadge {
  bool flag = false;
  std::uint64_t count = 0;
  bool operator==(const AppBadge&) const = default;
};

// What the page says about itself.
struct MetadataHooks {
  // A value the view's world script posted (WebViewOptions::world_script),
  // as JSON text.
  std::function<void(const std::string& json)> world_message;
  // The view's world script reported a badge (its `badge(value)`: a whole
  // number from 0 to 2^53 - 1, or "flag"; anything else is dropped).
  // `origin` ("scheme://host[:port]") is that of the page the view has
  // committed to when the report arrives, by the engine's word, not the
  // page's.
  std::function<void(const std::string& origin, const AppBadge& badge)> app_badge;
  // The icon links of the view's page, once it has been parsed and again
  // whenever they change (at most about twice a second, and only when they
  // differ from the last report). Only the view's own page reports: a
  // window it opened does not. Set, the view can fetch icons
  // (WebViews::fetch_icon).
  std::function<void(const PageIconLinks& links)> icon_links;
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

// Why a view's web process (the engine's process that runs its page) ended.
enum class ProcessEnd {
  crashed,           // killed or faulted, from outside or within
  memory_limit,      // the engine ended it for using too much memory
  ended_by_program,  // WebViews::end_process
};

// The life of the view's web process. Views that share one (the program's
// own pages) each hear of it.
struct ProcessHooks {
  // The page's process ended: the view keeps its last picture, dead (no
  // input reaches a page, no script runs) until it loads a page again, which
  // starts a new process. A program page then has to start afresh before the
  // host's scripts reach it (they wait, as for a page that has not started).
  std::function<void(ProcessEnd reason)> terminated;
  // The process stopped answering (false) or answers again (true), as the
  // engine judges it: a few seconds after an input event or a load it sent
  // went unanswered.
  std::function<void(bool responsive)> responsive_changed;
};

struct WebViewHooks {
  NavigationHooks navigation;
  MetadataHooks metadata;
  DownloadHooks downloads;
  KeyHooks keys;
  FindHooks find;
  ScreenHooks screen;
  PopupHooks popups;
  LoadHooks loads;
  PageRequestHooks requests;  // page_requests.hpp
  ProcessHooks process;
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
  // Of the popup's own page: its navigation, loads, downloads, permission
  // requests and notifications reach them; its keys, its own dialogs and
  // its leave question are the engine's, as in a browser's plain window.
  WebViewHooks hooks;
  // What the bar says while the page shows `address`, with the page's
  // certificate when the connection is encrypted (LoadHooks::connection).
  // Called on each new page, and before the first with no certificate.
  std::function<PopupBar(const std::string& address, const std::optional<Certificate>& certificate)>
      bar;
  std::function<void()> closed;
};

// A script of the program's own that watches a page from a script world of
// its own: it runs at document start in the top frame, sees the page's
// document but none of the page's scripts, and the page's scripts see
// neither it nor its channel. `source` is a JavaScript function expression,
// called once per document with two arguments, `post(value)` and
// `badge(value)`; each value it posts reaches MetadataHooks::world_message,
// each badge MetadataHooks::app_badge. Nothing else can post there.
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
  std::string address;  // a base::app_url() page or a website
  base::LogicalRect bounds;
  std::vector<UserScript> scripts;  // run at document start
  std::optional<WorldScript> world_script;
  // Not for program pages. Its popups get it too (they share the view's).
  std::optional<UserContent> user_content;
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

// The spell checker's dictionaries on this machine, by the languages it
// names them with ("de_DE"), and what it checks unless told otherwise
// (platform/spelling.hpp's default_spelling).
struct SpellingDictionaries {
  std::vector<std::string> installed;
  std::vector<std::string> defaults;
};

// Where a view's page is: its address as the engine has it now (the page's
// own history changes included) and how far it is scrolled, in CSS pixels.
struct PagePlace {
  std::string address;
  double scroll_x = 0;
  double scroll_y = 0;
};

// How the site's network traffic, and the program's own fetches for it
// (icons), reach the network.
struct NetworkProxy {
  enum class Mode { desktop, direct, custom } mode = Mode::desktop;
  std::string address;  // custom: "http://host:port" or "socks5://host:port"

  friend bool operator==(const NetworkProxy&, const NetworkProxy&) = default;
};

// A content-blocking rule list in the engine's own JSON format, to be
// compiled into a filter kept under `identifier`.
struct ContentFilterSource {
  std::string identifier;
  std::string rules;
};

// How a filter store's work ended (on the UI thread): the engine's words
// for a failure.
using FilterDone = std::function<void(Status)>;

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
  // The engine's standing answers about notifications, per origin
  // ("scheme://host[:port]"): sites listed here are never asked again and
  // see the answer at once. Takes effect for pages loaded afterwards. For
  // every view at once: the engine keeps these answers for its whole web
  // context, which all views share, not per view.
  virtual void set_notification_permissions(std::vector<std::string> allowed,
                                            std::vector<std::string> denied) = 0;
  // The proxy of every view's connections from now on, and of icon fetches.
  virtual void set_network_proxy(const NetworkProxy& proxy) = 0;
  // The dictionaries the checker finds now (read afresh at each call; any
  // thread).
  virtual SpellingDictionaries spelling_dictionaries() = 0;
  // The languages every view's text fields are checked in from now on, by
  // the checker's names: nothing for its defaults, an empty list for none.
  // The checker starts after the first website has loaded, with this.
  virtual void set_spelling_languages(std::optional<std::vector<std::string>> languages) = 0;
  // Compiles each source into the filter store in `folder` under its
  // identifier, replacing what was kept there. The engine compiles off the
  // UI thread; `done` runs once every source is kept, with the first
  // failure (a list the engine refuses).
  virtual void store_content_filters(std::string folder, std::vector<ContentFilterSource> sources,
                                     FilterDone done) = 0;
  // Loads the named filters from the store in `folder` and makes them the
  // ones that block in every website view: those open now, those made
  // later and their popups; an empty list lifts every filter. The engine
  // loads off the UI thread; `done` runs afterwards. On a failure (a filter
  // the store does not hold) the views keep what they had.
  virtual void use_content_filters(std::string folder, std::vector<std::string> identifiers,
                                   FilterDone done) = 0;
  // Only for views that are not program pages. Reloads and history steps go
  // through the view's navigation approval like any other navigation.
  virtual Status perform(std::string_view label, ViewAction action) = 0;
  // Replaces the view's UserContent (WebViewOptions::user_content): the
  // style changes at once, the script from the next document on.
  virtual Status set_user_content(std::string_view label, const UserContent& content) = 0;
  // The page's zoom, 1 for 100 %.
  virtual Status set_zoom(std::string_view label, double level) = 0;
  // Finds `text` (ignoring case) in the page; counts reach the view's
  // matches_counted hook. `text` matters only for FindStep::start.
  virtual Status find(std::string_view label, std::string_view text, FindStep step) = 0;
  // From now on the engine accepts the certificate whose SHA-256 is
  // `sha256` from the server `host` (no port), in every view, until the
  // program ends: exactly that certificate, for that host only. It must be
  // one a view reported (LoadHooks::certificate_refused) in this run; the
  // page that was refused loads again only when told to.
  virtual Status allow_certificate(std::string_view host, std::string_view sha256) = 0;
  // The view's page has painted: its stand-in (WebViewOptions::stand_in)
  // goes. Nothing happens for a view without one.
  virtual Status reveal(std::string_view label) = 0;
  // Fetches the icon at `address` for the page of view `label` (one with
  // an icon_links hook) and reads it within `limits`, off the UI thread;
  // `done` gets it later, on the UI thread. A view fetches one icon at a
  // time: a new fetch, stop_icon_fetch or the view's close drops the one
  // before, which then never answers.
  virtual Status fetch_icon(std::string_view label, std::string_view address,
                            const IconLimits& limits, IconHandler done) = 0;
  virtual Status stop_icon_fetch(std::string_view label) = 0;
  // Puts `picture` in the view's place again (replacing a stand-in that is
  // there), for a page that has to start afresh, until reveal() or
  // `picture.at_most` (none for 0).
  virtual Status stand_in(std::string_view label, const BarPicture& picture) = 0;
  // Asks the view's page for a sign of life: `answered` runs (once, on the
  // UI thread) when the page has run a script of the host's, which a page
  // that spins never does; never for a page whose process ends first. Only
  // for views that are not program pages.
  virtual Status ping(std::string_view label, std::function<void()> answered) = 0;
  // Ends the view's web process at once (a page that no longer answers):
  // the process hooks hear ProcessEnd::ended_by_program, and the view shows
  // nothing new until it loads a page again.
  virtual Status end_process(std::string_view label) = 0;
  // Lets a website's page run its leave handlers (beforeunload), as a
  // browser does before it closes a tab: `done(true)` once the page may be
  // dropped (it asked nothing, or the user chose to leave), `done(false)`
  // when the user chose to stay. A page that has not answered within
  // `patience` (busy, hung or gone) counts as letting go; while the user is
  // being asked (PageRequestHooks::leave_question) nobody hurries them. The
  // view stays open either way. `done` runs once, on the UI thread.
  virtual Status ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                              std::function<void(bool leave)> done) = 0;
  // Asks, without asking the user, whether the page would ask its leave
  // question (a beforeunload handler that wants to keep its unsaved work)
  // if it were dropped now: `done(true)` if it would. The page stays; its
  // handlers run as for a close, and the question is answered "stay" out
  // of sight, also when it comes late. A page that has not answered within
  // `patience` counts as one that would ask (it may be busy with its
  // work). Fails while a leave question of ask_to_leave is under way. `done`
  // runs once, on the UI thread. Only for views that are not program pages.
  virtual Status would_ask_to_leave(std::string_view label, std::chrono::milliseconds patience,
                                    std::function<void(bool asks)> done) = 0;
  // Reads where the view's page is (PagePlace); `done` gets nothing when the
  // page cannot say (no page, its process gone). The page's scripts do not
  // see the question. `done` runs at most once, on the UI thread, and never
  // for a page that spins. Only for views that are not program pages.
  virtual Status read_place(std::string_view label,
                            std::function<void(std::optional<PagePlace> place)> done) = 0;
  // Takes a picture of the view's page as it is drawn now and puts it in
  // the view's place: it stays there, also over a page whose process has
  // ended, until the view's next page has finished loading and has been
  // drawn (or `at_most` after that load started), or reveal(). `done(true)`
  // once the picture is up, `done(false)` when the engine gave none. `done`
  // runs once, on the UI thread.
  virtual Status keep_last_frame(std::string_view label, std::chrono::milliseconds at_most,
                                 std::function<void(bool kept)> done) = 0;
  // The memory the view's web process takes, in bytes (its proportional
  // share of the pages it maps, PSS). Fails when the engine's process for
  // the view cannot be told or read.
  virtual Result<std::uint64_t> memory_use(std::string_view label) = 0;
  // Puts a notification on the desktop in the name of the view's page that
  // the page did not send itself (one that stands for several it sent and
  // the program held back): it looks like the page's own, and a click on it
  // reaches the view's PageRequestHooks::notification_clicked; the page is
  // told nothing. Without a notification service it is dropped.
  virtual Status show_notification(std::string_view label, const NotificationText& text) = 0;
};

}  // namespace pelt::platform
