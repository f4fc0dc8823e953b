/*
 * Checks the browser behaviour around a shown site: which keys the host acts on, the zoom steps
 * and their storage by origin, full screen, and find in page. The first tests call the free
 * functions and ZoomStore directly, with real files in temporary folders. The SiteBrowsing tests
 * open a site view on a fake platform, call the hooks that view was given as an engine would, and
 * read the outcome from the fake's log, view bounds, zoom level and recorded scripts. Zoom levels
 * outlive a view through zoom.json, so its exact text is part of what is checked.
 */
#include "site/browsing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "shell/save_failure.hpp"
#include "site/site_view.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

namespace fs = std::filesystem;
using platform::FindStep;
using platform::KeyPress;
using platform::KeyStage;
using platform::Modifiers;
using shell::kShellView;
using shell::kSiteView;
using testing::TempFolder;

// Key symbols as the backend reports them (lower case, first layout).
constexpr platform::KeySym kF5 = 0xffc2, kF12 = 0xffc9, kLeft = 0xff51, kRight = 0xff53,
                           kPlus = 0x2b, kEqual = 0x3d, kMinus = 0x2d, kZero = 0x30,
                           kPadAdd = 0xffab, kPadSubtract = 0xffad, kPadZero = 0xffb0, kF = 0x66,
                           kI = 0x69, kP = 0x70, kR = 0x72, kA = 0x61, kEscape = 0xff1b;

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};
// Designated initializers must follow the order in which the members are declared, so shift comes
// before control here even though the name says it the other way round.
constexpr Modifiers kCtrlShift{.shift = true, .control = true};
constexpr Modifiers kCtrlAlt{.control = true, .alt = true};
constexpr Modifiers kCtrlSuper{.control = true, .super = true};

// One row of the key table: a key press and the action expected from it at each of the two stages.
// The name is there for the failure message.
struct KeyCase {
  const char* name;
  platform::KeySym key;
  Modifiers modifiers;
  BrowserAction declined;  // once the page has let the key pass
  BrowserAction before;    // before the page has seen it
};

// Every key is offered before the page and, unless the page cancels it,
// again once it passed the page. A key the page consumed is therefore one
// that only ever gets the first offer: the `before` column.
const KeyCase kKeys[] = {
    {"F5", kF5, kNone, BrowserAction::reload, BrowserAction::none},
    {"Ctrl+R", kR, kCtrl, BrowserAction::reload, BrowserAction::none},
    {"Ctrl+Shift+R", kR, kCtrlShift, BrowserAction::reload_bypassing_cache, BrowserAction::none},
    {"Shift+F5", kF5, kShift, BrowserAction::reload_bypassing_cache, BrowserAction::none},
    {"Ctrl+F5", kF5, kCtrl, BrowserAction::reload_bypassing_cache, BrowserAction::none},
    {"Alt+Left", kLeft, kAlt, BrowserAction::none, BrowserAction::go_back},
    {"Alt+Right", kRight, kAlt, BrowserAction::none, BrowserAction::go_forward},
    {"Ctrl+plus (Shift+= on a US keyboard)", kPlus, kCtrlShift, BrowserAction::zoom_in,
     BrowserAction::none},
    {"Ctrl+plus (its own key)", kPlus, kCtrl, BrowserAction::zoom_in, BrowserAction::none},
    {"Ctrl+=", kEqual, kCtrl, BrowserAction::zoom_in, BrowserAction::none},
    {"Ctrl+keypad +", kPadAdd, kCtrl, BrowserAction::zoom_in, BrowserAction::none},
    {"Ctrl+minus", kMinus, kCtrl, BrowserAction::zoom_out, BrowserAction::none},
    {"Ctrl+keypad -", kPadSubtract, kCtrl, BrowserAction::zoom_out, BrowserAction::none},
    {"Ctrl+0", kZero, kCtrl, BrowserAction::zoom_reset, BrowserAction::none},
    {"Ctrl+keypad 0", kPadZero, kCtrl, BrowserAction::zoom_reset, BrowserAction::none},
    {"Ctrl+F", kF, kCtrl, BrowserAction::find, BrowserAction::none},
    {"Ctrl+P", kP, kCtrl, BrowserAction::print, BrowserAction::none},
    {"F12", kF12, kNone, BrowserAction::inspect, BrowserAction::none},
    {"Ctrl+Shift+I", kI, kCtrlShift, BrowserAction::inspect, BrowserAction::none},
    {"F11", 0xffc8, kNone, BrowserAction::full_screen, BrowserAction::none},
    // Keys that stay the page's own.
    {"Left alone (the caret, scrolling)", kLeft, kNone, BrowserAction::none, BrowserAction::none},
    {"Ctrl+Left (a word to the left)", kLeft, kCtrl, BrowserAction::none, BrowserAction::none},
    {"R alone (typing)", kR, kNone, BrowserAction::none, BrowserAction::none},
    {"Shift+R", kR, kShift, BrowserAction::none, BrowserAction::none},
    {"Ctrl+A", kA, kCtrl, BrowserAction::none, BrowserAction::none},
    {"Ctrl+Alt+F (other modifiers too)", kF, kCtrlAlt, BrowserAction::none, BrowserAction::none},
    {"Ctrl+Shift+F", kF, kCtrlShift, BrowserAction::none, BrowserAction::none},
    {"Ctrl+Super+R (the desktop's)", kR, kCtrlSuper, BrowserAction::none, BrowserAction::none},
    {"Ctrl+Shift+minus", kMinus, kCtrlShift, BrowserAction::none, BrowserAction::none},
    {"Escape", kEscape, kNone, BrowserAction::none, BrowserAction::none},
    {"F5 with Alt", kF5, kAlt, BrowserAction::none, BrowserAction::none},
};

