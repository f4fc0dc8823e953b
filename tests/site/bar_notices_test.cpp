#include "site/bar_notices.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "site/site_view.hpp"
#include "site/where.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

using testing::FakePlatform;

constexpr const char* kPage = "https://app.example.com/inbox";

TEST(BarNoticePolicy, EachNoticeSaysWhatHappenedAndNamesWhatItIsAbout) {
  struct Case {
    const char* name;
    std::function<std::optional<BarNotice>(BarNoticePolicy&)> event;
    BarNoticeKind kind;
    const char* text;
    const char* subject;
    std::string_view action;
  };
  const std::vector<Case> cases{
      {"a blocked window",
       [](BarNoticePolicy& p) { return p.blocked_window("https://app.example.com"); },
       BarNoticeKind::blocked_window, "已拦截弹出窗口", "app.example.com", kAllowPopups},
      {"a form for a new window",
       [](BarNoticePolicy& p) { return p.form_window("http://127.0.0.1:8080/submit?x=1"); },
       BarNoticeKind::form_window, "已拦截要在新窗口中提交的表单", "127.0.0.1:8080", ""},
      {"a window beyond the bound", [](BarNoticePolicy& p) { return p.window_dropped(kPage); },
       BarNoticeKind::windows_dropped, "已拦截 1 个窗口", "app.example.com", ""},
      {"a link of the site's own",
       [](BarNoticePolicy& p) {
         return p.site_link("https://docs.example.com/guide", kPage, false);
       },
       BarNoticeKind::site_link, "站内链接已在浏览器中打开", "docs.example.com", kKeepSiteLinks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BarNoticePolicy policy;
    const auto notice = c.event(policy);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, c.kind);
    EXPECT_EQ(notice->text, c.text);
    EXPECT_EQ(notice->subject, c.subject);
    EXPECT_EQ(notice->action, c.action);
    EXPECT_EQ(notice->action_label.empty(), c.action.empty());
    EXPECT_FALSE(notice->detail.empty());
    EXPECT_EQ(policy.shown(), notice);
  }
}

TEST(BarNoticePolicy, WindowsDroppedWhileTheirNoticeShowsAddToItsCount) {
  BarNoticePolicy policy;
  std::optional<BarNotice> last;
  for (int i = 0; i < 16; ++i) last = policy.window_dropped(kPage);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->text, "已拦截 16 个窗口");
  // Each count is a notice of its own: the time of the older one does not
  // take the newer away.
  const auto id = last->id;
  EXPECT_FALSE(policy.gone(id - 1));
  EXPECT_EQ(policy.shown()->text, "已拦截 16 个窗口");
  // Gone, the next count starts again.
  EXPECT_TRUE(policy.gone(id));
  EXPECT_FALSE(policy.shown());
  EXPECT_EQ(policy.window_dropped(kPage)->text, "已拦截 1 个窗口");
  // Another notice in between starts the count again too.
  policy.form_window("https://app.example.com/post");
  EXPECT_EQ(policy.window_dropped(kPage)->text, "已拦截 1 个窗口");
}

TEST(BarNoticePolicy, AControlStaysWhileItLastsNewsDoesNotPushItAway) {
  BarNoticePolicy policy;
  const auto blocked = policy.blocked_window("https://app.example.com");
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(policy.window_dropped(kPage));
  EXPECT_FALSE(policy.form_window("https://app.example.com/post"));
  EXPECT_EQ(policy.shown(), blocked);
  // A newer control takes its place.
  const auto link = policy.site_link("https://app.example.com/b", kPage, false);
  ASSERT_TRUE(link);
  EXPECT_EQ(policy.shown(), link);
  // News replaces news.
  EXPECT_TRUE(policy.gone(link->id));
  const auto form = policy.form_window("https://app.example.com/post");
  ASSERT_TRUE(form);
  const auto dropped = policy.window_dropped(kPage);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(policy.shown(), dropped);
  EXPECT_FALSE(policy.shown(form->id));
}

