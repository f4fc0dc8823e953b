#include "app/save.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "base/app_identity.hpp"
#include "hotkeys/messages.hpp"
#include "settings/apps.hpp"
#include "settings/settings_file.hpp"
#include "tests/fake/fake_keyboard.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

using platform::KeyChord;
using settings::Config;
using settings::default_config;
using settings::load_config;
namespace fs = std::filesystem;

// Key codes of the test keyboard (Debian's Xvfb, US layout).
constexpr platform::KeyCode kG = 42, kK = 45;
const KeyChord kCtrlAltG{{.control = true, .alt = true}, kG};
const KeyChord kCtrlShiftK{{.shift = true, .control = true}, kK};

class Save : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .title = "Pelt · 青舟", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 700}}));
    auto started = hotkeys::ShortcutService::start(keyboard.connect(), [] {});
    ASSERT_TRUE(started);
    service = std::move(*started);
    ASSERT_TRUE(service.hotkeys.update({17, 18, 71}));  // what start-up registered
    state.hotkeys = service.hotkeys;
  }
  Status save_from(std::string_view view, Config config) {
    auto saved = save(state, view, std::move(config));
    if (!saved)
      return std::unexpected(saved.error());
    return {};
  }
  // The stored record, or none while there is no file.
  std::optional<Config> stored() {
    if (!fs::exists(settings_folder() / "settings.json"))
      return std::nullopt;
    auto loaded = load_config(settings_folder());
    return loaded ? std::optional{*loaded} : std::nullopt;
  }
  fs::path settings_folder() { return home.config() / "app.ferrow.desktop"; }

  testing::TempHome home;
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  testing::FakeKeyboard keyboard;
  hotkeys::ShortcutService service;
  browser::DownloadService downloads{p};
  TaskPool tasks{1};
  AppState state{p, tasks, {}, downloads};
};

TEST_F(Save, TheFirstRunFormsRecordBecomesLiveStoredAndShown) {
  ASSERT_TRUE(save_from("shell", {" HTTPS://EXAMPLE.COM ", "Ctrl+Shift+K", {17, 16, 75}}));
  EXPECT_EQ(stored(), (Config{"https://example.com/", "Ctrl+Shift+K", {17, 16, 75}}));
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlShiftK}) << "the old combination is released";
  ASSERT_NE(fake.view("site"), nullptr);
  EXPECT_EQ(fake.view("site")->address, "https://example.com/");
  EXPECT_EQ(fake.view("shell")->bounds, (base::LogicalRect{0, 0, 1040, 40}));
  EXPECT_TRUE(fake.view("shell")->scripts_run.empty()) << "the first-run form applies it itself";
}

TEST_F(Save, AnswersTheRecordAsStoredForThePageToApply) {
  auto saved = save(state, "shell", {" HTTPS://EXAMPLE.COM ", "Ctrl+Shift+K", {17, 16, 75}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (Config{"https://example.com/", "Ctrl+Shift+K", {17, 16, 75}}));
  EXPECT_EQ(stored(), *saved);
}

TEST_F(Save, AnAddressThatFailsTheTestChangesNothing) {
  struct Case {
    const char* url;
    const char* message;
  };
  const Case cases[] = {
      {"example.com", "请输入完整网址，例如 https://example.com"},
      {"ftp://example.com", "请输入可访问的 HTTP 或 HTTPS 网站地址"},
      {"mailto:a@example.com", "请输入可访问的 HTTP 或 HTTPS 网站地址"},
      {"example.com:8080", "请输入可访问的 HTTP 或 HTTPS 网站地址"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save_from("shell", {c.url, "Ctrl+Shift+K", {17, 16, 75}}).error(), c.message)
        << c.url;
  }
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG});
  EXPECT_FALSE(p.views.exists("site"));
}

TEST_F(Save, AnEmptyAddressClosesTheSiteAndGivesTheWindowBackToTheShellPage) {
  ASSERT_TRUE(save_from("shell", {"https://example.com", "Ctrl+Alt+G", {17, 18, 71}}));
  ASSERT_TRUE(p.windows.set_title("main", "Example"));
  ASSERT_TRUE(save_from("shell", {" \t ", "Ctrl+Alt+G", {17, 18, 71}}));
  EXPECT_EQ(stored()->url, "");
  EXPECT_FALSE(p.views.exists("site"));
  EXPECT_EQ(fake.window("main")->title, "Pelt · 青舟");
  EXPECT_EQ(fake.view("shell")->bounds, (base::LogicalRect{0, 0, 1040, 700}));
}

