#include "permissions/notification_gate.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pelt::permissions {
namespace {

using namespace std::chrono_literals;
using Clock = NotificationGate::Clock;

constexpr const char* kSite = "https://chat.example.com";

// Drives a gate as the desktop would: notifications at given times, and a
// call to due() whenever one is asked for. Records what reaches the desktop.
struct Desktop {
  NotificationGate gate;
  Clock::time_point now{};
  std::optional<Clock::time_point> due_at;
  std::vector<NotificationText> shown;

  void take(const NotificationOutcome& outcome) {
    if (outcome.show)
      shown.push_back(*outcome.show);
    if (outcome.due_in)
      due_at = now + *outcome.due_in;
  }
  void send(std::string title, std::string body = "", const char* site = kSite) {
    take(gate.admit(site, {std::move(title), std::move(body)}, now));
  }
  // Lets time pass, answering due() calls on the way.
  void wait(Clock::duration span) {
    const auto until = now + span;
    while (due_at && *due_at <= until) {
      now = *due_at;
      due_at.reset();
      take(gate.due(kSite, now));
    }
    now = until;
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
  NotificationGate gate;
  const std::string huge(5'000'000, 'x');
  auto outcome = gate.admit(kSite, {huge, huge}, Clock::time_point{});
  ASSERT_TRUE(outcome.show);
  EXPECT_EQ(outcome.show->title, std::string(99, 'x') + "…");
  EXPECT_EQ(outcome.show->body, std::string(499, 'x') + "…");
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
