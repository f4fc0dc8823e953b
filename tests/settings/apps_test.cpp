/*
 * Checks how a typed app name becomes an app of its own: the name is trimmed and vetted, turned
 * into a slug, and the slug completes the identifier that also names the app's folder. The tests
 * of names and identifiers work on tables of cases, while those that create, list and find apps
 * share a fixture with a temporary config home. Identifiers stay unique within a home because a
 * taken slug moves on to a numbered one.
 */
#include "settings/apps.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/temp_home.hpp"

namespace pelt::settings {
namespace {

namespace fs = std::filesystem;

TEST(AppSlug, NamesInAnyScriptGiveACleanSlug) {
  // Runs of other characters become one underscore and none stays at either end; a slug that would
  // start with a digit gets `app_` in front, and an empty one becomes `app`. Slugs are cut at 32
  // characters: in the last case 10 + 1 + 10 + 1 + 10 = 32, so the final `abc` falls away.
  const std::pair<std::string, std::string> cases[] = {
      {"Mail", "mail"},
      {"邮件", "you_jian"},
      {"青舟 Mail 2", "qing_zhou_mail_2"},
      {"Crème Brûlée", "creme_brulee"},
      {"My   Mail!", "my_mail"},
      {"../../etc/passwd", "etc_passwd"},
      {"a/b\\c", "a_b_c"},
      {"..", "app"},
      {"\"quoted\" 'name'", "quoted_name"},
      {"$(rm -rf ~); `id` | x & y > z", "rm_rf_id_x_y_z"},
      {"123 Chat", "app_123_chat"},
      {"!!!", "app"},
      {"😀", "app"},
      {std::string(500, 'a'), std::string(32, 'a')},
      {"abcdefghij abcdefghij abcdefghij abc", "abcdefghij_abcdefghij_abcdefghij"},
  };
  for (const auto& [name, slug] : cases) {
    EXPECT_EQ(slug_for_name(name), slug) << name;
    // Every slug makes an identifier that is a D-Bus name, a desktop-entry
    // id and a file name.
    EXPECT_TRUE(base::is_app_id(app_id_for(slug_for_name(name)))) << name;
  }
}

TEST(AppName, IsTrimmedAndRefusedWhereNoTitleCouldShowIt) {
  struct Case {
    std::string name;
    std::optional<std::string> kept;  // none: refused
  };
  // 64 characters pass and 65 do not. The case with a NUL gives its length, as the literal alone
  // would end at that byte.
  const Case cases[] = {
      {"邮件", "邮件"},
      {"  Mail \t", "Mail"},
      {"a \"b\" 'c' $d; `e` /f/ ..", "a \"b\" 'c' $d; `e` /f/ .."},
      {std::string(64, 'x'), std::string(64, 'x')},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Mail\nExec=evil", std::nullopt},
      {"a\rb", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {std::string(65, 'x'), std::nullopt},
      {std::string(500, 'x'), std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& [name, kept] : cases) {
    const auto checked = check_app_name(name);
    if (kept) {
      ASSERT_TRUE(checked) << name << ": " << checked.error();
      EXPECT_EQ(*checked, *kept);
    } else {
      EXPECT_FALSE(checked) << name;
    }
  }
  EXPECT_EQ(check_app_name("").error(), "请输入应用名称");
  // Chinese characters count as one each.
  std::string wide;
  // Each of these takes three bytes in UTF-8, so 64 of them are 192 bytes and a limit in bytes
  // would refuse them.
  for (int i = 0; i < 64; ++i) wide += "邮";
  EXPECT_TRUE(check_app_name(wide));
  EXPECT_FALSE(check_app_name(wide + "邮"));
}

TEST(AppId, OnlyTheDefaultOneAndItsSlugsAreIdentifiers) {
  // A slug follows the default identifier after a dot, starts with a small letter and has no
  // further dots, dashes or capitals.
  const std::pair<std::string_view, bool> cases[] = {
      {"app.ferrow.desktop", true},
      {"app.ferrow.desktop.mail", true},
      {"app.ferrow.desktop.you_jian_2", true},
      {"app.ferrow.desktop.", false},
      {"app.ferrow.desktop.Mail", false},
      {"app.ferrow.desktop.2mail", false},
      {"app.ferrow.desktop.a.b", false},
      {"app.ferrow.desktop.a-b", false},
      {"app.ferrow.desktop./x", false},
      {"app.ferrow.desktop...", false},
      {"app.ferrow.desktopmail", false},
      {"mail", false},
      {"", false},
      {"app.ferrow.desktop.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // 41
  };
  for (const auto& [id, valid] : cases) EXPECT_EQ(base::is_app_id(id), valid) << id;
}

class AppFolder : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  // `home` is built from `temp`, so it must be declared after it.
  const fs::path home = temp.path() / "config";
};

TEST_F(AppFolder, ANameTakenMovesOnToTheNextSlug) {
  const auto first = create_app(home, "Mail");
  const auto second = create_app(home, "mail");
  // All three names give the slug `mail`; numbering starts at 2.
  const auto third = create_app(home, "MAIL!");
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->id, "app.ferrow.desktop.mail");
  EXPECT_EQ(second->id, "app.ferrow.desktop.mail_2");
  EXPECT_EQ(third->id, "app.ferrow.desktop.mail_3");
  EXPECT_EQ(second->name, "mail");
  // A folder that exists already, of whatever kind, is never taken over.
  fs::create_directories(home / "app.ferrow.desktop.chat");
  std::ofstream{home / "app.ferrow.desktop.chat" / "settings.json"} << "{}";
  const auto chat = create_app(home, "Chat");
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->id, "app.ferrow.desktop.chat_2");
  EXPECT_FALSE(create_app(home, "  "));
}

TEST_F(AppFolder, CreationsAtOnceNeverShareAFolder) {
  constexpr int kAtOnce = 8;
  // Each slot starts as a failure, so a thread that stored nothing is noticed. Every thread writes
  // to its own element, which needs no lock.
  std::vector<Result<base::AppIdentity>> made(kAtOnce, fail("not run"));
  std::vector<std::thread> threads;
  for (int i = 0; i < kAtOnce; ++i)
    threads.emplace_back([&, i] { made[i] = create_app(home, "邮件"); });
  for (auto& thread : threads) thread.join();
  std::set<std::string> ids;
  for (const auto& app : made) {
    ASSERT_TRUE(app) << app.error();
    // A shared identifier would collapse in the set and leave fewer than eight.
    ids.insert(app->id);
  }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kAtOnce));
  EXPECT_TRUE(ids.contains("app.ferrow.desktop.you_jian"));
}

