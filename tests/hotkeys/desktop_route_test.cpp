#include "hotkeys/desktop_route.hpp"

#include <gtest/gtest.h>

#include <vector>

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

class Route : public ::testing::Test {
 protected:
  Desktop desktop;
  int toggles = 0;

  WakeRoute route(KeyCodeList keys = {17, 18, 71}, std::string_view program = "/usr/bin/pelt") {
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
  const WakeRoute found = route({17, 18, 71}, "/opt/my apps/pelt");
  EXPECT_EQ(found.path, WakePath::gnome_keybinding);
  EXPECT_EQ(found.note, "");
  ASSERT_EQ(desktop.written.size(), 1u);
  EXPECT_EQ(desktop.written[0].name, "青舟");
  EXPECT_EQ(desktop.written[0].command, "'/opt/my apps/pelt' --toggle");
  EXPECT_EQ(desktop.written[0].binding, "<Control><Alt>g");
  EXPECT_NE(stderr_.find("is not there"), std::string::npos);
  EXPECT_FALSE(key_grab_acts(found.path));
}

TEST_F(Route, ElseTheUserIsToldTheShortcutWorksOnlyWithTheFocusAndWhatToBind) {
  struct Case {
    bool gnome;
    Result<platform::KeybindingWrite> written;
  };
  const Case cases[] = {
      {false, platform::KeybindingWrite::written},  // not GNOME: nothing written
      {true, fail("GNOME's settings schemas are not installed")},
  };
  for (const auto& c : cases) {
    Desktop each;
    each.info = {.wayland = true, .gnome = c.gnome};
    each.portal = fail("no portal");
    each.gnome = c.written;
    ::testing::internal::CaptureStderr();
    const WakeRoute found = route_wake_shortcut(each, {17, 18, 71}, "/usr/bin/pelt", [] {});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(found.path, WakePath::focus_only);
    EXPECT_EQ(found.note, kFocusOnlyNote);
    EXPECT_NE(found.note.find("pelt --toggle"), std::string::npos);
    EXPECT_EQ(each.written.size(), c.gnome ? 1u : 0u);
    EXPECT_TRUE(key_grab_acts(found.path));
  }
}

TEST_F(Route, ACombinationTheDesktopCannotCarryIsNotHandedOverAtAll) {
  desktop.info = {.wayland = true, .gnome = true};
  for (const KeyCodeList& keys : {KeyCodeList{17, 18}, KeyCodeList{17, 65, 66}}) {
    const WakeRoute found = route(keys);
    EXPECT_EQ(found.path, WakePath::focus_only);
    EXPECT_EQ(found.note, std::string{kCannotExpressNote} + std::string{kFocusOnlyNote});
  }
  EXPECT_TRUE(desktop.bound.empty());
  EXPECT_TRUE(desktop.written.empty());
}

// Start-up and every save go through one route; the key grab stands down
// while the desktop runs the shortcut and serves again when it no longer can.
TEST_F(Route, TheRouteKeepsTheWayItTookAndWhatToSay) {
  desktop.info = {.wayland = true, .gnome = false};
  DesktopRoute kept{desktop, "/usr/bin/pelt", [this] { ++toggles; }};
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
  EXPECT_EQ(kept.note(), kFocusOnlyNote);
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
