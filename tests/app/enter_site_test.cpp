#include "app/enter_site.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/labels.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

class EnterSite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 700}}));
  }
  void save(const std::string& json) {
    std::filesystem::create_directories(home.config() / "app.ferrow.desktop");
    std::ofstream{home.config() / "app.ferrow.desktop" / "settings.json"} << json;
  }
  testing::TempHome home;
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  settings::SettingsReader settings;
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  site::SiteSession session{downloads, full_screen, badge, save_failures};
};

TEST_F(EnterSite, OpensTheStoredSiteInTheCallersWindow) {
  save(R"({"url": " HTTPS://EXAMPLE.COM ", "shortcut": "Ctrl+Alt+G"})");
  ASSERT_TRUE(enter_site(p, session, settings, "main"));
  EXPECT_EQ(fake.view(shell::kSiteView)->address, "https://example.com/");

  // A second call leaves the page the view shows alone.
  ASSERT_TRUE(p.views.navigate("site", "https://example.com/elsewhere"));
  ASSERT_TRUE(enter_site(p, session, settings, "main"));
  EXPECT_EQ(fake.view(shell::kSiteView)->address, "https://example.com/elsewhere");
}

TEST_F(EnterSite, FromAWorkerItIsOneTripToTheUiThread) {
  save(R"({"url": "https://example.com", "shortcut": "Ctrl+Alt+G"})");
  fake.start_ui_thread();
  std::thread{[&] { ASSERT_TRUE(enter_site(p, session, settings, "main")); }}.join();
  EXPECT_EQ(fake.ui_trips(), 1u);
}

TEST_F(EnterSite, ReturnsTheFirstFailingStepsText) {
  EXPECT_EQ(enter_site(p, session, settings, "main").error(),
            "请输入完整网址，例如 https://example.com")
      << "no file: empty url";
  save(R"({"url": "mailto:a@b.c", "shortcut": "x"})");
  EXPECT_EQ(enter_site(p, session, settings, "main").error(),
            "请输入可访问的 HTTP 或 HTTPS 网站地址");
  save("null");
  EXPECT_EQ(enter_site(p, session, settings, "main").error(),
            "invalid type: null, expected struct Config at line 1 column 4");
  EXPECT_FALSE(p.views.exists(shell::kSiteView));
}

}  // namespace
}  // namespace pelt::app
