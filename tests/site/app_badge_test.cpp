#include "site/app_badge.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "site/metadata.hpp"
#include "site/site_view.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::site {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;

constexpr const char* kSite = "http://127.0.0.1:8080/chat/";
constexpr const char* kOrigin = "http://127.0.0.1:8080";

// The site view of the saved site, made by open_site, with the hooks the
// engine would call.
class AppBadgeOfThePage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = std::string{shell::kMainWindow}, .size = {1040, 700}}));
    ASSERT_TRUE(p.windows.show(shell::kMainWindow));
    ASSERT_TRUE(p.windows.focus(shell::kMainWindow));
    ASSERT_TRUE(p.views.create(
        {.label = std::string{shell::kShellView}, .window = std::string{shell::kMainWindow}}));
    ASSERT_TRUE(p.tray.create({.id = "pelt"}));
    ASSERT_TRUE(open_site(p, session, shell::kMainWindow, settings::check_site_url(kSite).value(),
                          SiteChange::keep_page));
    hooks = fake.view(shell::kSiteView)->options.hooks;
    ASSERT_TRUE(hooks.metadata.app_badge);
    ASSERT_TRUE(hooks.navigation.committed);
  }
  void title(const std::string& text) {
    hooks.metadata.world_message(R"({"title":")" + text +
                                 R"(","theme":"","icon":"","fallback":""})");
    fake.advance(desktop::kBadgeInterval);
  }
  void set(const std::string& origin, platform::AppBadge badge) {
    hooks.metadata.app_badge(origin, badge);
    fake.advance(desktop::kBadgeInterval);
  }
  std::string shown_badge() const { return fake.tray_states().back().badge; }
  std::string shown_tooltip() const { return fake.tray_states().back().tooltip; }
  std::int64_t launcher() const { return fake.launcher_counts().back(); }

  FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge{[this] { return fake.now(); }};
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
  platform::WebViewHooks hooks;
};

TEST_F(AppBadgeOfThePage, ThePagesBadgeWinsOverTheTitleUntilItsDocumentGoes) {
  title("(3) Inbox");
  ASSERT_EQ(launcher(), 3);
  set(kOrigin, {.count = 7});
  EXPECT_EQ(shown_badge(), "7");
  EXPECT_EQ(shown_tooltip(), "Pelt · 青舟 — 7 条未读");
  EXPECT_EQ(launcher(), 7);
  // The title changing its count does not take the page's place.
  title("(5) Inbox");
  EXPECT_EQ(launcher(), 7);
  // Cleared by the page: nothing shows, though the title still says 5.
  set(kOrigin, {.count = 0});
  EXPECT_EQ(shown_badge(), "");
  EXPECT_EQ(shown_tooltip(), "Pelt · 青舟");
  EXPECT_EQ(launcher(), 0);
  title("(6) Inbox");
  EXPECT_EQ(launcher(), 0);
  // Another page loads: the title's count is back.
  hooks.navigation.committed("http://127.0.0.1:8080/chat/other");
  fake.advance(desktop::kBadgeInterval);
  EXPECT_EQ(launcher(), 6);
  EXPECT_EQ(shown_badge(), "6");
}

TEST_F(AppBadgeOfThePage, ShowsAsTheTitlesCountWouldWithAMarkForNoNumber) {
  const struct {
    platform::AppBadge set;
    const char* badge;
    const char* tooltip;
    std::int64_t launcher;
  } cases[] = {
      {{.count = 1}, "1", "Pelt · 青舟 — 1 条未读", 1},
      {{.count = 99}, "99", "Pelt · 青舟 — 99 条未读", 99},
      {{.count = 100}, "99+", "Pelt · 青舟 — 100 条未读", 100},
      {{.count = 9007199254740991}, "99+", "Pelt · 青舟 — 999999+ 条未读", 999'999},
      {{.flag = true}, "•", "Pelt · 青舟 — 有新消息", 0},
      {{.count = 0}, "", "Pelt · 青舟", 0},
  };
  for (const auto& c : cases) {
    set(kOrigin, c.set);
    EXPECT_EQ(shown_badge(), c.badge) << c.set.count;
    EXPECT_EQ(shown_tooltip(), c.tooltip) << c.set.count;
    EXPECT_EQ(launcher(), c.launcher) << c.set.count;
  }
}

TEST_F(AppBadgeOfThePage, OnlyTheSavedSitesOriginSetsIt) {
  title("(2) Inbox");
  for (const char* origin :
       {"http://127.0.0.1:8081", "https://127.0.0.1:8080", "http://localhost:8080",
        "http://evil.example", "pelt://app.pelt.localhost", "null", ""}) {
    set(origin, {.count = 9});
    EXPECT_EQ(launcher(), 2) << origin;
    EXPECT_EQ(shown_badge(), "2") << origin;
  }
  // The page's own address beyond its origin does not matter.
  set("http://127.0.0.1:8080", {.count = 4});
  EXPECT_EQ(launcher(), 4);
}

TEST_F(AppBadgeOfThePage, ABadgeSetTenThousandTimesASecondFollowsTheTitlesPace) {
  const auto before = fake.launcher_counts().size();
  for (std::uint64_t i = 1; i <= 10'000; ++i) {
    hooks.metadata.app_badge(kOrigin, {.count = i});
    if (i % 10 == 0)
      fake.advance(1ms);
  }
  fake.advance(desktop::kBadgeInterval);
  const auto counts = fake.launcher_counts();
  EXPECT_LE(counts.size() - before, 1u + 1000ms / desktop::kBadgeInterval + 1);
  EXPECT_EQ(counts.back(), 10'000);
  EXPECT_EQ(shown_badge(), "99+");
  EXPECT_EQ(fake.delayed(), 0u);
}

TEST_F(AppBadgeOfThePage, AMarkWhileTheWindowIsHiddenAsksForAttention) {
  ASSERT_TRUE(p.windows.hide(shell::kMainWindow));
  set(kOrigin, {.flag = true});
  EXPECT_TRUE(fake.window(shell::kMainWindow)->urgent);
  EXPECT_TRUE(fake.tray_states().back().attention);
  set(kOrigin, {.count = 0});
  EXPECT_FALSE(fake.window(shell::kMainWindow)->urgent);
  EXPECT_FALSE(fake.tray_states().back().attention);
}

}  // namespace
}  // namespace pelt::site