TEST_F(AppFolder, TheListStartsWithTheDefaultAppAndSkipsWhatIsNoApp) {
  ASSERT_TRUE(create_app(home, "Notes"));
  ASSERT_TRUE(create_app(home, "邮件"));
  fs::create_directories(home / "app.ferrow.desktop.half_made");  // no name yet
  fs::create_directories(home / "app.ferrow.desktop.Not_An_Id");  // not an identifier
  fs::create_directories(home / "app.ferrow.desktop.broken");
  std::ofstream{home / "app.ferrow.desktop.broken" / "app.json"} << "{\"name\": 3}";
  fs::create_directories(home / "other.program");
  const auto apps = list_apps(home);
  // The default app and the two created ones; this test makes no folder for the default app.
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_TRUE(apps[0].is_default());
  EXPECT_EQ(apps[1].id, "app.ferrow.desktop.notes");
  EXPECT_EQ(apps[1].name, "Notes");
  EXPECT_EQ(apps[2].id, "app.ferrow.desktop.you_jian");
  EXPECT_EQ(apps[2].name, "邮件");
  // A home that does not exist lists the default app alone.
  EXPECT_EQ(list_apps(temp.path() / "nowhere").size(), 1u);
}

TEST_F(AppFolder, AnIdentifierThatNamesNoAppSaysWhereToLook) {
  ASSERT_TRUE(create_app(home, "Mail"));
  EXPECT_EQ(find_app(home, "app.ferrow.desktop.mail")->name, "Mail");
  EXPECT_TRUE(find_app(home, "app.ferrow.desktop")->is_default());
  // The first is well formed but names no app, the others are no identifiers; both kinds get the
  // same hint.
  for (const std::string_view id : {"app.ferrow.desktop.chat", "mail", "../app.ferrow.desktop.mail",
                                    "app.ferrow.desktop.a/b", "", "app.ferrow.desktop.mail\n"}) {
    const auto found = find_app(home, id);
    ASSERT_FALSE(found) << id;
    EXPECT_NE(found.error().find("pelt --list-apps"), std::string::npos) << found.error();
  }
}

}  // namespace
}  // namespace pelt::settings
