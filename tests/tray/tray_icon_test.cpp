#include "tray/tray_icon.hpp"

#include <gtest/gtest.h>

#include "tests/fake/fake_platform.hpp"

namespace pelt::tray {
namespace {

using testing::FakePlatform;

TEST(TrayIcon, CarriesTheTooltipAndTheThreeItemsInOrder) {
  FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(create_tray(p));

  const std::optional<platform::TrayOptions> created = fake.tray();
  ASSERT_TRUE(created);
  const platform::TrayOptions& tray = *created;
  EXPECT_EQ(tray.id, "app.ferrow.desktop");
  EXPECT_EQ(tray.tooltip, "Pelt · 青舟");
  ASSERT_EQ(tray.menu.size(), 3u);
  const std::pair<std::string, std::string> expected[] = {
      {"wake", "打开青舟"}, {"settings", "设置\u2026"}, {"quit", "退出青舟"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tray.menu[i].id, expected[i].first);
    EXPECT_EQ(tray.menu[i].label, expected[i].second);
  }
  // One ellipsis character, not three full stops.
  EXPECT_TRUE(tray.menu[1].label.ends_with("\xE2\x80\xA6"));
  EXPECT_EQ(tray.menu[1].label.find("..."), std::string::npos);
}

TEST(TrayIcon, ACreationFailureIsReturned) {
  FakePlatform fake;
  auto p = fake.platform();
  fake.fail_next("tray.create", "cannot reach the session bus: no such file");
  auto created = create_tray(p);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "cannot reach the session bus: no such file");
  EXPECT_FALSE(fake.tray());
}

TEST(TrayIcon, ALeftClickWakesTheShellWindow) {
  FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  fake.window("main")->minimised = true;
  fake.clear_log();

  handle_tray_click(p);

  EXPECT_EQ(fake.log(), (std::vector<std::string>{"window.show main", "window.unminimise main",
                                                  "window.focus main"}));
}

}  // namespace
}  // namespace pelt::tray
