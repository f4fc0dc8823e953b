/*
 * Checks the actions a page can ask of its window (state, max, min, drag, close, quit, tray and
 * the dialogs) and the overlay window that carries the dialogs. A call goes through frame_action
 * to the fake platform, and the tests read back window state, the order of logged calls and the
 * error text. Dialogs is shared between calls: it holds the waiting leave question and reaches the
 * full screen state. While a dialog is up the main window is disabled, so much here is about the
 * order of steps, which decides what a failure leaves behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "frame/frame_actions.hpp"
#include "frame/leave.hpp"
#include "frame/overlay.hpp"
#include "frame/window_events.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"
#include "shell/shell_window.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::frame {
namespace {

using base::PhysicalPosition;
using base::PhysicalSize;
using testing::FakePlatform;

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
    // Set straight on the fake, past the platform's calls. The overlay is later expected at this
    // same position.
    fake.window("main")->visible = true;
    fake.window("main")->position = {100, 50};
  }
  // The result holds either an answer or an error text. ASSERT_TRUE(act(...)) therefore checks
  // only that the action worked, even where its answer is false; EXPECT_EQ with a bool checks
  // both.
  Result<bool> act(std::string_view action, std::optional<std::string> theme = {},
                   std::string_view window = "main") {
    return frame_action(p, dialogs, window, action, theme);
  }
  FakePlatform fake;
  platform::Platform p = fake.platform();
  // Dialogs refers to this object and does not copy it: a test changes it after dialogs is built
  // and later finds it reset through an action. It has to be declared first and live as long.
  shell::FullScreen full_screen;
  Dialogs dialogs{full_screen};
};

TEST_F(Frame, WindowActionsAnswerTheCallersMaximisedState) {
  EXPECT_EQ(act("state"), false);
  // "max" is a toggle and answers the state after it has acted, so the first call gives true and
  // the second false.
  EXPECT_EQ(act("max"), true) << "maximises";
  EXPECT_EQ(act("state"), true);
  EXPECT_EQ(act("max"), false) << "restores";
  EXPECT_EQ(act("min"), false);
  EXPECT_TRUE(fake.window("main")->minimised);
  EXPECT_EQ(act("drag"), false);
  EXPECT_EQ(act("close"), false);
  const auto log = fake.log();
  EXPECT_NE(std::ranges::find(log, "window.start_drag main"), log.end());
  // Closing is a request to the window; the action itself destroys nothing.
  EXPECT_NE(std::ranges::find(log, "window.request_close main"), log.end());
}

TEST_F(Frame, TheShellWindowsEdgeFollowsTheBarsTheme) {
  EXPECT_EQ(act("state", "dark"), false);
  EXPECT_EQ(fake.window("main")->frame_theme, platform::FrameTheme::dark);
  EXPECT_EQ(act("max", "light"), true);
  EXPECT_EQ(fake.window("main")->frame_theme, platform::FrameTheme::light);
  // Only the shell page's window has an edge; other words change nothing.
  ASSERT_TRUE(act("settings", "dark"));
  EXPECT_EQ(act("dismiss", "dark", "overlay"), false);
  EXPECT_EQ(fake.window("main")->frame_theme, platform::FrameTheme::dark);
  // The match is exact, so "Dark" leaves the edge as it was. The answer is true because the window
  // is still maximised from the "max" above.
  EXPECT_EQ(act("state", "Dark"), true);
  EXPECT_EQ(fake.window("main")->frame_theme, platform::FrameTheme::dark);
  fake.fail_next("window.frame_light", "no style");
  EXPECT_EQ(act("state", "light"), true) << "a failed edge colour fails nothing";
}

// A failed query is taken as "not maximised", so the toggle still does something. "state" has
// nothing to fall back on and hands the same failure to its caller.
TEST_F(Frame, MaxWithAFailedQueryMaximises) {
  fake.fail_next("window.is_maximised", "no answer");
  EXPECT_EQ(act("max"), true);
}

TEST_F(Frame, QuitAsksForExitZeroAndAnswersFalse) {
  // Maximised on purpose: "state" would answer true here, so the false below belongs to quitting
  // itself.
  fake.window("main")->maximised = true;
  EXPECT_EQ(act("quit"), false);
  // Empty until an exit is asked for, then the exit code. Comparing with 0 therefore fails when no
  // exit was requested, and EXPECT_FALSE elsewhere means "none requested", not "code zero".
  EXPECT_EQ(fake.exit_requested(), 0);
}

// With a website, quitting first lets the page answer: it may let go at
// once, or ask its leave question, where only 离开 quits.
class QuitWithSite : public Frame {
 protected:
  void SetUp() override {
    // The base comes first, since the site's view needs the main window to exist.
    Frame::SetUp();
    ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  }
  // The callback that quitting leaves on the site's view; calling it plays the page's part, true
  // for letting go. It is empty until a quit has asked the page, so a test calls "quit" first.
  std::function<void(bool)>& page() { return fake.view("site")->leaving; }
  // The page's leave handler asks; the dialog's answer comes back.
  std::optional<bool> page_asks(bool leave) {
    // Stays empty if the callback never runs, which keeps "not answered" apart from "stay". The
    // callback writes to this local, so the answer has to arrive before the function returns.
    std::optional<bool> told;
    ask_leave_question(p, dialogs, [&](bool answer) { told = answer; });
    EXPECT_TRUE(fake.window("overlay")->visible) << "the question is shown";
    answer_leave_question(p, dialogs, leave);
    return told;
  }
};

TEST_F(QuitWithSite, APageThatLetsGoQuitsAtOnce) {
  EXPECT_EQ(act("quit"), false);
  EXPECT_FALSE(fake.exit_requested()) << "the page is asked first";
  ASSERT_TRUE(page());
  page()(true);
  EXPECT_EQ(fake.exit_requested(), 0);
}

TEST_F(QuitWithSite, OnlyLeaveQuits) {
  EXPECT_EQ(act("quit"), false);
  EXPECT_EQ(page_asks(false), false);
  // The dialog's answer and the page's are two steps: page_asks only brings back what the user
  // chose, and the test then passes it on as the page would. A refused quit must leave room for
  // the next one.
  page()(false);
  EXPECT_FALSE(fake.exit_requested()) << "取消 keeps the program";
  EXPECT_FALSE(fake.window("overlay")->visible);

  EXPECT_EQ(act("quit"), false);
  EXPECT_EQ(page_asks(true), true);
  page()(true);
  EXPECT_EQ(fake.exit_requested(), 0);
}

TEST_F(QuitWithSite, AnotherDialogAnswersAWaitingQuestionWithStay) {
  std::optional<bool> told;
  ask_leave_question(p, dialogs, [&](bool answer) { told = answer; });
  ASSERT_TRUE(act("settings"));
  EXPECT_EQ(told, false) << "the page never waits for a dialog no longer shown";
  // The settings dialog has already used up the question with a "stay", so there is no callback
  // left for this answer to reach.
  answer_leave_question(p, dialogs, true);
  EXPECT_EQ(told, false) << "a late answer changes nothing";
}

TEST_F(QuitWithSite, AQuestionFromTheTrayBringsTheWindowBack) {
  // As after "tray": the question's dialog belongs to the main window, so that one has to be shown
  // again for the user to see what is asked.
  fake.window("main")->visible = false;
  ask_leave_question(p, dialogs, [](bool) {});
  EXPECT_TRUE(fake.window("main")->visible);
  answer_leave_question(p, dialogs, false);
}

// The keyboard goes back to the site after a click on the bar's buttons, so
// the browser keys act on the site; other actions leave it where it is.
TEST_F(QuitWithSite, BarButtonsGiveTheKeyboardBackToTheSite) {
  // "max" stands twice to cover both maximising and restoring. The log is cleared in each round,
  // so a focus entry can't be left over from the action before.
  for (const char* action : {"max", "max", "min", "drag"}) {
    fake.clear_log();
    ASSERT_TRUE(act(action));
    const auto log = fake.log();
    EXPECT_NE(std::ranges::find(log, "view.focus site"), log.end()) << action;
  }
  fake.clear_log();
  ASSERT_TRUE(act("state"));
  const auto log = fake.log();
  EXPECT_EQ(std::ranges::find(log, "view.focus site"), log.end());
}

TEST_F(Frame, UnknownActionsAndAMissingShellWindowAreRefused) {
  // Actions are matched letter for letter: another case or an empty word is refused, not taken as
  // the nearest known one.
  for (const char* action : {"Min", "", "reload", "MAX"}) {
    EXPECT_EQ(act(action).error(), "未知窗口操作") << action;
  }
  ASSERT_TRUE(p.views.close("shell"));
  fake.clear_log();
  // The shell window is gone: even "state" and "quit" are refused.
  FakePlatform empty;
  // A platform on which no window was ever created. The missing window is reported before the
  // action runs, so "quit" asks for no exit either.
  auto q = empty.platform();
  EXPECT_EQ(frame_action(q, dialogs, "main", "state", {}).error(), "主窗口不可用");
  EXPECT_EQ(frame_action(q, dialogs, "main", "quit", {}).error(), "主窗口不可用");
  EXPECT_FALSE(empty.exit_requested());
}

TEST_F(Frame, AFailingWindowOperationRejectsWithItsText) {
  // fail_next makes the next call of that name fail with the given text, and the action must hand
  // on that text unchanged.
  fake.fail_next("window.minimise", "the window is gone");
  EXPECT_EQ(act("min").error(), "the window is gone");
  fake.fail_next("window.is_maximised", "no answer");
  EXPECT_EQ(act("state").error(), "no answer");
}

TEST_F(Frame, TheFirstSettingsRequestCreatesTheOverlayOverTheClientArea) {
  fake.clear_log();
  EXPECT_EQ(act("settings", "dark"), false);

  const auto& window = fake.window("overlay")->options;
  EXPECT_EQ(window.title, "青舟弹窗");
  EXPECT_EQ(window.owner, "main");
  EXPECT_FALSE(window.resizable);
  EXPECT_FALSE(window.shadow);
  EXPECT_TRUE(window.transparent);
  EXPECT_FALSE(window.taskbar);
  const auto& view = fake.view("overlay")->options;
  EXPECT_EQ(view.window, "overlay");
  EXPECT_EQ(view.address, "pelt://app.pelt.localhost/index.html");
  EXPECT_TRUE(view.program_page);
  EXPECT_TRUE(view.transparent);
  ASSERT_EQ(view.scripts.size(), 1u);
  // The request travels in the options the view is created with, as JSON, so it needs no separate
  // script call once the page is there.
  EXPECT_EQ(view.scripts[0].source, R"(window.pendingOverlay={"kind":"settings","theme":"dark"})");

  EXPECT_EQ(fake.window("overlay")->position, (PhysicalPosition{100, 50}));
  // The main window's own position and size, so the overlay covers it exactly.
  EXPECT_EQ(fake.window("overlay")->size, (PhysicalSize{1040, 700}));
  EXPECT_TRUE(fake.window("overlay")->visible);
  EXPECT_FALSE(fake.window("main")->enabled);
  const auto log = fake.log();
  // The last nine calls, which leaves out the creation of the window. It is placed once before it
  // is shown and again afterwards. Disabling the main window comes last, so a failure in an
  // earlier step can't leave the user with a window that takes no input.
  const std::vector<std::string> tail(log.end() - 9, log.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{
                "window.set_position overlay", "window.set_size overlay", "view.create overlay",
                "window.show overlay", "window.set_position overlay", "window.set_size overlay",
                "window.focus overlay", "view.focus overlay", "window.disable main"}));
}

TEST_F(Frame, EachDialogGetsAPageOfItsOwnInTheSameWindow) {
  ASSERT_TRUE(act("settings"));
  ASSERT_TRUE(act("dismiss"));
  EXPECT_FALSE(fake.window("overlay")->visible);
  EXPECT_FALSE(p.views.exists("overlay")) << "the page goes with its dialog";
  EXPECT_TRUE(fake.window("main")->enabled);

  fake.clear_log();
  // The window is kept, hidden, from the first dialog; only the page is new, so each request
  // starts from its own start script.
  ASSERT_TRUE(act("confirm"));  // no theme: null
  EXPECT_EQ(fake.view("overlay")->options.scripts[0].source,
            R"(window.pendingOverlay={"kind":"confirm","theme":null})");
  EXPECT_TRUE(fake.window("overlay")->visible);
  EXPECT_FALSE(fake.window("main")->enabled);
  EXPECT_EQ(std::ranges::count(fake.log(), std::string{"window.create overlay"}), 0);

  // A dialog asked for while another is up replaces its page.
  fake.clear_log();
  ASSERT_TRUE(act("settings", "light"));
  EXPECT_EQ(fake.view("overlay")->options.scripts[0].source,
            R"(window.pendingOverlay={"kind":"settings","theme":"light"})");
  const auto log = fake.log();
  const auto closed = std::ranges::find(log, std::string{"view.close overlay"});
  const auto created = std::ranges::find(log, std::string{"view.create overlay"});
  // This also proves that the close took place: an entry not found would be at the log's end,
  // which can't lie before created.
  EXPECT_TRUE(closed < created && created != log.end());
}

TEST_F(Frame, TrayDismissesBeforeHidingSoTheWindowComesBackUsable) {
  ASSERT_TRUE(act("confirm", "light"));
  EXPECT_EQ(act("tray", {}, "overlay"), false);
  // Checked although the window is hidden: were it hidden while still disabled, it would come back
  // from the tray without taking input.
  EXPECT_TRUE(fake.window("main")->enabled);
  EXPECT_FALSE(fake.window("main")->visible);
  EXPECT_FALSE(fake.window("overlay")->visible);
}

// The window comes back as before full screen, with the keyboard in the
// site, where the dialog had taken it.
TEST_F(Frame, TrayFromFullScreenLeavesItBeforeHiding) {
  ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  ASSERT_TRUE(p.windows.set_full_screen("main", true));
  // The window's full screen state and the shell's own record of it are set separately here, and
  // both must be cleared by "tray".
  full_screen = {.site = true, .by_user = true};
  ASSERT_TRUE(act("confirm", "light"));
  fake.clear_log();
  EXPECT_EQ(act("tray", {}, "overlay"), false);
  const auto log = fake.log();
  const auto left = std::ranges::find(log, std::string{"window.leave_full_screen main"});
  const auto hidden = std::ranges::find(log, std::string{"window.hide main"});
  const auto typed = std::ranges::find(log, std::string{"view.focus site"});
  EXPECT_TRUE(left < hidden && hidden != log.end());
  // The site gets the keyboard while the main window is still shown, before the hide.
  EXPECT_TRUE(typed < hidden);
  EXPECT_FALSE(fake.window("main")->full_screen);
  EXPECT_FALSE(full_screen.site);
  EXPECT_FALSE(full_screen.by_user);
}

TEST_F(Frame, OverlayFailuresStopAtTheirStepAndLeaveTheShellWindowEnabled) {
  // Fails before there is an overlay window, so the next attempt starts from nothing.
  fake.fail_next("window.native_handle", "no native window");
  EXPECT_EQ(act("settings").error(), "no native window");
  EXPECT_FALSE(p.windows.exists("overlay"));
  EXPECT_TRUE(fake.window("main")->enabled);

  fake.fail_next("window.create", "cannot create");
  EXPECT_EQ(act("settings").error(), "cannot create");
  EXPECT_FALSE(p.windows.exists("overlay"));

  // From here on the overlay window exists but is hidden, which lets the later steps fail one at a
  // time.
  ASSERT_TRUE(act("settings"));
  ASSERT_TRUE(act("dismiss"));
  // The page is made before the window is shown, so this failure leaves it hidden and the main
  // window enabled.
  fake.fail_next("view.create", "engine busy");
  EXPECT_EQ(act("confirm").error(), "engine busy");
  EXPECT_FALSE(fake.window("overlay")->visible) << "the overlay keeps its state";
  EXPECT_TRUE(fake.window("main")->enabled);

  // The last step of showing: page and window are already up by then, and nothing is rolled back.
  fake.fail_next("window.disable", "cannot disable");
  EXPECT_EQ(act("confirm").error(), "cannot disable");
  EXPECT_TRUE(fake.window("overlay")->visible) << "earlier steps stay done";

  // Dismissing enables the main window before it hides the overlay. When that fails the dialog
  // stays visible, so the user is not left facing only a disabled window.
  fake.fail_next("window.enable", "cannot enable");
  EXPECT_EQ(act("dismiss").error(), "cannot enable");
  EXPECT_TRUE(fake.window("overlay")->visible);
}

TEST_F(Frame, TheOverlayFollowsTheShellWindowVisibleOrHidden) {
  // Shown and dismissed once, so that a hidden overlay window exists to be followed.
  ASSERT_TRUE(act("settings"));
  ASSERT_TRUE(act("dismiss"));
  fake.window("main")->position = {300, 200};
  // Changing the fake's fields sends no event, so the test hands it over itself. The new place is
  // read from the main window, as the event carries only a label and a kind.
  handle_window_event(p, dialogs, {"main", platform::WindowEventKind::moved});
  EXPECT_EQ(fake.window("overlay")->position, (PhysicalPosition{300, 200}));
  fake.window("main")->size = {1600, 1000};
  handle_window_event(p, dialogs, {"main", platform::WindowEventKind::resized});
  EXPECT_EQ(fake.window("overlay")->size, (PhysicalSize{1600, 1000}));
  fake.window("main")->size = {2080, 1400};
  fake.window("main")->scale = 2;
  handle_window_event(p, dialogs, {"main", platform::WindowEventKind::scale_changed});
  // Window sizes are physical pixels and are copied as they are: 2080 x 1400 at scale 2 stays 2080
  // x 1400.
  EXPECT_EQ(fake.window("overlay")->size, (PhysicalSize{2080, 1400}));
  // The overlay's page fills its window in logical pixels.
  ASSERT_TRUE(act("settings"));
  fake.window("overlay")->scale = 2;
  handle_window_event(p, dialogs, {"overlay", platform::WindowEventKind::resized});
  // 2080 x 1400 physical pixels divided by the scale of 2 give 1040 x 700 logical ones.
  EXPECT_EQ(fake.view("overlay")->bounds, (base::LogicalRect{0, 0, 1040, 700}));
  // Without an overlay placing is a quiet no-op.
  FakePlatform bare;
  auto q = bare.platform();
  EXPECT_TRUE(place_overlay(q, dialogs));
}

TEST_F(Frame, ShowingFromAWorkerIsOneTripToTheUiThread) {
  fake.start_ui_thread();
  // Showing a dialog takes many platform calls, yet the whole sequence must cross over as one
  // piece; a trip for each call would let other UI work in between. The join makes sure the worker
  // is done before the trips are counted.
  std::thread{[&] { ASSERT_TRUE(act("settings", "dark")); }}.join();
  EXPECT_EQ(fake.ui_trips(), 1u);
}

}  // namespace
}  // namespace pelt::frame
