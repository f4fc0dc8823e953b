#include "site/page_care.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "browser/download_service.hpp"
#include "settings/site_url.hpp"
#include "shell/labels.hpp"
#include "shell/notice.hpp"
#include "shell/shell_window.hpp"
#include "site/session.hpp"
#include "site/site_view.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

using namespace std::chrono_literals;
using platform::KeyPress;
using platform::KeyStage;
using platform::ProcessEnd;
using shell::kSiteView;
using testing::FakePlatform;

const std::string kNoticeView = shell::notice_label(shell::kSiteView);
constexpr platform::KeySym kF5 = 0xffc2;
constexpr platform::KeySym kR = 0x72;
constexpr platform::KeySym kF = 0x66;

TEST(AfterCrash, ReloadsWhereNobodyLooksOrMessagesMustArriveWhileTheBudgetLasts) {
  const auto now = std::chrono::steady_clock::time_point{} + 1h;
  const struct {
    CrashScene scene;
    std::size_t left;  // reloads the budget still has
    AfterCrash answer;
    std::size_t left_after;
  } cases[] = {
      {{.window_on_screen = true, .notifications = false}, 3, AfterCrash::notice, 3},
      {{.window_on_screen = false, .notifications = false}, 3, AfterCrash::reload, 2},
      {{.window_on_screen = true, .notifications = true}, 3, AfterCrash::reload, 2},
      {{.window_on_screen = false, .notifications = true}, 1, AfterCrash::reload, 0},
      {{.window_on_screen = false, .notifications = false}, 0, AfterCrash::notice, 0},
      {{.window_on_screen = true, .notifications = true}, 0, AfterCrash::notice, 0},
  };
  for (const auto& c : cases) {
    shell::ReloadBudget budget{kSelfReloads, kSelfReloadSpan};
    for (std::size_t taken = c.left; taken < kSelfReloads; ++taken)
      ASSERT_TRUE(budget.take(now - 1min));
    EXPECT_EQ(after_crash(c.scene, budget, now), c.answer)
        << c.scene.window_on_screen << c.scene.notifications << c.left;
    EXPECT_EQ(budget.left(now), c.left_after)
        << c.scene.window_on_screen << c.scene.notifications << c.left;
  }
}

TEST(NoticeText, NamesTheSiteByHostAndPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://mail.example.com/inbox?x=1#top", "mail.example.com"},
      {"http://127.0.0.1:8765/a.html", "127.0.0.1:8765"},
      {"https://example.com:443/", "example.com"},  // the scheme's own port is not named
      {"http://[::1]:8080/", "[::1]:8080"},
      {"https://user:secret@example.com/", "example.com"},
      {"https://bücher.example/", "xn--bcher-kva.example"},
      {"about:blank", "此网站"},
      {"", "此网站"},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(notice_host(address), host) << address;
  EXPECT_EQ(notice_choice("reload"), NoticeChoice::reload);
  EXPECT_EQ(notice_choice("wait"), NoticeChoice::wait);
  EXPECT_EQ(notice_choice("Reload"), std::nullopt);
}

TEST(NoticeText, SaysWhatHappenedInTheProgramsWordsWithItsButtons) {
  const auto crashed = notice_page(NoticeKind::crashed, "mail.example.com");
  EXPECT_EQ(shell::notice_json(crashed).dump(),
            R"({"kind":"crashed","heading":"网页已停止运行","paragraphs":["mail.example.com )"
            R"(的网页意外停止运行。","重新加载即可继续使用，也可以按 F5。"],"facts":[],)"
            R"("buttons":[{"action":"reload","label":"重新加载","primary":true}],"note":"",)"
            R"("countdown":null,"waiting":false,"reload":"reload","cancel":"","theme":null})");
  const auto hung = notice_page(NoticeKind::hung, "127.0.0.1:8765");
  EXPECT_EQ(
      shell::notice_json(hung).dump(),
      R"({"kind":"hung","heading":"网页无响应","paragraphs":["127.0.0.1:8765 )"
      R"(的网页长时间没有响应。","可以等待它恢复，或者重新加载（未保存的内容可能会丢失）。"],)"
      R"("facts":[],"buttons":[{"action":"wait","label":"等待","primary":true},)"
      R"({"action":"reload","label":"重新加载","primary":false}],"note":"","countdown":null,)"
      R"("waiting":false,"reload":"reload","cancel":"wait","theme":null})")
      << "waiting loses nothing: it has the keyboard and Escape; F5 reloads";
}