TEST_F(Save, TheSiteMovesOnlyWhenTheAddressChanged) {
  ASSERT_TRUE(save_from("shell", {"https://example.com/a", "Ctrl+Alt+G", {}}));
  ASSERT_TRUE(p.views.navigate("site", "https://example.com/a/deeper"));
  ASSERT_TRUE(save_from("shell", {"HTTPS://example.com/a", "Ctrl+Alt+G", {}}));
  EXPECT_EQ(fake.view("site")->address, "https://example.com/a/deeper");
  ASSERT_TRUE(save_from("shell", {"https://example.com/b", "Ctrl+Alt+G", {}}));
  EXPECT_EQ(fake.view("site")->address, "https://example.com/b");
}

TEST_F(Save, WithoutKeyCodesTheShortcutTextIsRegistered) {
  ASSERT_TRUE(save_from("shell", {"https://example.com", "Ctrl+Shift+K", {}}));
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlShiftK});
  EXPECT_EQ(stored()->keys, std::vector<std::uint8_t>{}) << "the record is stored as given";
  EXPECT_EQ(save_from("shell", {"https://example.com", "Ctrl+Nope", {}}).error(),
            hotkeys::kInvalidCombination);
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlShiftK});
}

TEST_F(Save, ARefusedShortcutLeavesFileSiteAndOldCombination) {
  keyboard.hold_elsewhere(kCtrlShiftK);
  EXPECT_EQ(save_from("shell", {"https://example.com", "Ctrl+Shift+K", {17, 16, 75}}).error(),
            hotkeys::kCombinationTaken);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(p.views.exists("site"));
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG});
}

TEST_F(Save, AnotherAppsCombinationIsRefusedNamingThatApp) {
  const auto mail = settings::create_app(home.config(), "邮件");
  ASSERT_TRUE(mail);
  Config kept = default_config();
  kept.shortcut = "Ctrl+Shift+K";
  kept.keys = {17, 16, 75};
  ASSERT_TRUE(settings::store_config(home.config() / mail->id, kept));
  // Whether that app runs or not: the grab would be free here.
  EXPECT_EQ(save_from("shell", {"https://example.com", "Ctrl+Shift+K", {16, 17, 75}}).error(),
            "此快捷键已被「邮件」使用");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(p.views.exists("site"));
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG});

  // The further app, saving the default app's combination, is told whose it is.
  struct AsMail {
    explicit AsMail(base::AppIdentity app) { base::use_app(std::move(app)); }
    ~AsMail() { base::use_app({}); }
  } as_mail{*mail};
  EXPECT_EQ(save_from("shell", {"https://mail.example.com", "Ctrl+Alt+G", {17, 18, 71}}).error(),
            "此快捷键已被「青舟」使用");
  ASSERT_TRUE(save_from("shell", {"https://mail.example.com", "Ctrl+Shift+K", {17, 16, 75}}));
  EXPECT_EQ(load_config(home.config() / mail->id)->url, "https://mail.example.com/");
  EXPECT_FALSE(fs::exists(settings_folder() / "settings.json")) << "the default app's file";
}

TEST_F(Save, AFailedStoreKeepsTheOldFileAndPutsTheOldShortcutBack) {
  ASSERT_TRUE(save_from("shell", {"https://example.com", "Ctrl+Alt+G", {17, 18, 71}}));
  const fs::path file = settings_folder() / "settings.json";
  std::ifstream in{file};
  const std::string before{std::istreambuf_iterator<char>{in}, {}};
  fs::permissions(settings_folder(), fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(settings_folder().c_str(), W_OK) == 0) {
    fs::permissions(settings_folder(), fs::perms::owner_all);
    GTEST_SKIP() << "running with rights that ignore folder permissions";
  }
  const auto failed = save_from("shell", {"https://example.org", "Ctrl+Shift+K", {17, 16, 75}});
  fs::permissions(settings_folder(), fs::perms::owner_all);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "无法保存设置 " + file.string() +
                                "：没有写入这个文件夹的权限（Permission denied (os error 13)）");
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG});
  std::ifstream after{file};
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>{after}, {}), before);
  EXPECT_EQ(fake.view("site")->address, "https://example.com/");
}

