#include "hotkeys/desktop_route.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/app_identity.hpp"
#include "tests/fake/fake_desktop_shortcuts.hpp"

namespace pelt::hotkeys {
namespace {

using Desktop = testing::FakeDesktopShortcuts;

TEST(DesktopRoute, TheCombinationInThePortalsAndGnomesSyntax) {
  struct Case {
    KeyCodeList keys;
    const char* portal;  // nullptr: cannot be carried
    const char* gnome;
  };
  const Case cases[] = {
      {{17, 18, 71}, "CTRL+ALT+g", "<Control><Alt>g"},
      {{16, 17, 91, 49}, "CTRL+SHIFT+LOGO+1", "<Control><Shift><Super>1"},
      {{18, 92, 112}, "ALT+LOGO+F1", "<Alt><Super>F1"},
      {{135}, "F24", "F24"},
      {{17, 32}, "CTRL+space", "<Control>space"},
      {{17, 18, 189}, "CTRL+ALT+minus", "<Control><Alt>minus"},
      {{17, 99}, "CTRL+KP_3", "<Control>KP_3"},
      {{17, 34}, "CTRL+Page_Down", "<Control>Page_Down"},
      // Modifiers only, two ordinary keys, a key without a name here.
      {{17, 18}, nullptr, nullptr},
      {{17, 65, 66}, nullptr, nullptr},
      {{17, 166}, nullptr, nullptr},
      {{}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const std::string name = ::testing::PrintToString(c.keys);
    EXPECT_EQ(portal_trigger(c.keys),
              c.portal ? std::optional<std::string>{c.portal} : std::nullopt)
        << name;
    EXPECT_EQ(gnome_accelerator(c.keys),
              c.gnome ? std::optional<std::string>{c.gnome} : std::nullopt)
        << name;
  }
}

TEST(DesktopRoute, TheCommandToBindIsPeltWhereTheShellFindsThisBinaryElseItsPath) {
  struct Case {
    const char* program;
    bool found_as_pelt;
    const char* command;
  };
  const Case cases[] = {
      {"/usr/bin/pelt", true, "pelt --toggle"},
      {"/home/ana/pelt/build/app/pelt", false, "/home/ana/pelt/build/app/pelt --toggle"},
      {"/opt/my apps/pelt", false, "'/opt/my apps/pelt' --toggle"},
      {"/tmp/it's/pelt", false, "'/tmp/it'\\''s/pelt' --toggle"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wake_command(c.program, c.found_as_pelt), c.command) << c.program;
}

const WakeProgram kInstalled{"/usr/bin/pelt", "pelt --toggle"};

class Route : public ::testing::Test {
 protected:
  Desktop desktop;
  int toggles = 0;

  WakeRoute route(KeyCodeList keys = {17, 18, 71}, const WakeProgram& program = kInstalled) {
    ::testing::internal::CaptureStderr();
    WakeRoute found = route_wake_shortcut(desktop, keys, program, [this] { ++toggles; });
    stderr_ = ::testing::internal::GetCapturedStderr();
    return found;
  }
  std::string stderr_;
};

TEST_F(Route, AnX11SessionKeepsTheGrabAndAsksTheDesktopNothing) {
  desktop.info = {.wayland = false, .gnome = true};
  const WakeRoute found = route();
  EXPECT_EQ(found.path, WakePath::key_grab);
  EXPECT_EQ(found.note, "");
  EXPECT_TRUE(desktop.bound.empty());
  EXPECT_TRUE(desktop.written.empty());
  EXPECT_TRUE(key_grab_acts(found.path));
}

TEST_F(Route, InAWaylandSessionThePortalComesFirstAndItsPressesToggle) {
  desktop.info = {.wayland = true, .gnome = true};
  const WakeRoute found = route();
  EXPECT_EQ(found.path, WakePath::portal);
  EXPECT_EQ(found.note, "");
  ASSERT_EQ(desktop.bound.size(), 1u);
  EXPECT_EQ(desktop.bound[0].id, "wake");
  EXPECT_EQ(desktop.bound[0].description, "唤醒青舟");
  EXPECT_EQ(desktop.bound[0].trigger, "CTRL+ALT+g");
  EXPECT_EQ(desktop.limit, kPortalLimit);
  EXPECT_TRUE(desktop.written.empty()) << "GNOME's settings are left alone";
  ASSERT_TRUE(desktop.activated);
  desktop.activated();
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(key_grab_acts(found.path)) << "one press, one toggle";
}

TEST_F(Route, WithoutThePortalGnomeGetsAKeybindingThatRunsTheToggle) {
  desktop.info = {.wayland = true, .gnome = true};
  desktop.portal = fail("org.freedesktop.portal.GlobalShortcuts is not there");
  const WakeRoute found =
      route({17, 18, 71}, {"/opt/my apps/pelt", "'/opt/my apps/pelt' --toggle"});
  EXPECT_EQ(found.path, WakePath::gnome_keybinding);
  EXPECT_EQ(found.note, "");
  ASSERT_EQ(desktop.written.size(), 1u);
  EXPECT_EQ(desktop.written[0].name, "青舟");
  EXPECT_EQ(desktop.written[0].command, "'/opt/my apps/pelt' --toggle");
  EXPECT_EQ(desktop.written[0].binding, "<Control><Alt>g");
  EXPECT_NE(stderr_.find("is not there"), std::string::npos);
  EXPECT_FALSE(key_grab_acts(found.path));
}

TEST_F(Route, AFurtherAppBindsItsOwnToggleUnderItsOwnName) {
  struct AsMail {
    AsMail() { base::use_app({"app.ferrow.desktop.mail", "邮件"}); }
    ~AsMail() { base::use_app({}); }
  } as_mail;
  EXPECT_EQ(wake_command("/usr/bin/pelt", true), "pelt --app app.ferrow.desktop.mail --toggle");
  desktop.info = {.wayland = true, .gnome = true};
  (void)route({17, 18, 49}, {"/usr/bin/pelt", "pelt --app app.ferrow.desktop.mail --toggle"});
  ASSERT_EQ(desktop.bound.size(), 1u);
  EXPECT_EQ(desktop.bound[0].description, "唤醒邮件");
  desktop.portal = fail("no portal");
  (void)route({17, 18, 49}, {"/usr/bin/pelt", "pelt --app app.ferrow.desktop.mail --toggle"});
  ASSERT_EQ(desktop.written.size(), 1u);
  // Beside the default app's "青舟" entry, not over it.
  EXPECT_EQ(desktop.written[0].name, "邮件 · 青舟");
  EXPECT_EQ(desktop.written[0].command, "/usr/bin/pelt --app app.ferrow.desktop.mail --toggle");
}

TEST_F(Route, ElseTheUserIsToldTheShortcutWorksOnlyWithTheFocusAndWhatToBind) {
  struct Case {
    bool gnome;
    Result<platform::KeybindingWrite> written;
    WakeProgram program;
  };
  const WakeProgram built{"/home/ana/pelt/build/app/pelt",
                          "/home/ana/pelt/build/app/pelt --toggle"};
  const Case cases[] = {
      // Not GNOME: nothing written.
      {false, platform::KeybindingWrite::written, kInstalled},
      {true, fail("GNOME's settings schemas are not installed"), kInstalled},
      // A binary the shell does not find as `pelt` is named by its path.
      {false, platform::KeybindingWrite::written, built},
  };
  for (const auto& c : cases) {
    Desktop each;
    each.info = {.wayland = true, .gnome = c.gnome};
    each.portal = fail("no portal");
    each.gnome = c.written;
    ::testing::internal::CaptureStderr();
    const WakeRoute found = route_wake_shortcut(each, {17, 18, 71}, c.program, [] {});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(found.path, WakePath::focus_only);
    EXPECT_EQ(found.note,
              "在这个 Wayland 会话中，唤醒快捷键只在青舟的窗口有焦点时有效；要在任何地方唤醒青舟，"
              "请在桌面的键盘设置中添加快捷键，命令为 " +
                  c.program.command + "。");
    EXPECT_EQ(each.written.size(), c.gnome ? 1u : 0u);
    EXPECT_TRUE(key_grab_acts(found.path));
  }
}

TEST_F(Route, ACombinationTheDesktopCannotCarryIsNotHandedOverAtAll) {
  // The user is told which of the session's ways cannot carry it.
  for (const bool gnome : {true, false}) {
    Desktop each;
    each.info = {.wayland = true, .gnome = gnome};
    for (const KeyCodeList& keys : {KeyCodeList{17, 18}, KeyCodeList{17, 65, 66}}) {
      const WakeRoute found = route_wake_shortcut(each, keys, kInstalled, [] {});
      EXPECT_EQ(found.path, WakePath::focus_only);
      EXPECT_EQ(found.note, cannot_express_note(gnome) + focus_only_note("pelt --toggle"));
      EXPECT_NE(found.note.find("全局快捷键服务"), std::string::npos);
      EXPECT_EQ(found.note.find("GNOME") != std::string::npos, gnome);
      EXPECT_TRUE(key_grab_acts(found.path));
    }
    EXPECT_TRUE(each.bound.empty());
    EXPECT_TRUE(each.written.empty());
  }
}

// Start-up and every save go through one route; the key grab stands down
// while the desktop runs the shortcut and serves again when it no longer can.
TEST_F(Route, TheRouteKeepsTheWayItTookAndWhatToSay) {
  desktop.info = {.wayland = true, .gnome = false};
  DesktopRoute kept{desktop, kInstalled, [this] { ++toggles; }};
  EXPECT_TRUE(kept.key_grab_acts()) << "before the desktop answered";
  kept.follow({17, 18, 71});
  EXPECT_FALSE(kept.key_grab_acts());
  EXPECT_EQ(kept.note(), "");
  desktop.activated();
  EXPECT_EQ(toggles, 1);

  desktop.portal = fail("the portal went away");
  ::testing::internal::CaptureStderr();
  kept.follow({17, 18, 72});
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(kept.key_grab_acts());
  EXPECT_EQ(kept.note(), focus_only_note("pelt --toggle"));
}

// The settings form asks for the note while start-up may still be waiting
// for the portal: it gets none until the way is found, then the way's.
TEST_F(Route, TheSettledNoteWaitsForTheFirstWayFound) {
  desktop.info = {.wayland = true, .gnome = false};
  desktop.portal = fail("no portal");
  DesktopRoute kept{desktop, kInstalled, [] {}};
  EXPECT_EQ(kept.settled_note(std::chrono::milliseconds{20}), std::nullopt);

  std::optional<std::string> asked;
  std::thread form{[&] { asked = kept.settled_note(std::chrono::seconds{10}); }};
  ::testing::internal::CaptureStderr();
  kept.follow({17, 18, 71});
  ::testing::internal::GetCapturedStderr();
  form.join();
  EXPECT_EQ(asked, focus_only_note("pelt --toggle"));

  // An X11 session settles at once, with nothing to say.
  Desktop x11;
  DesktopRoute plain{x11, kInstalled, [] {}};
  plain.follow({17, 18, 71});
  EXPECT_EQ(plain.settled_note(std::chrono::milliseconds{0}), "");
}

TEST_F(Route, ASaveBindsAgainTheSameWay) {
  desktop.info = {.wayland = true, .gnome = false};
  ASSERT_EQ(route().path, WakePath::portal);
  ASSERT_EQ(route({17, 16, 72}).path, WakePath::portal);
  ASSERT_EQ(desktop.bound.size(), 2u);
  EXPECT_EQ(desktop.bound[1].trigger, "CTRL+SHIFT+h");
}

}  // namespace
}  // namespace pelt::hotkeys