// The site view's page as the engine reports it, against the fake.
class PageCareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.windows.show("main"));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 40}}));
    session.page_care = care;
    ASSERT_TRUE(open_site(p, session, "main",
                          settings::check_site_url("http://127.0.0.1:8765/app").value(),
                          SiteChange::keep_page));
    hooks().navigation.committed("http://127.0.0.1:8765/app");
    fake.clear_log();
  }
  platform::WebViewHooks& hooks() { return fake.view(kSiteView)->options.hooks; }
  void crash(ProcessEnd reason = ProcessEnd::crashed) {
    hooks().process.terminated(reason);
    fake.run_posted();
  }
  std::size_t count(std::string_view entry) {
    return static_cast<std::size_t>(std::ranges::count(fake.log(), std::string{entry}));
  }
  bool notice_up() { return fake.view(kNoticeView) != nullptr; }
  // What the notice shows: the page it was made with, or the latest it was sent.
  nlohmann::json notice() {
    const auto& view = *fake.view(kNoticeView);
    std::string json = view.options.scripts.at(0).source;
    json.erase(0, json.find('=') + 1);
    for (const auto& script : view.scripts_run) {
      const std::string call = "window.showNotice(";
      if (const auto at = script.find(call); at != std::string::npos)
        json = script.substr(at + call.size(), script.find("); else") - at - call.size());
    }
    return nlohmann::json::parse(json);
  }
  bool press(platform::KeySym key, platform::Modifiers modifiers = {}) {
    if (hooks().keys.pressed({key, modifiers, KeyStage::before_page}))
      return true;
    return hooks().keys.pressed({key, modifiers, KeyStage::page_declined});
  }

  testing::TempHome home;
  FakePlatform fake;
  platform::Platform p = fake.platform();
  browser::DownloadService downloads{p};
  shell::FullScreen full_screen;
  desktop::UnreadBadge badge;
  shell::SaveFailures save_failures;
  SiteSession session{downloads, full_screen, badge, save_failures};
  shell::Notices notices{full_screen};
  std::shared_ptr<PageCare> care = std::make_shared<PageCare>(p, notices, session.snapshot);
};

TEST_F(PageCareTest, ACrashInFrontOfTheUserShowsTheNoticeOverTheSiteUntilReload) {
  crash();
  ASSERT_TRUE(notice_up());
  const auto& view = *fake.view(kNoticeView);
  EXPECT_TRUE(view.options.program_page);
  EXPECT_EQ(view.options.window, "main");
  EXPECT_EQ(view.bounds, fake.view(kSiteView)->bounds) << "it covers the site's area";
  EXPECT_EQ(view.bounds, (base::LogicalRect{0, 40, 1040, 660}));
  EXPECT_EQ(notice()["kind"], "crashed");
  EXPECT_EQ(notice()["paragraphs"][0], "127.0.0.1:8765 的网页意外停止运行。");
  EXPECT_EQ(notice()["theme"], nullptr);
  EXPECT_EQ(care->notice(), NoticeKind::crashed);
  EXPECT_EQ(fake.log().back(), "view.focus notice-site") << "Enter and F5 reach it";
  EXPECT_EQ(count("view.reload site"), 0u) << "nothing reloads by itself while the user looks";

  // Its button, pressed, reloads.
  EXPECT_TRUE(notices.press(kNoticeView, "reload"));
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(count("view.reload site"), 1u);
  EXPECT_EQ(fake.log().back(), "view.focus site");
  EXPECT_EQ(care->notice(), std::nullopt);
}

TEST_F(PageCareTest, F5OnAPageThatIsGoneReloadsBeforeThePageCouldSeeIt) {
  EXPECT_FALSE(hooks().keys.pressed({kF5, {}, KeyStage::before_page}))
      << "a live page sees F5 first";
  crash();
  EXPECT_TRUE(hooks().keys.pressed({kF5, {}, KeyStage::before_page}));
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(count("view.reload site"), 1u);
  crash();
  EXPECT_TRUE(hooks().keys.pressed({kR, {.control = true}, KeyStage::before_page}));
  EXPECT_EQ(count("view.reload site"), 2u);
  crash();
  EXPECT_FALSE(hooks().keys.pressed({kF, {}, KeyStage::before_page})) << "other keys pass";
  EXPECT_TRUE(notice_up());
}