TEST_F(Save, AFailedStoreOfARenamedFileKeepsTheOldShortcut) {
  // settings.json as a folder: the rename onto it fails whatever our rights.
  fs::create_directories(settings_folder() / "settings.json");
  const auto failed = save_from("shell", {"https://example.org", "Ctrl+Shift+K", {17, 16, 75}});
  ASSERT_FALSE(failed);
  // In the program's words, the file named, the system's reason kept.
  EXPECT_TRUE(failed.error().starts_with("无法保存设置 " +
                                         (settings_folder() / "settings.json").string() +
                                         "：failed to persist temporary file: "))
      << failed.error();
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG});
  EXPECT_FALSE(p.views.exists("site"));
}

TEST_F(Save, AFailureToShowTheSiteRollsTheFileAndShortcutBack) {
  fake.fail_next("view.create", "no engine");
  EXPECT_EQ(save_from("shell", {"https://example.com", "Ctrl+Shift+K", {17, 16, 75}}).error(),
            "no engine");
  // No file before: the default record is what is written back.
  EXPECT_EQ(stored(), default_config());
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG});
}

// The engine's proxy follows each saved record, and goes back with the
// record when the site cannot be shown.
TEST_F(Save, TheSavedProxyGoesToTheEngineAndBackWithAFailure) {
  using Mode = platform::NetworkProxy::Mode;
  Config record{"https://example.com", "Ctrl+Alt+G", {17, 18, 71}};
  record.proxy = "socks5://127.0.0.1:1080";
  ASSERT_TRUE(save_from("shell", record));
  EXPECT_EQ(fake.network_proxy(),
            (platform::NetworkProxy{.mode = Mode::custom, .address = "socks5://127.0.0.1:1080"}));
  record.proxy = "direct";
  ASSERT_TRUE(save_from("shell", record));
  EXPECT_EQ(fake.network_proxy(), (platform::NetworkProxy{.mode = Mode::direct, .address = ""}));

  ASSERT_TRUE(save_from("shell", {"", "Ctrl+Alt+G", {17, 18, 71}}));
  EXPECT_EQ(fake.network_proxy(), (platform::NetworkProxy{.mode = Mode::desktop, .address = ""}));
  fake.fail_next("view.create", "no engine");
  record.proxy = "http://127.0.0.1:3128";
  EXPECT_EQ(save_from("shell", record).error(), "no engine");
  EXPECT_EQ(fake.network_proxy(), (platform::NetworkProxy{.mode = Mode::desktop, .address = ""}));
  EXPECT_EQ(stored()->proxy, "");
}

// The checker's languages follow each saved record by the checker's names:
// a record without a choice leaves the checker its defaults, an empty
// choice checks nothing, and a failure gives back the previous record's.
TEST_F(Save, TheSavedSpellingLanguagesGoToTheCheckerAndBackWithAFailure) {
  using Languages = std::optional<std::vector<std::string>>;
  Config record{"https://example.com", "Ctrl+Alt+G", {17, 18, 71}};
  record.spell_languages = std::vector<std::string>{"en-US", "de-DE", "en-US"};
  ASSERT_TRUE(save_from("shell", record));
  EXPECT_EQ(fake.spelling_languages(), (Languages{{"en_US", "de_DE"}}));
  EXPECT_EQ(stored()->spell_languages, record.spell_languages);
  record.spell_languages = std::vector<std::string>{};
  ASSERT_TRUE(save_from("shell", record));
  EXPECT_EQ(fake.spelling_languages(), (Languages{std::vector<std::string>{}}));
  record.spell_languages.reset();
  ASSERT_TRUE(save_from("shell", record));
  EXPECT_EQ(fake.spelling_languages(), std::nullopt);

  // Without a site, so that the next save makes the view afresh.
  Config siteless{"", "Ctrl+Alt+G", {17, 18, 71}};
  siteless.spell_languages = std::vector<std::string>{"de-DE"};
  ASSERT_TRUE(save_from("shell", siteless));
  fake.fail_next("view.create", "no engine");
  Config other{"https://other.example", "Ctrl+Alt+G", {17, 18, 71}};
  other.spell_languages = std::vector<std::string>{"fr-FR"};
  EXPECT_EQ(save_from("shell", other).error(), "no engine");
  EXPECT_EQ(fake.spelling_languages(), (Languages{{"de_DE"}}));
  EXPECT_EQ(stored()->spell_languages, (Languages{{"de-DE"}}));
}