// Both stages are checked for each row, because a key the page lets pass is offered twice.
// Alt+Left must give go_back before the page and none afterwards; an action in both columns would
// run twice for one press.
TEST(BrowserKeys, TheTable) {
  for (const auto& c : kKeys) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(browser_action(KeyPress{c.key, c.modifiers, KeyStage::page_declined}), c.declined);
    EXPECT_EQ(browser_action(KeyPress{c.key, c.modifiers, KeyStage::before_page}), c.before);
  }
}

// The expected values are neighbouring steps of one fixed ladder, not a constant factor: 1.0 goes
// to 1.1, then to 1.25, and down from 1.0 to 0.9, then 0.8. At either end, 5.0 and 0.25, a further
// step returns the same level.
TEST(Zoom, StepsFollowABrowsersLadderAndStopAtTheLimits) {
  EXPECT_DOUBLE_EQ(zoom_in(1.0), 1.1);
  EXPECT_DOUBLE_EQ(zoom_in(1.1), 1.25);
  EXPECT_DOUBLE_EQ(zoom_out(1.0), 0.9);
  EXPECT_DOUBLE_EQ(zoom_out(0.9), 0.8);
  EXPECT_DOUBLE_EQ(zoom_in(4.0), 5.0);
  EXPECT_DOUBLE_EQ(zoom_in(5.0), 5.0);
  EXPECT_DOUBLE_EQ(zoom_out(0.25), 0.25);
  EXPECT_DOUBLE_EQ(zoom_out(0.33), 0.25);
  // A level between steps (from an older file) goes to the next step.
  EXPECT_DOUBLE_EQ(zoom_in(1.2), 1.25);
  // 1.2 lies between 1.1 and 1.25, so stepping out lands on the nearer lower step rather than
  // passing over it to 1.0.
  EXPECT_DOUBLE_EQ(zoom_out(1.2), 1.1);
  // Rounding in a stored level does not skip a step.
  EXPECT_DOUBLE_EQ(zoom_in(1.0999999), 1.25);
  // 1.1000001 counts as being on the 1.1 step, so the next one out is 1.0. A plain "largest step
  // below" would return 1.1 and the key would seem to do nothing.
  EXPECT_DOUBLE_EQ(zoom_out(1.1000001), 1.0);
  // Out of range values come back inside.
  EXPECT_DOUBLE_EQ(zoom_in(9), 5.0);
  EXPECT_DOUBLE_EQ(zoom_out(0.01), 0.25);
}

