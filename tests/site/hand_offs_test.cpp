#include "site/hand_offs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "site/site_view.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::FakePlatform;

TEST(HandOffs, OnePerPressAtOnceAndAFewAMinuteBeyondThat) {
  FakePlatform fake;
  HandOffs bound{[&fake] { return fake.now(); }};
  // One click: a link, at once.
  bound.activated();
  EXPECT_TRUE(bound.allow());
  // A click whose handler opens twenty windows: the first as a click's, a
  // few more, then nothing; each refusal is counted.
  bound.activated();
  std::size_t allowed = 0;
  for (int i = 0; i < 20; ++i) allowed += bound.allow() ? 1 : 0;
  EXPECT_EQ(allowed, 1 + kExtraHandOffsPerMinute);
  EXPECT_EQ(bound.dropped(), 20 - allowed);
  // Every later click still opens its link at once, however many were
  // dropped before.
  for (int click = 0; click < 10; ++click) {
    bound.activated();
    EXPECT_TRUE(bound.allow()) << click;
    EXPECT_FALSE(bound.allow()) << click;
  }
  // The extras come back as the minute passes, not before.
  fake.advance(seconds{59});
  EXPECT_FALSE(bound.allow());
  fake.advance(seconds{1});
  for (std::size_t i = 0; i < kExtraHandOffsPerMinute; ++i) EXPECT_TRUE(bound.allow()) << i;
  EXPECT_FALSE(bound.allow());
}

TEST(HandOffs, WithoutAnyPressOnlyTheFewAMinute) {
  FakePlatform fake;
  HandOffs bound{[&fake] { return fake.now(); }};
  std::size_t allowed = 0;
  for (int minute = 0; minute < 5; ++minute) {
    for (int i = 0; i < 100; ++i) allowed += bound.allow() ? 1 : 0;
    fake.advance(seconds{60});
  }
  EXPECT_EQ(allowed, 5 * kExtraHandOffsPerMinute);
  EXPECT_EQ(bound.dropped(), 500 - allowed);
}

TEST(HandOffs, TheSiteViewsNewWindowsAreBoundAndAClickLetsOneMoreThrough) {
  testing::TempHome home;
  FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
  ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 700}}));
  ASSERT_TRUE(open_site(p, session, "main",
                        settings::check_site_url("http://127.0.0.1:8080").value(),
                        SiteChange::keep_page));
  const auto hooks = fake.view(shell::kSiteView)->options.hooks;
  ASSERT_TRUE(hooks.navigation.activated);
  hooks.navigation.activated();
  for (int i = 0; i < 20; ++i)
    hooks.navigation.new_window("http://127.0.0.1:9090/w?n=" + std::to_string(i));
  EXPECT_EQ(fake.opened_addresses().size(), 1 + kExtraHandOffsPerMinute);
  // Addresses the browser would never get do not use the bound up.
  hooks.navigation.activated();
  hooks.navigation.new_window("mailto:someone@example.com");
  hooks.navigation.new_window("http://127.0.0.1:9090/link");
  EXPECT_EQ(fake.opened_addresses().back(), "http://127.0.0.1:9090/link");
  EXPECT_EQ(fake.opened_addresses().size(), 2 + kExtraHandOffsPerMinute);
}

}  // namespace
}  // namespace pelt::site