TEST_F(PageCareTest, WhileTheWindowIsAwayThePageReloadsByItselfThreeTimesInTenMinutes) {
  ASSERT_TRUE(p.windows.hide("main"));
  for (int i = 1; i <= 3; ++i) {
    crash();
    EXPECT_FALSE(notice_up()) << i;
    EXPECT_EQ(count("view.reload site"), static_cast<std::size_t>(i));
    fake.advance(1min);
  }
  // A page that ends at every load: the fourth time it waits for the user.
  crash();
  EXPECT_TRUE(notice_up());
  EXPECT_EQ(count("view.reload site"), 3u);
  crash();
  EXPECT_EQ(count("view.reload site"), 3u) << "no loop";

  // Ten minutes after the first reload by itself, one more is allowed.
  fake.advance(7min);
  crash();
  EXPECT_EQ(count("view.reload site"), 4u);
  EXPECT_FALSE(notice_up()) << "the page came back by itself";
}

TEST_F(PageCareTest, AMinimisedWindowCountsAsAway) {
  ASSERT_TRUE(p.windows.minimise("main"));
  crash(ProcessEnd::memory_limit);
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(count("view.reload site"), 1u);
}

TEST_F(PageCareTest, ASiteThatMayNotifyReloadsByItselfInFrontOfTheUserToo) {
  std::vector<std::string> asked;
  care->notifications_allowed = [&](std::string_view origin) {
    asked.emplace_back(origin);
    return origin == "http://127.0.0.1:8765";
  };
  crash();
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(count("view.reload site"), 1u);
  EXPECT_EQ(asked, std::vector<std::string>{"http://127.0.0.1:8765"});
  hooks().navigation.committed("http://localhost:8765/elsewhere");
  crash();
  EXPECT_TRUE(notice_up()) << "another origin may not";
}

TEST_F(PageCareTest, APageThatEndedBeforeItsFirstPageLoadsTheAddressItWasOpenedAt) {
  ASSERT_TRUE(p.views.close(kSiteView));
  ASSERT_TRUE(open_site(p, session, "main",
                        settings::check_site_url("https://mail.example/inbox").value(),
                        SiteChange::keep_page));
  fake.clear_log();
  crash();
  EXPECT_EQ(notice()["paragraphs"][0], "mail.example 的网页意外停止运行。");
  care->choose(NoticeChoice::reload);
  EXPECT_EQ(count("view.navigate site"), 1u);
  EXPECT_EQ(fake.view(kSiteView)->address, "https://mail.example/inbox");
  EXPECT_EQ(count("view.reload site"), 0u);
}

TEST_F(PageCareTest, ThePageShowingAgainTakesTheNoticeAway) {
  crash();
  ASSERT_TRUE(notice_up());
  hooks().navigation.committed("http://127.0.0.1:8765/app");
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(care->notice(), std::nullopt);
}

TEST_F(PageCareTest, TheNoticeTakesTheSitesThemeAndFollowsTheLayout) {
  hooks().metadata.world_message(R"({"title":"Mail","theme":"dark","icon":"","fallback":""})");
  crash();
  EXPECT_EQ(notice()["kind"], "crashed");
  EXPECT_EQ(notice()["theme"], "dark");
  fake.window("main")->size = {800, 500};
  ASSERT_TRUE(shell::layout_views(p, "main", full_screen));
  EXPECT_EQ(fake.view(kNoticeView)->bounds, (base::LogicalRect{0, 40, 800, 460}));
}

TEST_F(PageCareTest, APageSilentForFiveSecondsAsksWhetherToWaitOrReload) {
  hooks().process.responsive_changed(false);
  fake.advance(4900ms);
  EXPECT_FALSE(notice_up()) << "the engine's word alone is not enough";
  fake.advance(100ms);
  ASSERT_TRUE(notice_up());
  EXPECT_EQ(notice()["kind"], "hung");
  EXPECT_EQ(notice()["paragraphs"][0], "127.0.0.1:8765 的网页长时间没有响应。");

  // 等待: the notice goes, and comes back if the page still does not answer.
  care->choose(NoticeChoice::wait);
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(fake.log().back(), "view.focus site") << "F5 reaches the page again";
  fake.advance(4900ms);
  EXPECT_FALSE(notice_up());
  fake.advance(100ms);
  ASSERT_TRUE(notice_up());

  // 重新加载: the process goes first, and the page loads once it has.
  fake.clear_log();
  care->choose(NoticeChoice::reload);
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(fake.view(kSiteView)->processes_ended, 1);
  EXPECT_EQ(count("view.reload site"), 0u);
  crash(ProcessEnd::ended_by_program);
  EXPECT_EQ(count("view.reload site"), 1u);
  EXPECT_FALSE(notice_up()) << "the program's own ending is no crash";
  fake.advance(1min);
  EXPECT_FALSE(notice_up()) << "no question left over";
}

