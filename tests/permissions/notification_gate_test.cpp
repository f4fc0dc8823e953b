#include "permissions/notification_gate.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/web_views.hpp"
#include "platform/windows.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::permissions {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;

constexpr const char* kSite = "https://chat.example.com";
constexpr const char* kView = "site";

// A gate on the fake runtime: a site view whose page's notifications go
// through it, and the desktop they reach. Time passes only when a test lets
// it, on the fake loop's clock, which runs the gate's timers as they fall
// due.
struct Desktop {
  FakePlatform fake;
  NotificationGate gate{fake.platform(), {}, [this] { return fake.now(); }};
  std::vector<NotificationText> shown;

  Desktop() {
    platform::Platform platform = fake.platform();
    (void)platform.windows.create({.label = "main"});
    platform::WebViewOptions view;
    view.label = kView;
    view.window = "main";
    view.hooks.requests.notification = [this](const platform::SiteNotification& notification) {
      return gate.admit(notification);
    };
    (void)platform.views.create(view);
  }
  void send(std::string title, std::string body = "", const char* site = kSite) {
    (void)fake.send_notification(kView, site, {std::move(title), std::move(body)});
    collect();
  }
  // Lets time pass; what falls due on the way is shown.
  void wait(std::chrono::milliseconds span) {
    fake.advance(span);
    collect();
  }
  void collect() {
    const auto all = fake.notifications();
    for (std::size_t i = shown.size(); i < all.size(); ++i) shown.push_back(all[i].text);
  }
};

TEST(NotificationGate, ABurstCollapsesIntoOneThatCountsTheRest) {
  Desktop desktop;
  for (int i = 0; i < 1000; ++i) desktop.send("消息 " + std::to_string(i), "正文");
  EXPECT_EQ(desktop.shown.size(), 3u) << "the first few at once";
  EXPECT_EQ(desktop.gate.held_back(kSite), 997u);
  desktop.wait(1s);
  ASSERT_EQ(desktop.shown.size(), 4u);
  EXPECT_EQ(desktop.shown[3].title, "消息 999") << "the latest";
  EXPECT_EQ(desktop.shown[3].body, "另有 997 条通知");
  EXPECT_EQ(desktop.gate.held_back(kSite), 0u);
  desktop.wait(1min);
  EXPECT_EQ(desktop.shown.size(), 4u) << "nothing more to say";
}