// Reads the whole file. A file that cannot be opened gives an empty string, so a comparison with
// expected text fails instead of throwing.
std::string read_text(const fs::path& path) {
  std::ifstream in{path};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The folder must already exist, and the stream closes on return,
// so the text is on disk for whoever reads it next.
void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out{path};
  out << text;
}

// Stores levels with one ZoomStore and reads them with a second, so the values have to travel
// through the file and not through memory.
TEST(ZoomStore, LevelsPersistPerOriginAndDefaultsAreNotKept) {
  TempFolder temp;
  // Nothing here creates this folder; the first successful store has to.
  const fs::path folder = temp.path() / "app.ferrow.desktop";
  {
    // The scope ends this store before the file is read and the second one is made.
    ZoomStore store{folder};
    EXPECT_DOUBLE_EQ(store.level_for("https://a.example"), 1.0);
    ASSERT_TRUE(store.store("https://a.example", 1.25));
    ASSERT_TRUE(store.store("http://127.0.0.1:8080", 0.8));
    ASSERT_TRUE(store.store("https://b.example", 1.5));
    // Going back to 1.0 removes the entry written by the line before, which is why b.example is
    // missing from the expected file.
    ASSERT_TRUE(store.store("https://b.example", 1.0));
  }
  // The text is compared byte for byte: origins in sorted order, not in the order they were
  // stored, a two-space indent and a newline at the end.
  EXPECT_EQ(read_text(folder / "zoom.json"),
            "{\n  \"http://127.0.0.1:8080\": 0.8,\n  \"https://a.example\": 1.25\n}\n");
  ZoomStore again{folder};
  EXPECT_DOUBLE_EQ(again.level_for("https://a.example"), 1.25);
  EXPECT_DOUBLE_EQ(again.level_for("http://127.0.0.1:8080"), 0.8);
  EXPECT_DOUBLE_EQ(again.level_for("https://b.example"), 1.0);
  // The port belongs to the origin, so the level of a.example on its default port does not carry
  // over to port 444.
  EXPECT_DOUBLE_EQ(again.level_for("https://a.example:444"), 1.0);
}

// One bad value must not cost the user the others. A string, 80 and -1 each fall back to 1.0 for
// their own origin, while 1.5 and 0.5 on either side of them are still read.
TEST(ZoomStore, OddEntriesAreSkippedTheRestKept) {
  TempFolder temp;
  write_text(temp.path() / "zoom.json",
             R"({"https://a.example": 1.5, "https://b.example": "big",
                 "https://c.example": 80, "https://d.example": -1, "https://e.example": 0.5})");
  ZoomStore store{temp.path()};
  EXPECT_DOUBLE_EQ(store.level_for("https://a.example"), 1.5);
  EXPECT_DOUBLE_EQ(store.level_for("https://b.example"), 1.0);
  EXPECT_DOUBLE_EQ(store.level_for("https://c.example"), 1.0);
  EXPECT_DOUBLE_EQ(store.level_for("https://d.example"), 1.0);
  EXPECT_DOUBLE_EQ(store.level_for("https://e.example"), 0.5);
}

// One way for zoom.json to be unusable. The function is handed the path the file should have and
// puts something unfit there.
struct BadFile {
  const char* name;
  std::function<void(const fs::path& file)> make;
  const char* reason;  // part of what the log says
};

