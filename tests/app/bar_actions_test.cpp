/*
 * Drives bar_action, which carries out what is pressed on the bar, against a fake platform with a
 * site already saved. SetUp takes the hooks of the site's view, so a test can play the page's part
 * by calling them. Results are read from the fake's scripts and log and from the settings on disk.
 */
#include "app/bar_actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/save.hpp"
#include "settings/settings_file.hpp"
#include "site/bar_notices.hpp"
#include "tests/fake/fake_keyboard.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

using settings::Config;

constexpr const char* kSite = "https://example.com/";

class BarActions : public ::testing::Test {
 protected:
  // The order matters: the window has to exist before its view, and state.hotkeys is filled before
  // save, which receives the same keys. save is what creates the "site" view, so its hooks can be
  // taken only afterwards.
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .title = "Pelt · 青舟", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 700}}));
    auto started = hotkeys::ShortcutService::start(keyboard.connect(), [] {});
    ASSERT_TRUE(started);
    service = std::move(*started);
    ASSERT_TRUE(service.hotkeys.update({17, 18, 71}));
    state.hotkeys = service.hotkeys;
    auto saved = save(state, "shell", {kSite, "Ctrl+Alt+G", {17, 18, 71}});
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_NE(fake.view("site"), nullptr);
    hooks = fake.view("site")->options.hooks;
    hooks.navigation.committed(kSite);
  }
  // The notice the bar was last told of, null when none.
  nlohmann::json told() {
    // Searches from the newest script back. All that follows the marker is parsed as JSON, so the
    // script must end with the value. A notice withdrawn by a script assigning null looks the same
    // as one that was not sent.
    const auto& scripts = fake.view("shell")->scripts_run;
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      constexpr std::string_view kPending = "window.pendingBarNotice=";
      if (const auto at = it->find(kPending); at != std::string::npos)
        return nlohmann::json::parse(it->substr(at + kPending.size()));
    }
    return nullptr;
  }
  // The view that got the keyboard last.
  std::string focused() {
    const auto log = fake.log();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->starts_with("view.focus "))
        return it->substr(std::string_view{"view.focus "}.size());
    return {};
  }
  std::optional<Config> stored() {
    auto loaded = settings::load_config(home.config() / "app.ferrow.desktop");
    return loaded ? std::optional{*loaded} : std::nullopt;
  }

  testing::TempHome home;
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  testing::FakeKeyboard keyboard;
  hotkeys::ShortcutService service;
  browser::DownloadService downloads{p};
  TaskPool tasks{1};
  AppState state{p, tasks, {}, downloads};
  platform::WebViewHooks hooks;
};

TEST_F(BarActions, TheWayBackLoadsTheSavedAddressAndGivesThePageTheKeyboard) {
  // Moves the page away and the keyboard to the shell first, so that neither check below can pass
  // unless the action did its work.
  ASSERT_TRUE(p.views.navigate("site", "https://accounts.example.org/sign-in"));
  ASSERT_TRUE(p.views.focus("shell"));
  ASSERT_TRUE(bar_action(state, "home", 0));
  EXPECT_EQ(fake.view("site")->address, kSite);
  EXPECT_EQ(focused(), "site");
}

TEST_F(BarActions, TheLinkNoticesSwitchIsSavedAsTheSettingsDialogSavesIt) {
  hooks.navigation.activated();
  hooks.navigation.new_window("https://docs.example.com/guide");
  ASSERT_EQ(fake.opened_addresses(), std::vector<std::string>{"https://docs.example.com/guide"});
  const auto notice = told();
  ASSERT_TRUE(notice.is_object());
  ASSERT_EQ(notice["action"], site::kKeepSiteLinks);
  // A press carries the number of the notice it belongs to, so a late press on an older notice can
  // be told apart and ignored.
  const auto id = notice["id"].get<std::uint64_t>();
  // A notice no longer on show changes nothing.
  ASSERT_TRUE(bar_action(state, site::kKeepSiteLinks, id + 1));
  EXPECT_FALSE(stored()->keep_site_links);
  ASSERT_TRUE(p.views.focus("shell"));
  ASSERT_TRUE(bar_action(state, site::kKeepSiteLinks, id));
  EXPECT_TRUE(stored()->keep_site_links);
  // The address is unchanged, so saving the switch keeps the other settings.
  EXPECT_EQ(stored()->url, kSite);
  EXPECT_TRUE(state.site.keep_site_links.load());
  EXPECT_TRUE(told().is_null());
  EXPECT_EQ(focused(), "site");
  // From now on the site's links stay: the link rule says so.
  EXPECT_NE(hooks.navigation.link_rule(kSite), "null");
}

}  // namespace
}  // namespace pelt::app
