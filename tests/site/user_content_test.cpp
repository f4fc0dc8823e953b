#include "site/user_content.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/origin.hpp"
#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "site/site_view.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

namespace fs = std::filesystem;
using shell::kSiteView;

void write(const fs::path& path, const std::string& text) {
  std::ofstream{path, std::ios::binary} << text;
}

TEST(UserContentPatterns, OnlyPagesOfTheSavedSiteGetTheUsersStyleAndScript) {
  const struct {
    const char* saved;
    const char* page;
    bool gets_it;
  } cases[] = {
      {"https://www.example.com/app", "https://www.example.com/app/inbox", true},
      {"https://www.example.com/app", "https://example.com/", true},
      {"https://www.example.com/app", "https://mail.example.com/x?y#z", true},  // a subdomain
      {"https://www.example.com/app", "https://other.example/", false},
      {"https://www.example.com/app", "https://accounts.google.com/signin", false},  // a popup
      {"https://www.example.com/app", "http://www.example.com/", false},  // another scheme
      {"https://www.example.com/app", "https://example.com.evil.net/", false},
      {"https://www.example.com/app", "https://notexample.com/", false},
      {"https://www.example.com/app", "about:blank", false},
      {"https://docs.alice.github.io/", "https://alice.github.io/", true},
      {"https://docs.alice.github.io/", "https://bob.github.io/", false},  // a public suffix
      {"http://127.0.0.1:8080/", "http://127.0.0.1:9090/page", true},      // ports do not count
      {"http://127.0.0.1:8080/", "http://localhost:8080/", false},
      {"http://127.0.0.1:8080/", "http://10.127.0.0.1/", false},
      {"http://localhost:8080/", "http://localhost:8080/a", true},
      {"http://localhost:8080/", "http://a.localhost:8080/", false},
  };
  for (const auto& c : cases) {
    const auto patterns = user_content_patterns(c.saved);
    ASSERT_FALSE(patterns.empty()) << c.saved;
    EXPECT_EQ(testing::user_content_matches(patterns, c.page), c.gets_it)
        << c.saved << " → " << c.page;
  }
  // The program's own pages never match.
  EXPECT_FALSE(testing::user_content_matches(user_content_patterns("https://example.com/"),
                                             base::app_url("index.html")));
  EXPECT_TRUE(user_content_patterns("file:///etc/passwd").empty());
}

TEST(UserFiles, MissingFilesAreEmptyAndUnusableOnesAreProblems) {
  testing::TempFolder folder;
  auto none = read_user_files(folder.path());
  EXPECT_EQ(none.style, "");
  EXPECT_EQ(none.script, "");
  EXPECT_TRUE(none.problems.empty());

  write(folder.path() / "user.css", "body { color: red }");
  write(folder.path() / "user.js", "document.title = 'x';");
  auto both = read_user_files(folder.path());
  EXPECT_EQ(both.style, "body { color: red }");
  EXPECT_EQ(both.script, "document.title = 'x';");
  EXPECT_TRUE(both.problems.empty());

  // At the limit is fine; one byte over is refused, not read whole.
  write(folder.path() / "user.css", std::string(kUserFileLimit, 'a'));
  write(folder.path() / "user.js", std::string(kUserFileLimit + 1, 'a'));
  auto big = read_user_files(folder.path());
  EXPECT_EQ(big.style.size(), kUserFileLimit);
  EXPECT_EQ(big.script, "");
  ASSERT_EQ(big.problems.size(), 1u);
  EXPECT_NE(big.problems[0].find("user.js"), std::string::npos);
  EXPECT_NE(big.problems[0].find("1 MiB"), std::string::npos);

  // A folder in a file's place cannot be read.
  fs::remove(folder.path() / "user.css");
  fs::create_directory(folder.path() / "user.css");
  auto unreadable = read_user_files(folder.path());
  EXPECT_EQ(unreadable.style, "");
  ASSERT_EQ(unreadable.problems.size(), 2u);
  EXPECT_NE(unreadable.problems[0].find("无法读取"), std::string::npos);
  EXPECT_NE(unreadable.problems[0].find("user.css"), std::string::npos);
}

TEST(UserFiles, EachProblemIsSaidOnce) {
  testing::TempFolder folder;
  write(folder.path() / "user.js", std::string(kUserFileLimit + 1, 'a'));
  UserContentState state;
  state.folder = folder.path();
  state.saved = "https://example.com/";
  std::vector<std::string> said;
  state.report = [&](const std::string& text) { said.push_back(text); };
  for (int load = 0; load < 3; ++load) (void)current_user_content(state);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("user.js"), std::string::npos);
}

class SiteUserContent : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder());
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 40}}));
  }
  fs::path folder() { return home_.config() / "app.ferrow.desktop"; }
  Status open(const char* address, SiteChange change) {
    return open_site(p, session, "main", settings::check_site_url(address).value(), change);
  }
  const platform::UserContent& given() { return fake.view(kSiteView)->user_content.value(); }
  platform::WebViewHooks& hooks() { return fake.view(kSiteView)->options.hooks; }

  testing::TempHome home_;
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
};

TEST_F(SiteUserContent, TheViewStartsWithTheFilesForTheSavedSite) {
  write(folder() / "user.css", "html { background: teal }");
  write(folder() / "user.js", "document.title = pageName;");
  ASSERT_TRUE(open("https://www.example.com/app", SiteChange::keep_page));
  EXPECT_EQ(given().style, "html { background: teal }");
  EXPECT_EQ(given().script, "document.title = pageName;");
  EXPECT_EQ(given().allowed, user_content_patterns("https://www.example.com/app"));
}

TEST_F(SiteUserContent, EditsReachTheViewAtTheNextLoadOrReload) {
  write(folder() / "user.css", "a {}");
  ASSERT_TRUE(open("https://example.com/", SiteChange::keep_page));
  EXPECT_EQ(given().style, "a {}");

  write(folder() / "user.css", "b {}");
  hooks().navigation.committed("https://example.com/next");
  EXPECT_EQ(given().style, "b {}");

  // F5 reads them before the reload is asked, so the reloaded page has them.
  write(folder() / "user.css", "c {}");
  fake.clear_log();
  const platform::KeyPress f5{0xffc2, {}, platform::KeyStage::page_declined};
  EXPECT_TRUE(hooks().keys.pressed(f5));
  EXPECT_EQ(given().style, "c {}");
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.reload site"}));

  // A removed file takes its content away.
  fs::remove(folder() / "user.css");
  hooks().navigation.committed("https://example.com/");
  EXPECT_EQ(given().style, "");
}

TEST_F(SiteUserContent, SavingAnotherSiteMovesTheContentToIt) {
  write(folder() / "user.css", "a {}");
  ASSERT_TRUE(open("https://example.com/", SiteChange::keep_page));
  ASSERT_TRUE(open("http://127.0.0.1:8080/", SiteChange::load_address));
  EXPECT_EQ(given().allowed, (std::vector<std::string>{"http://127.0.0.1/*"}));
  EXPECT_EQ(given().style, "a {}");
}

}  // namespace
}  // namespace pelt::site