TEST_F(PageCareTest, F5OnAHungPageReloadsWithoutAsking) {
  hooks().process.responsive_changed(false);
  EXPECT_TRUE(press(kF5));
  EXPECT_EQ(fake.view(kSiteView)->processes_ended, 1);
  crash(ProcessEnd::ended_by_program);
  EXPECT_EQ(count("view.reload site"), 1u);
  fake.advance(10s);
  EXPECT_FALSE(notice_up());
}

TEST_F(PageCareTest, OnlyThePagesOwnAnswerEndsItsSilence) {
  hooks().process.responsive_changed(false);
  fake.advance(5s);
  ASSERT_TRUE(notice_up());
  // The engine says it answers again, as it does when it merely stopped
  // asking (the window was hidden): the page is asked, and says nothing.
  hooks().process.responsive_changed(true);
  ASSERT_EQ(fake.view(kSiteView)->pings.size(), 1u);
  EXPECT_TRUE(notice_up()) << "no answer yet";
  fake.advance(1min);
  EXPECT_TRUE(notice_up()) << "no answer";
  // It answers: the notice goes.
  fake.view(kSiteView)->pings.front()();
  EXPECT_FALSE(notice_up());
  EXPECT_FALSE(hooks().keys.pressed({kF5, {}, KeyStage::before_page}))
      << "a live page's F5 is the page's first";
}

TEST_F(PageCareTest, APageThatAnswersBeforeFiveSecondsNeverShowsTheNotice) {
  hooks().process.responsive_changed(false);
  fake.advance(3s);
  hooks().process.responsive_changed(true);
  ASSERT_EQ(fake.view(kSiteView)->pings.size(), 1u);
  fake.view(kSiteView)->pings.front()();
  fake.advance(10s);
  EXPECT_FALSE(notice_up());
}

TEST_F(PageCareTest, AHungPageThatCrashesShowsTheCrashedNotice) {
  hooks().process.responsive_changed(false);
  fake.advance(5s);
  crash();
  ASSERT_TRUE(notice_up());
  EXPECT_EQ(notice()["kind"], "crashed");
  fake.advance(1min);
  EXPECT_EQ(notice()["kind"], "crashed");
  EXPECT_EQ(count("view.create notice-site"), 1u) << "one page, the hung notice, then the crashed";
}

TEST_F(PageCareTest, TheNoticeComesBackWithTheProgramsPagesAsOftenAsTheyDo) {
  crash();
  for (int i = 1; i <= 3; ++i) {
    fake.view(kNoticeView)->options.hooks.process.terminated(ProcessEnd::crashed);
    fake.run_posted();
    ASSERT_TRUE(notice_up()) << i;
  }
  EXPECT_EQ(count("view.create notice-site"), 4u);
  fake.view(kNoticeView)->options.hooks.process.terminated(ProcessEnd::crashed);
  fake.run_posted();
  // A notice that cannot stay leaves the site's own view, where F5 works.
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(fake.log().back(), "view.focus site");
  EXPECT_TRUE(press(kF5));
  EXPECT_EQ(count("view.reload site"), 1u);
}

TEST_F(PageCareTest, ClearingTheSiteTakesTheNoticeAlong) {
  crash();
  ASSERT_TRUE(notice_up());
  care->site_closed();
  EXPECT_FALSE(notice_up());
  EXPECT_EQ(care->notice(), std::nullopt);
}

TEST_F(PageCareTest, AnswersWithoutANoticeChangeNothing) {
  care->choose(NoticeChoice::reload);
  care->choose(NoticeChoice::wait);
  EXPECT_TRUE(fake.log().empty());
}

}  // namespace
}  // namespace pelt::site