TEST(BarNoticePolicy, TheLinkNoticeComesOncePerSiteAndOnlyForTheSitesOwnLinks) {
  BarNoticePolicy policy;
  struct Case {
    const char* link;
    const char* page;
    bool keep;
    bool shown;
  };
  const std::vector<Case> cases{
      {"https://app.example.com/a", kPage, true, false},     // the links stay: nothing to say
      {"https://other.example.org/a", kPage, false, false},  // another site
      {"http://app.example.com/a", kPage, false, false},     // another scheme is another site
      {"https://app.example.com/a", kPage, false, true},     // the first of the site
      {"https://www.example.com/b", kPage, false, false},    // the same site again
      {"https://alice.github.io/", "https://bob.github.io/", false, false},
      {"https://alice.github.io/x", "https://alice.github.io/", false, true},
      {"http://127.0.0.1:9090/x", "http://127.0.0.1:8080/", false, true},  // ports do not count
      {"http://127.0.0.1:8080/y", "http://127.0.0.1:8080/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string{c.link} + " from " + c.page);
    if (policy.shown())
      policy.gone(policy.shown()->id);
    EXPECT_EQ(policy.site_link(c.link, c.page, c.keep).has_value(), c.shown);
  }
  // A link pushed back by another control is not counted as told.
  BarNoticePolicy busy;
  ASSERT_TRUE(busy.blocked_window("https://app.example.com"));
  ASSERT_TRUE(busy.site_link("https://app.example.com/a", kPage, false));  // a control replaces
  BarNoticePolicy later;
  ASSERT_TRUE(later.site_link("https://app.example.com/a", kPage, false));
  EXPECT_FALSE(later.site_link("https://app.example.com/b", kPage, false));
}

TEST(AwayFromSite, TheBarNamesAnotherSitesHostAndConnectionOnly) {
  using enum ConnectionState;
  constexpr const char* kSaved = "http://127.0.0.1:8080/";
  struct Case {
    const char* page;
    const char* saved;
    ConnectionState connection;
    const char* host;  // nullptr: the bar looks as on the saved site
    const char* words;
  };
  const std::vector<Case> cases{
      {"http://127.0.0.1:8080/inbox", kSaved, plain, nullptr, ""},
      {"http://127.0.0.1:9090/other-port", kSaved, plain, nullptr, ""},  // ports do not count
      {"http://localhost:9090/sign-in?x=1", kSaved, plain, "localhost:9090", "连接不安全"},
      {"https://accounts.example.com/o", kSaved, verified, "accounts.example.com", "安全连接"},
      {"https://accounts.example.com/o", kSaved, refused, "accounts.example.com",
       "证书有误 · 连接不安全"},
      {"https://nas.home.arpa:8443/", kSaved, trusted_manually, "nas.home.arpa:8443",
       "已手动信任的证书"},
      {"https://mail.example.com/", "https://www.example.com/", verified, nullptr, ""},
      {"http://www.example.com/", "https://www.example.com/", plain, "www.example.com",
       "连接不安全"},
      {"about:blank", kSaved, plain, nullptr, ""},
      {"https://accounts.example.com/o", "", verified, nullptr, ""},  // no saved site yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string{c.page} + " for " + c.saved);
    const auto away = away_from_site(c.page, c.saved, c.connection);
    ASSERT_EQ(away.has_value(), c.host != nullptr);
    if (!away)
      continue;
    EXPECT_EQ(away->host, c.host);
    EXPECT_EQ(away->security, c.words);
    const auto said = bar_connection(c.page, c.saved, c.connection);
    EXPECT_EQ(said["away"], true);
    EXPECT_EQ(said["host"], c.host);
    EXPECT_EQ(said["text"], c.words);
    EXPECT_EQ(said["home"], host_for_bar(c.saved));
  }
  EXPECT_EQ(bar_connection("https://www.example.com/", "https://www.example.com/", verified),
            nullptr);
  EXPECT_EQ(bar_connection("https://www.example.com/", "https://www.example.com/",
                           trusted_manually)["text"],
            "已手动信任的证书");
}

// The notices as the site view's hooks raise them, and what the bar is told.
class BarNoticesOfTheSiteView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 700}}));
    ASSERT_TRUE(open_site(p, session, "main",
                          settings::check_site_url("http://127.0.0.1:8080/").value(),
                          SiteChange::keep_page));
    hooks = fake.view(shell::kSiteView)->options.hooks;
    hooks.navigation.committed("http://127.0.0.1:8080/");
    fake.view("shell")->scripts_run.clear();
  }
  // The bar's last notice, null when none.
  nlohmann::json told() {
    const auto& scripts = fake.view("shell")->scripts_run;
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      constexpr std::string_view kPending = "window.pendingBarNotice=";
      const auto at = it->find(kPending);
      if (at != std::string::npos)
        return nlohmann::json::parse(it->substr(at + kPending.size()));
    }
    return "nothing told";
  }

  testing::TempHome home;
  FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
  platform::WebViewHooks hooks;
};