// A file that cannot be used: every site at 100 %, one line on the error
// stream that names the file, and the file left alone until a level is
// stored.
TEST(ZoomStore, AnUnusableFileIsReportedIgnoredAndKeptUntilANewLevel) {
  const BadFile cases[] = {
      {"not JSON", [](const fs::path& f) { write_text(f, "{\"https://a.example\": 1.5"); }, "JSON"},
      {"JSON but not an object", [](const fs::path& f) { write_text(f, "[1.5]"); }, "JSON"},
      {"a folder in its place", [](const fs::path& f) { fs::create_directory(f); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path file = temp.path() / "zoom.json";
    c.make(file);
    // The contents before the store sees them, to show later that loading did not rewrite the
    // file. A folder has no text to compare, hence the empty string.
    const std::string before = fs::is_regular_file(file) ? read_text(file) : "";

    ::testing::internal::CaptureStderr();
    // Capturing starts before the store is built, so the report is caught whether it comes from
    // the constructor or from the first lookup.
    ZoomStore store{temp.path()};
    EXPECT_DOUBLE_EQ(store.level_for("https://a.example"), 1.0);
    // A second lookup, of another origin, must not report the same file again; the line count
    // below depends on it.
    EXPECT_DOUBLE_EQ(store.level_for("https://b.example"), 1.0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(file.string()), std::string::npos) << log;
    // An empty reason is found at position 0 of any text, so the folder case asks for the path
    // alone.
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "reported once: " << log;
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(read_text(file), before);
    }

    if (fs::is_regular_file(file)) {
      // The first stored level replaces the unusable contents. The new file holds just b.example:
      // the 1.5 that can be made out in the broken JSON is not carried over.
      ASSERT_TRUE(store.store("https://b.example", 1.1));
      EXPECT_EQ(read_text(file), "{\n  \"https://b.example\": 1.1\n}\n");
    } else {
      // Nothing can replace a folder: the level holds for this run only.
      ::testing::internal::CaptureStderr();
      // The caller learns of the failure from the return value, and standard error names the path
      // as well.
      EXPECT_FALSE(store.store("https://b.example", 1.1));
      EXPECT_NE(::testing::internal::GetCapturedStderr().find(file.string()), std::string::npos);
      EXPECT_TRUE(fs::is_directory(file));
    }
  }
}

// Differs from the unusable files above in that the contents are good and just cannot be read, so
// they must survive for a later run.
TEST(ZoomStore, AnUnreadableFileIsReportedAndLeftAlone) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads any file";
  TempFolder temp;
  const fs::path file = temp.path() / "zoom.json";
  write_text(file, R"({"https://a.example": 1.5})");
  // Permissions go before the store is built; otherwise it could read the 1.5 and the test would
  // prove nothing.
  fs::permissions(file, fs::perms::none);
  ::testing::internal::CaptureStderr();
  ZoomStore store{temp.path()};
  EXPECT_DOUBLE_EQ(store.level_for("https://a.example"), 1.0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(file.string()), std::string::npos);
  // Reading is allowed again so that the test itself can compare the contents.
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(read_text(file), R"({"https://a.example": 1.5})");
}

// The site view's hooks, as the engine calls them, against the fake.
class SiteBrowsing : public ::testing::Test {
 protected:
  // Builds a 1040 by 700 window with a 40 high shell view at its top, then opens the site in it.
  // The window comes first because the views name it. The log is cleared at the end so that a test
  // sees its own calls and not these.
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 40}}));
    ASSERT_TRUE(open_site(p, session, "main",
                          settings::check_site_url("https://a.example/start").value(),
                          SiteChange::keep_page));
    fake.clear_log();
  }
  // Looked up afresh on each call, so after a site view is closed and opened again the hooks are
  // those of the new one. A site view must be open.
  platform::WebViewHooks& hooks() { return fake.view(kSiteView)->options.hooks; }
  // Plays both offers of a key the page does not cancel and tells whether the host took it.
  // Alt+Left returns at the first offer, F5 is refused there and taken at the second, and Ctrl+A
  // is refused at both.
  bool press(platform::KeySym key, Modifiers modifiers) {
    // The page first, then, as it did not cancel the key, the host.
    if (hooks().keys.pressed({key, modifiers, KeyStage::before_page}))
      return true;
    return hooks().keys.pressed({key, modifiers, KeyStage::page_declined});
  }
  double zoom() { return fake.view(kSiteView)->zoom; }
  fs::path zoom_file() { return home_.data() / "app.ferrow.desktop" / "zoom.json"; }

  // Members are built from top to bottom and destroyed in reverse. The temporary home therefore
  // exists before the rest and outlasts it, and the session comes last because it is built from
  // the four members above it.
  testing::TempHome home_;
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
};