TEST(NotificationGate, ANormalPaceLosesNothing) {
  for (auto pace : {1000ms, 500ms}) {
    SCOPED_TRACE(pace.count());
    Desktop desktop;
    const int count = pace == 1000ms ? 60 : 5;
    for (int i = 0; i < count; ++i) {
      desktop.send("消息 " + std::to_string(i));
      desktop.wait(pace);
    }
    ASSERT_EQ(desktop.shown.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(desktop.shown[i].title, "消息 " + std::to_string(i));
  }
}

TEST(NotificationGate, AFloodThatGoesOnShowsAboutOneASecond) {
  Desktop desktop;
  for (int i = 0; i < 10'000; ++i) {
    desktop.send("消息");
    desktop.wait(1ms);
  }
  // Ten seconds of a thousand a second: the burst, then one a second.
  EXPECT_GE(desktop.shown.size(), 12u);
  EXPECT_LE(desktop.shown.size(), 14u);
  desktop.wait(2s);
  std::size_t counted = 0;
  for (const auto& shown : desktop.shown) {
    if (shown.body.starts_with("另有 "))
      counted += std::stoul(shown.body.substr(std::string{"另有 "}.size()));
  }
  EXPECT_EQ(counted + 3, 10'000u) << "every notification is shown or counted";
}

TEST(NotificationGate, OneHeldBackIsShownLateAsItWas) {
  Desktop desktop;
  for (int i = 0; i < 4; ++i)
    desktop.send("消息 " + std::to_string(i), "正文 " + std::to_string(i));
  desktop.wait(1s);
  ASSERT_EQ(desktop.shown.size(), 4u);
  EXPECT_EQ(desktop.shown[3].title, "消息 3");
  EXPECT_EQ(desktop.shown[3].body, "正文 3");
}

TEST(NotificationGate, EachSiteHasItsOwnAllowance) {
  Desktop desktop;
  for (int i = 0; i < 10; ++i) desktop.send("a", "", "https://a.example");
  desktop.send("b", "", "https://b.example");
  ASSERT_EQ(desktop.shown.size(), 4u);
  EXPECT_EQ(desktop.shown[3].title, "b");
}

TEST(NotificationGate, TitlesAndBodiesAreCut) {
  Desktop desktop;
  const std::string huge(5'000'000, 'x');
  auto shown = desktop.gate.admit({kView, kSite, {huge, huge}});
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, std::string(99, 'x') + "…");
  EXPECT_EQ(shown->body, std::string(499, 'x') + "…");
}

// The summary is not the page's own: it shows in the name of the view that
// sent the latest held back notification, and its click reaches that
// view's hook; a view gone meanwhile takes its summary along.
TEST(NotificationGate, TheSummaryShowsForTheViewThatSentTheLatest) {
  Desktop desktop;
  platform::Platform p = desktop.fake.platform();
  std::vector<std::string> clicked;
  platform::WebViewOptions popup;
  popup.label = "popup-1";
  popup.window = "main";
  popup.hooks.requests.notification = [&](const platform::SiteNotification& notification) {
    return desktop.gate.admit(notification);
  };
  popup.hooks.requests.notification_clicked = [&](std::string_view view) {
    clicked.emplace_back(view);
  };
  ASSERT_TRUE(p.views.create(popup));

  for (int i = 0; i < 4; ++i) desktop.send("消息 " + std::to_string(i));
  EXPECT_FALSE(desktop.fake.send_notification("popup-1", kSite, {"弹窗", "正文"}))
      << "the site's allowance is shared by its views";
  EXPECT_EQ(desktop.fake.delayed(), 1u) << "one timer for the site";
  desktop.wait(1s);
  auto all = desktop.fake.notifications();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].view, "popup-1");
  EXPECT_FALSE(all[3].from_page);
  EXPECT_EQ(all[3].text, (NotificationText{"弹窗", "另有 2 条通知"}));
  desktop.fake.click_notification(3);
  EXPECT_EQ(clicked, std::vector<std::string>{"popup-1"});

  desktop.wait(5s);
  for (int i = 0; i < 4; ++i) (void)desktop.fake.send_notification("popup-1", kSite, {"再来", ""});
  ASSERT_TRUE(p.views.close("popup-1"));
  desktop.wait(1s);
  EXPECT_EQ(desktop.fake.notifications().size(), 7u) << "the summary went with its view";
  EXPECT_EQ(desktop.gate.held_back(kSite), 0u);
}

// A gate that goes before its time has come leaves nothing behind that
// could run.
TEST(NotificationGate, ATimerOutlivesNoGate) {
  FakePlatform fake;
  platform::Platform p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main"}));
  ASSERT_TRUE(p.views.create({.label = kView, .window = "main"}));
  {
    NotificationGate gate{p, {}, [&] { return fake.now(); }};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(gate.admit({kView, kSite, {"消息", ""}}).has_value(), i < 3);
    EXPECT_EQ(fake.delayed(), 1u);
  }
  fake.advance(2s);
  EXPECT_TRUE(fake.notifications().empty());
}

TEST(CutText, CountsCharactersNotBytes) {
  struct Case {
    std::string text;
    std::size_t characters;
    std::string cut;
  };
  const std::vector<Case> cases = {
      {"", 5, ""},
      {"hello", 5, "hello"},
      {"hello!", 5, "hell…"},
      {"青舟青舟青舟", 6, "青舟青舟青舟"},
      {"青舟青舟青舟", 4, "青舟青…"},
      {"a😀b😀c", 3, "a😀…"},
      {"abc", 1, "…"},
      {"abc", 0, ""},
      // Malformed bytes come out as U+FFFD, never half a character.
      {"ab\xff\xfe", 10, "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\xe9\x9d", 10, "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_text(c.text, c.characters), c.cut) << c.text << " / " << c.characters;
  }
}

}  // namespace
}  // namespace pelt::permissions
