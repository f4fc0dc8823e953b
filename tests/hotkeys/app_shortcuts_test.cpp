#include "hotkeys/app_shortcuts.hpp"

#include <gtest/gtest.h>

#include "settings/apps.hpp"
#include "settings/settings_file.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::hotkeys {
namespace {

namespace fs = std::filesystem;

class AppShortcuts : public ::testing::Test {
 protected:
  void keep(std::string_view id, std::string shortcut, KeyCodeList keys) {
    settings::Config config = settings::default_config();
    config.shortcut = std::move(shortcut);
    config.keys = std::move(keys);
    ASSERT_TRUE(settings::store_config(home / std::string{id}, config));
  }
  testing::TempFolder temp;
  const fs::path home = temp.path();
};

TEST_F(AppShortcuts, AnotherAppsCombinationIsNamedWhateverTheKeysOrder) {
  const auto mail = settings::create_app(home, "邮件");
  const auto chat = settings::create_app(home, "Chat");
  ASSERT_TRUE(mail && chat);
  keep(mail->id, "Ctrl+Shift+M", {17, 16, 77});
  // Keys left empty are read from the text, as the app's own start does.
  keep(chat->id, "Alt+F12", {});
  struct Case {
    std::string_view self;
    KeyCodeList keys;
    std::optional<std::string> owner;
  };
  const Case cases[] = {
      // The default app has no file: its default combination counts.
      {chat->id, {17, 18, 71}, "青舟"},
      {chat->id, {71, 18, 17, 17}, "青舟"},
      {chat->id, {16, 17, 77}, "邮件"},
      {mail->id, {18, 123}, "Chat"},
      // An app's own combination is its own.
      {mail->id, {17, 16, 77}, std::nullopt},
      {"app.ferrow.desktop", {17, 18, 71}, std::nullopt},
      {chat->id, {17, 18}, std::nullopt},
      {chat->id, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_holding(home, c.self, c.keys), c.owner) << c.self;
  }
  EXPECT_EQ(taken_by_app_text("邮件"), "此快捷键已被「邮件」使用");
}

TEST_F(AppShortcuts, ANewAppGetsACombinationNoAppHolds) {
  auto first = free_shortcut(home);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "Ctrl+Alt+1");
  EXPECT_EQ(first->keys, (KeyCodeList{17, 18, 49}));
  const auto mail = settings::create_app(home, "Mail");
  ASSERT_TRUE(mail);
  keep(mail->id, "Ctrl+Alt+1", {17, 18, 49});
  EXPECT_EQ(free_shortcut(home)->text, "Ctrl+Alt+2");
  for (char digit = '2'; digit <= '9'; ++digit) {
    const auto app = settings::create_app(home, std::string{"App "} + digit);
    ASSERT_TRUE(app);
    keep(app->id, "", {17, 18, static_cast<std::uint8_t>(digit)});
  }
  EXPECT_FALSE(free_shortcut(home));
}

}  // namespace
}  // namespace pelt::hotkeys