// Runs keys through the real hooks to the platform call they end in. The vector comparison also
// shows that a key causes exactly one call, not one per offer.
TEST_F(SiteBrowsing, KeysReachTheSiteViewAsItsActions) {
  const std::pair<std::pair<platform::KeySym, Modifiers>, const char*> keys[] = {
      {{kF5, kNone}, "view.reload site"},   {{kR, kCtrlShift}, "view.reload_bypassing_cache site"},
      {{kLeft, kAlt}, "view.go_back site"}, {{kRight, kAlt}, "view.go_forward site"},
      {{kP, kCtrl}, "view.print site"},     {{kF12, kNone}, "view.show_inspector site"},
  };
  for (const auto& [key, logged] : keys) {
    fake.clear_log();
    EXPECT_TRUE(press(key.first, key.second));
    EXPECT_EQ(fake.log(), std::vector<std::string>{logged});
  }
  // A key the host does not want must be refused at both offers and leave no trace, or typing in
  // the page would suffer.
  fake.clear_log();
  EXPECT_FALSE(press(kA, kCtrl));
  EXPECT_TRUE(fake.log().empty());
}

// F11 gives the site the whole screen, without the bar; F11 again or
// Escape (let pass by the page) gives both back. The page's own full
// screen lays the window out the same way.
TEST_F(SiteBrowsing, FullScreenHidesTheBarAndGivesItBack) {
  // The 40 high bar leaves 700 - 40 = 660 for the site; in full screen the site has all 700 from
  // the top.
  const base::LogicalRect normal{0, 40, 1040, 660};
  const base::LogicalRect whole{0, 0, 1040, 700};
  const platform::KeySym kF11 = 0xffc8;
  // An action and the full screen state expected right after it. The steps share one window, so
  // each starts from the state the one before left and their order matters.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool full_screen;
  };
  const Step steps[] = {
      {"F11", [&] { EXPECT_TRUE(press(kF11, kNone)); }, true},
      {"F11 again", [&] { EXPECT_TRUE(press(kF11, kNone)); }, false},
      {"F11", [&] { EXPECT_TRUE(press(kF11, kNone)); }, true},
      {"Escape", [&] { EXPECT_TRUE(press(kEscape, kNone)); }, false},
      {"the page asks", [&] { hooks().screen.full_screen_changed(true); }, true},
      {"the page leaves", [&] { hooks().screen.full_screen_changed(false); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    if (std::string_view{step.what}.starts_with("the page")) {
      // The engine itself changes the window's state for the page.
    } else {
      EXPECT_EQ(fake.window("main")->full_screen, step.full_screen);
    }
    EXPECT_EQ(fake.view(kSiteView)->bounds, step.full_screen ? whole : normal);
    // In full screen the bar is moved up by its own height, to y = -40, so it lies just above the
    // window's top edge.
    EXPECT_EQ(fake.view(kShellView)->bounds.y, step.full_screen ? -40 : 0);
  }
  // Not full screen, Escape stays the page's.
  fake.clear_log();
  // The same key returned true in the steps above. Taking it here as well would keep Escape from
  // the page during normal browsing.
  EXPECT_FALSE(press(kEscape, kNone));
  EXPECT_TRUE(fake.log().empty());
}

// Calls the hook directly instead of using press, which would go on to the second offer.
TEST_F(SiteBrowsing, AKeyThePageConsumedDoesNothing) {
  // Only the offer before the page comes: the page cancelled the key.
  EXPECT_FALSE(hooks().keys.pressed({kF, kCtrl, KeyStage::before_page}));
  EXPECT_FALSE(hooks().keys.pressed({kF5, kNone, KeyStage::before_page}));
  EXPECT_TRUE(fake.log().empty());
  // Ctrl+F would show itself as a script run in the shell view, so that list is checked too.
  EXPECT_TRUE(fake.view(kShellView)->scripts_run.empty());
}

TEST_F(SiteBrowsing, ZoomStepsApplyToTheViewAndPersistPerSite) {
  // The committed address decides whose level applies and under which origin later steps are
  // stored.
  hooks().navigation.committed("https://a.example/start");
  EXPECT_DOUBLE_EQ(zoom(), 1.0);
  press(kPlus, kCtrlShift);
  press(kEqual, kCtrl);
  // Two steps from 1.0: 1.1, then 1.25. The wheel below goes one step back on the same ladder.
  EXPECT_DOUBLE_EQ(zoom(), 1.25);
  hooks().keys.zoom_wheel(platform::ZoomDirection::out);
  EXPECT_DOUBLE_EQ(zoom(), 1.1);
  EXPECT_EQ(read_text(zoom_file()), "{\n  \"https://a.example\": 1.1\n}\n");

  // Another site starts at its own level; coming back restores the first.
  hooks().navigation.committed("https://b.example/");
  EXPECT_DOUBLE_EQ(zoom(), 1.0);
  press(kMinus, kCtrl);
  EXPECT_DOUBLE_EQ(zoom(), 0.9);
  // The path differs from the first visit, yet 1.1 returns, because levels belong to the origin
  // and not to the page.
  hooks().navigation.committed("https://a.example/other");
  EXPECT_DOUBLE_EQ(zoom(), 1.1);
  press(kZero, kCtrl);
  EXPECT_DOUBLE_EQ(zoom(), 1.0);
  // The reset removed a.example from the file; b.example keeps the 0.9 it was given in between.
  EXPECT_EQ(read_text(zoom_file()), "{\n  \"https://b.example\": 0.9\n}\n");
}

// A zoom file that cannot be written (here a folder in its place, which
// nothing replaces): the level still holds for the run, every failure goes
// to standard error, and the first one, only, to the screen.
TEST_F(SiteBrowsing, AZoomThatCannotBeKeptIsSaidOnScreenOnce) {
  // Creates zoom.json itself as a folder, along with its parents.
  fs::create_directories(zoom_file());
  // Committed before capturing starts, so anything said while loading is not counted among the two
  // lines expected from the two failed stores.
  hooks().navigation.committed("https://a.example/");
  ::testing::internal::CaptureStderr();
  press(kPlus, kCtrl);
  press(kPlus, kCtrl);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Both steps took effect, 1.0 to 1.1 to 1.25, although neither could be written.
  EXPECT_DOUBLE_EQ(zoom(), 1.25);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  const auto boxes = fake.message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "青舟");
  EXPECT_TRUE(boxes[0].second.starts_with("无法保存缩放记录 " + zoom_file().string() + "："))
      << boxes[0].second;
  // Takes the box text up to its first line break, or all of it if there is none, and looks for it
  // in the log.
  EXPECT_NE(log.find(boxes[0].second.substr(0, boxes[0].second.find('\n'))), std::string::npos)
      << "the same words on both";
}