TEST_F(BarNoticesOfTheSiteView, TwentyWindowsInOneClickSayHowManyWereDroppedForAWhile) {
  hooks.navigation.activated();
  for (int i = 0; i < 20; ++i)
    hooks.navigation.new_window("http://localhost:9090/w?n=" + std::to_string(i));
  EXPECT_EQ(fake.opened_addresses().size(), 1 + kExtraHandOffsPerMinute);
  const auto notice = told();
  ASSERT_TRUE(notice.is_object()) << notice;
  EXPECT_EQ(notice["text"],
            "已拦截 " + std::to_string(20 - 1 - kExtraHandOffsPerMinute) + " 个窗口");
  EXPECT_EQ(notice["subject"], "127.0.0.1:8080");
  EXPECT_EQ(notice["action"], "");
  fake.advance(kBarNoticeTime - std::chrono::milliseconds{1});
  EXPECT_TRUE(told().is_object());
  fake.advance(std::chrono::milliseconds{1});
  EXPECT_TRUE(told().is_null());
}

TEST_F(BarNoticesOfTheSiteView, AFormForANewWindowIsSaidAndNothingReachesTheBrowser) {
  ASSERT_TRUE(hooks.navigation.form_new_window);
  hooks.navigation.activated();
  hooks.navigation.form_new_window("http://127.0.0.1:8080/submit");
  EXPECT_TRUE(fake.opened_addresses().empty());
  EXPECT_EQ(told()["text"], "已拦截要在新窗口中提交的表单");
}

TEST_F(BarNoticesOfTheSiteView, TheFirstLinkOfTheSiteToTheBrowserOffersTheSwitchOnce) {
  for (int click = 0; click < 3; ++click) {
    hooks.navigation.activated();
    hooks.navigation.new_window("http://127.0.0.1:8080/page-" + std::to_string(click));
  }
  EXPECT_EQ(fake.opened_addresses().size(), 3u);
  const auto& scripts = fake.view("shell")->scripts_run;
  EXPECT_EQ(std::ranges::count_if(scripts,
                                  [](const std::string& s) {
                                    return s.find("站内链接已在浏览器中打开") != std::string::npos;
                                  }),
            1);
  const auto notice = told();
  EXPECT_EQ(notice["action"], kKeepSiteLinks);
  // Its control, pressed, takes it away.
  ASSERT_TRUE(session.bar_notices->shown(notice["id"].get<std::uint64_t>()));
  session.bar_notices->pressed(notice["id"].get<std::uint64_t>());
  EXPECT_TRUE(told().is_null());
  // Links of other sites say nothing.
  hooks.navigation.activated();
  hooks.navigation.new_window("https://example.org/");
  EXPECT_TRUE(told().is_null());
}

TEST_F(BarNoticesOfTheSiteView, ABlockedWindowWaitsForAllowOrForTheNoticesTime) {
  auto& notices = *session.bar_notices;
  std::vector<bool> settled;
  notices.blocked_window("http://127.0.0.1:8080",
                         [&](bool allowed) { settled.push_back(allowed); });
  const auto id = told()["id"].get<std::uint64_t>();
  EXPECT_EQ(told()["action"], kAllowPopups);
  EXPECT_TRUE(settled.empty());
  notices.pressed(id);
  EXPECT_EQ(settled, std::vector<bool>{true});
  EXPECT_TRUE(told().is_null());
  // Left alone, the window goes with the notice.
  notices.blocked_window("http://127.0.0.1:8080",
                         [&](bool allowed) { settled.push_back(allowed); });
  fake.advance(kBarNoticeTime);
  EXPECT_EQ(settled, (std::vector<bool>{true, false}));
  // A press of a notice no longer shown does nothing.
  notices.pressed(id);
  EXPECT_EQ(settled.size(), 2u);
}

}  // namespace
}  // namespace pelt::site