TEST_F(Save, FromTheOverlayTheShellPageGetsTheRecordAndTheDialogCloses) {
  ASSERT_TRUE(p.windows.create({.label = "overlay"}));
  ASSERT_TRUE(p.views.create({.label = "overlay", .window = "overlay"}));
  ASSERT_TRUE(p.windows.show("overlay"));
  ASSERT_TRUE(p.windows.set_enabled("main", false));

  ASSERT_TRUE(save_from("overlay", {" HTTPS://EXAMPLE.COM ", "Ctrl+Alt+G", {17, 18, 71}}));
  EXPECT_EQ(
      fake.view("shell")->scripts_run,
      std::vector<std::string>{
          R"(window.applySaved?.({"url":"https://example.com/","shortcut":"Ctrl+Alt+G","keys":[17,18,71]}))"});
  EXPECT_FALSE(fake.window("overlay")->visible);
  EXPECT_TRUE(fake.window("main")->enabled);

  ASSERT_TRUE(p.views.close("shell"));
  EXPECT_EQ(save_from("overlay", {"https://example.com", "Ctrl+Alt+G", {}}).error(),
            "主界面不可用");
  EXPECT_EQ(stored()->keys, std::vector<std::uint8_t>{}) << "stored and applied all the same";
}

TEST_F(Save, AnAddressClearedInTheDialogDropsTheSiteOnlyWhenItsPageLetsGo) {
  ASSERT_TRUE(save_from("shell", {"https://example.com", "Ctrl+Alt+G", {17, 18, 71}}));
  ASSERT_TRUE(p.windows.create({.label = "overlay"}));
  ASSERT_TRUE(p.views.create({.label = "overlay", .window = "overlay"}));
  for (const bool leave : {false, true}) {
    ASSERT_TRUE(p.windows.show("overlay"));
    fake.view("shell")->scripts_run.clear();
    ASSERT_TRUE(save_from("overlay", {"", "Ctrl+Alt+G", {17, 18, 71}}));
    EXPECT_EQ(stored()->url, "") << "stored either way";
    // The dialog has made room for the page's question; the site is still there.
    EXPECT_FALSE(fake.window("overlay")->visible);
    ASSERT_TRUE(fake.view("site")->leaving);
    EXPECT_TRUE(fake.view("shell")->scripts_run.empty());
    std::exchange(fake.view("site")->leaving, nullptr)(leave);
    EXPECT_EQ(p.views.exists("site"), !leave) << leave;
    EXPECT_EQ(fake.view("shell")->scripts_run.size(), leave ? 1u : 0u) << leave;
  }
  EXPECT_EQ(fake.view("shell")->scripts_run.at(0),
            R"(window.applySaved?.({"url":"","shortcut":"Ctrl+Alt+G","keys":[17,18,71]}))");
  EXPECT_EQ(fake.view("shell")->bounds, (base::LogicalRect{0, 0, 1040, 700}));
}

TEST_F(Save, WithoutTheShellWindowNothingHappens) {
  testing::FakePlatform empty;
  auto q = empty.platform();
  browser::DownloadService no_downloads{q};
  AppState bare{q, tasks, service.hotkeys, no_downloads};
  EXPECT_EQ(save(bare, "shell", {"https://example.com", "Ctrl+Shift+K", {}}).error(),
            "主窗口不可用");
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG});
}

TEST_F(Save, TwoRacingSavesLeaveTheFileAndTheShortcutFromTheSameCall) {
  fake.start_ui_thread();
  for (int round = 0; round < 20; ++round) {
    std::vector<std::thread> savers;
    savers.emplace_back([&] {
      EXPECT_TRUE(save_from("shell", {"https://a.example/", "Ctrl+Alt+G", {17, 18, 71}}));
    });
    savers.emplace_back([&] {
      EXPECT_TRUE(save_from("shell", {"https://b.example/", "Ctrl+Shift+K", {17, 16, 75}}));
    });
    for (auto& saver : savers) saver.join();
    const auto record = stored();
    ASSERT_TRUE(record);
    if (record->url == "https://a.example/") {
      EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlAltG}) << "round " << round;
    } else {
      EXPECT_EQ(*record, (Config{"https://b.example/", "Ctrl+Shift+K", {17, 16, 75}}));
      EXPECT_EQ(keyboard.grabbed(), std::set{kCtrlShiftK}) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace pelt::app