// Thirty steps overshoot the ladder in both directions, so the extra ones show that the level
// stays at 5.0 and then at 0.25. Keys and wheel share the same limits.
TEST_F(SiteBrowsing, ZoomStopsAtTheLimits) {
  hooks().navigation.committed("https://a.example/");
  for (int i = 0; i < 30; ++i) press(kPlus, kCtrl);
  EXPECT_DOUBLE_EQ(zoom(), 5.0);
  for (int i = 0; i < 30; ++i) hooks().keys.zoom_wheel(platform::ZoomDirection::out);
  EXPECT_DOUBLE_EQ(zoom(), 0.25);
}

TEST_F(SiteBrowsing, ALevelStoredByAnEarlierRunIsAppliedWhenTheSiteShows) {
  // SetUp has already opened a site view by now, so the file is written first and the view then
  // opened anew.
  fs::create_directories(zoom_file().parent_path());
  write_text(zoom_file(), R"({"https://a.example": 1.5})");
  // A fresh site view, as after a restart.
  ASSERT_TRUE(p.views.close(kSiteView));
  ASSERT_TRUE(open_site(p, session, "main", settings::check_site_url("https://a.example/").value(),
                        SiteChange::keep_page));
  hooks().navigation.committed("https://a.example/");
  EXPECT_DOUBLE_EQ(zoom(), 1.5);
  press(kPlus, kCtrl);
  // The next step starts from the stored 1.5, not from 1.0.
  EXPECT_DOUBLE_EQ(zoom(), 1.75);
}

// Focus goes to the shell view before the script runs, as the log order shows. The optional call
// in the script does nothing if the page has not defined openFind.
TEST_F(SiteBrowsing, CtrlFOpensTheFindBarInTheShellPage) {
  EXPECT_TRUE(press(kF, kCtrl));
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.focus shell", "view.eval shell"}));
  EXPECT_EQ(fake.view(kShellView)->scripts_run, std::vector<std::string>{"window.openFind?.()"});
}

// A search with text starts a find, while a search with empty text stops it, as when the user
// clears the field. Closing also stops it and in addition gives the focus back to the site.
TEST_F(SiteBrowsing, FindRequestsBecomeFindStepsAndCountsReachThePage) {
  ASSERT_TRUE(find_in_site(p, FindRequest::search, "needle"));
  ASSERT_TRUE(find_in_site(p, FindRequest::next, ""));
  ASSERT_TRUE(find_in_site(p, FindRequest::previous, ""));
  ASSERT_TRUE(find_in_site(p, FindRequest::search, ""));
  // Clears the call log so that it shows closing alone. The recorded finds are kept, which is why
  // five steps are expected below.
  fake.clear_log();
  ASSERT_TRUE(find_in_site(p, FindRequest::close, ""));
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.find site", "view.focus site"}));
  const std::vector<std::pair<FindStep, std::string>> expected{
      {FindStep::start, "needle"}, {FindStep::next, ""}, {FindStep::previous, ""},
      {FindStep::stop, ""},        {FindStep::stop, ""},
  };
  EXPECT_EQ(fake.view(kSiteView)->finds, expected);

  // The count and the flag are passed on to the shell page unchanged, as the two arguments of the
  // script call.
  hooks().find.matches_counted(3, false);
  hooks().find.matches_counted(1000, true);
  EXPECT_EQ(fake.view(kShellView)->scripts_run,
            (std::vector<std::string>{"window.showFindMatches?.(3,false)",
                                      "window.showFindMatches?.(1000,true)"}));
}

// Names are matched exactly. "Search" with a capital and the empty string give no request instead
// of some default.
TEST(FindRequests, NamesAreTheFindBarsActions) {
  EXPECT_EQ(find_request("open"), FindRequest::open);
  EXPECT_EQ(find_request("search"), FindRequest::search);
  EXPECT_EQ(find_request("next"), FindRequest::next);
  EXPECT_EQ(find_request("previous"), FindRequest::previous);
  EXPECT_EQ(find_request("close"), FindRequest::close);
  EXPECT_EQ(find_request("Search"), std::nullopt);
  EXPECT_EQ(find_request(""), std::nullopt);
}

// With the site view gone, a find request must report failure to its caller.
TEST_F(SiteBrowsing, WithoutASiteViewFindFails) {
  ASSERT_TRUE(p.views.close(kSiteView));
  EXPECT_FALSE(find_in_site(p, FindRequest::search, "x"));
}

}  // namespace
}  // namespace pelt::site
