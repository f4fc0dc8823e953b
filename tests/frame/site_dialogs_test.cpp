#include "frame/site_dialogs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "frame/frame_actions.hpp"
#include "frame/leave.hpp"
#include "frame/overlay.hpp"
#include "platform/page_requests.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"
#include "shell/shell_window.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::frame {
namespace {

using platform::ScriptDialog;
using platform::ScriptDialogKind;
using testing::FakePlatform;

// What the page got back: nullopt while it still waits.
struct Told {
  bool confirmed = false;
  std::string text;
};

struct Page {
  Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  // A dialog still waiting when a test ends is answered by the tear-down,
  // after the test's pages have gone: that answer reaches no one.
  ~Page() { *alive = nullptr; }

  std::optional<Told> told;
  std::shared_ptr<Page*> alive = std::make_shared<Page*>(this);
  platform::ScriptDialogAnswer answer() {
    return [alive = alive](bool confirmed, std::string text) {
      if (*alive != nullptr)
        (*alive)->told = Told{confirmed, std::move(text)};
    };
  }
};

ScriptDialog dialog(ScriptDialogKind kind, std::uint64_t document = 1, std::string message = "hi",
                    std::string view = "site") {
  return {std::move(view), document, "http://127.0.0.1:8080", kind, std::move(message), "proposed"};
}

TEST(BoundedText, CutsWholeCharactersAndEndsInAnEllipsis) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool ellipsis;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"short", 10, true, "short"},
      {"exactly10!", 10, true, "exactly10!"},
      {"eleven char", 10, true, "eleven ch…"},
      {"eleven char", 10, false, "eleven cha"},
      {"离开此网站离开此网站离开", 5, true, "离开此网…"},
      {"😀😀😀", 2, false, "😀😀"},
      {"abc", 1, true, "…"},
      {"abc", 0, true, ""},
      {"", 3, true, ""},
      // Malformed bytes become U+FFFD and count as one character.
      {"a\xff\xfe"
       "b",
       10, true,
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      // Markup and direction marks are text like any other: the page shows
      // them, the host only counts them.
      {"<b>&amp;\u202Eevil", 20, true, "<b>&amp;\u202Eevil"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_text(c.text, c.limit, c.ellipsis), c.expected)
        << c.text << " / " << c.limit << (c.ellipsis ? " with" : " without") << " ellipsis";
  }
}

TEST(BoundedText, AMegabyteMessageShrinksToTheLimit) {
  const std::string huge(1 << 20, 'x');
  const std::string message = bounded_text(huge, kMessageLimit, true);
  EXPECT_EQ(message.size(), kMessageLimit - 1 + std::string{"…"}.size());
  EXPECT_TRUE(message.ends_with("…"));
  EXPECT_EQ(bounded_text(huge, kPromptTextLimit, false).size(), kPromptTextLimit);
}

TEST(DialogHost, NamesTheHostAndAPortThatIsNotTheSchemesOwn) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"https://mail.example.com", "mail.example.com"},
      {"https://user:secret@example.com", "example.com"},
      {"http://[::1]:3000", "[::1]:3000"},
      {"file://", "此网页"},
      {"", "此网页"},
      {"about:blank", "此网页"},
  };
  for (const auto& [origin, host] : cases) EXPECT_EQ(dialog_host(origin), host) << origin;
}

// The queue alone: what reaches the user and what the page is told.
TEST(SiteDialogQueue, FromTheSecondDialogOfADocumentTheUserMayStopIt) {
  struct Step {
    std::uint64_t document;
    bool stop;          // the user ticks the check and answers 确定
    bool expect_shown;  // false: answered at once
    bool expect_offer;  // the check is offered
  };
  const std::vector<Step> steps = {
      {1, false, true, false},   // the first dialog: no check
      {1, false, true, true},    // the second on: offered
      {1, true, true, true},     // ticked
      {1, false, false, false},  // answered at once from now on
      {1, false, false, false},
      {2, false, true, false},  // a new document (reload, navigation) starts afresh
      {2, false, true, true},
  };
  SiteDialogQueue queue;
  int number = 0;
  for (const auto& step : steps) {
    ++number;
    Page page;
    const bool waits = queue.add(dialog(ScriptDialogKind::confirm, step.document), page.answer());
    ASSERT_EQ(waits, step.expect_shown) << "step " << number;
    if (!waits) {
      ASSERT_TRUE(page.told) << "step " << number;
      EXPECT_FALSE(page.told->confirmed) << "a stopped confirm is false";
      continue;
    }
    auto view = queue.take_next();
    ASSERT_TRUE(view) << "step " << number;
    EXPECT_EQ(view->offer_stop, step.expect_offer) << "step " << number;
    EXPECT_FALSE(page.told) << "the page waits for the user";
    ASSERT_TRUE(queue.answer(view->id, true, "", step.stop));
    ASSERT_TRUE(page.told);
    EXPECT_TRUE(page.told->confirmed);
  }
}

TEST(SiteDialogQueue, EachKindTellsThePageWhatABrowserWould) {
  struct Case {
    ScriptDialogKind kind;
    bool confirmed;
    std::string typed;
    Told expected;
  };
  const std::vector<Case> cases = {
      {ScriptDialogKind::alert, true, "", {true, ""}},
      {ScriptDialogKind::confirm, true, "", {true, ""}},
      {ScriptDialogKind::confirm, false, "", {false, ""}},
      {ScriptDialogKind::prompt, true, "answer", {true, "answer"}},
      // 取消 gives the page null, whatever the field held.
      {ScriptDialogKind::prompt, false, "answer", {false, "answer"}},
      // Only a prompt carries text back.
      {ScriptDialogKind::confirm, true, "ignored", {true, ""}},
  };
  for (const auto& c : cases) {
    SiteDialogQueue queue;
    Page page;
    ASSERT_TRUE(queue.add(dialog(c.kind), page.answer()));
    auto view = queue.take_next();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->default_text, c.kind == ScriptDialogKind::prompt ? "proposed" : "");
    ASSERT_TRUE(queue.answer(view->id, c.confirmed, c.typed, false));
    ASSERT_TRUE(page.told);
    EXPECT_EQ(page.told->confirmed, c.expected.confirmed);
    if (c.confirmed) {
      EXPECT_EQ(page.told->text, c.expected.text);
    }
  }
}

TEST(SiteDialogQueue, OneOnScreenTheOthersWaitAndStaleAnswersChangeNothing) {
  SiteDialogQueue queue;
  Page first, second;
  ASSERT_TRUE(queue.add(dialog(ScriptDialogKind::alert, 1, "one", "site"), first.answer()));
  ASSERT_TRUE(queue.add(dialog(ScriptDialogKind::alert, 1, "two", "other"), second.answer()));
  auto shown = queue.take_next();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->message, "one");
  EXPECT_FALSE(queue.take_next()) << "one at a time";
  EXPECT_FALSE(queue.answer(shown->id + 1, true, "", false)) << "not the one on screen";
  queue.drop_shown();
  ASSERT_TRUE(first.told);
  EXPECT_FALSE(first.told->confirmed) << "replaced counts as 取消";
  EXPECT_FALSE(queue.answer(shown->id, true, "", false)) << "answered already";
  auto next = queue.take_next();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->message, "two");
  queue.cancel_all();
  ASSERT_TRUE(second.told);
  EXPECT_FALSE(second.told->confirmed);
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(SiteDialogQueue, WhatThePageWroteIsBoundedForTheDialog) {
  SiteDialogQueue queue;
  Page page;
  auto big = dialog(ScriptDialogKind::prompt, 1, std::string(1 << 20, 'm'));
  big.default_text = std::string(1 << 20, 'd');
  ASSERT_TRUE(queue.add(big, page.answer()));
  auto view = queue.take_next();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->message.ends_with("…"));
  EXPECT_EQ(view->default_text.size(), kPromptTextLimit);
  // The user's own answer is held to the field's size too.
  ASSERT_TRUE(queue.answer(view->id, true, std::string(kPromptTextLimit + 10, 'u'), false));
  EXPECT_EQ(page.told->text.size(), kPromptTextLimit);
}

// With the program's windows (the fake).
class SiteDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
    fake.window("main")->visible = true;
    fake.window("main")->position = {100, 50};
  }
  // The overlay's request, as its page finds it.
  nlohmann::json shown() {
    if (!p.views.exists("overlay") || !fake.window("overlay")->visible)
      return nullptr;
    std::string source = fake.view("overlay")->options.scripts.at(0).source;
    auto options = nlohmann::json::parse(source.substr(source.find('=') + 1));
    if (options["kind"] != "site")
      return nullptr;
    return options["request"];
  }
  void ask(ScriptDialogKind kind, Page& page) {
    ask_site_dialog(p, dialogs, dialog(kind), page.answer());
  }
  FakePlatform fake;
  platform::Platform p = fake.platform();
  shell::FullScreen full_screen;
  Dialogs dialogs{full_screen};
};

TEST_F(SiteDialogs, InFullScreenTheDialogCoversTheWholeWindow) {
  ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  full_screen.site = true;
  Page page;
  ask(ScriptDialogKind::confirm, page);
  ASSERT_FALSE(shown().is_null());
  // The bar is out of sight: nothing above the dialog is left undimmed.
  EXPECT_EQ(fake.window("overlay")->position, (base::PhysicalPosition{100, 50}));
  EXPECT_EQ(fake.window("overlay")->size, (base::PhysicalSize{1040, 700}));
}

TEST_F(SiteDialogs, TheDialogNamesTheSiteAndTheNextTakesItsPlace) {
  ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  Page page;
  ask(ScriptDialogKind::prompt, page);
  auto request = shown();
  ASSERT_FALSE(request.is_null());
  EXPECT_EQ(request["kind"], "prompt");
  EXPECT_EQ(request["host"], "127.0.0.1:8080");
  EXPECT_EQ(request["message"], "hi");
  EXPECT_EQ(request["text"], "proposed");
  EXPECT_EQ(request["offer_stop"], false);
  // It covers the site alone: the bar stays in reach.
  EXPECT_TRUE(fake.window("main")->enabled);
  EXPECT_EQ(fake.window("overlay")->position, (base::PhysicalPosition{100, 90}));
  EXPECT_EQ(fake.window("overlay")->size, (base::PhysicalSize{1040, 660}));

  answer_site_dialog(p, dialogs, request["id"], true, "typed", false);
  ASSERT_TRUE(page.told);
  EXPECT_EQ(page.told->text, "typed");
  EXPECT_TRUE(fake.window("main")->enabled);

  // The page's next dialog, at once, takes the same overlay and offers the
  // check.
  Page again;
  fake.clear_log();
  ask(ScriptDialogKind::alert, again);
  request = shown();
  ASSERT_FALSE(request.is_null());
  EXPECT_EQ(request["offer_stop"], true);
  EXPECT_EQ(std::ranges::count(fake.log(), std::string{"window.hide overlay"}), 0);
  fake.advance(std::chrono::seconds{1});
  EXPECT_TRUE(fake.window("overlay")->visible) << "it waits for its answer";
  answer_site_dialog(p, dialogs, request["id"], false, "", true);
  Page stopped;
  ask(ScriptDialogKind::confirm, stopped);
  ASSERT_TRUE(stopped.told) << "answered at once";
  EXPECT_FALSE(stopped.told->confirmed);
  EXPECT_FALSE(site_dialog_shown(dialogs));
  // Nothing more comes: the overlay goes a moment later, and the keyboard
  // goes back to the page.
  ASSERT_TRUE(fake.window("overlay")->visible);
  fake.advance(std::chrono::seconds{1});
  EXPECT_FALSE(fake.window("overlay")->visible);
  EXPECT_EQ(fake.log().back(), "view.focus site");
}

TEST_F(SiteDialogs, ADialogWaitsWhileTheWindowIsHiddenOrAnotherDialogIsUp) {
  fake.window("main")->visible = false;
  Page hidden;
  ask(ScriptDialogKind::alert, hidden);
  EXPECT_TRUE(shown().is_null());
  EXPECT_FALSE(hidden.told);
  fake.window("main")->visible = true;
  present_waiting_site_dialog(p, dialogs);
  auto request = shown();
  ASSERT_FALSE(request.is_null());

  // The settings replace it: the page hears 取消 and goes on; the settings
  // cover the whole window again, and come on screen afresh (the overlay's
  // still picture of what lies beneath must now hold the bar).
  fake.clear_log();
  ASSERT_TRUE(show_overlay(p, dialogs, {"settings", std::nullopt, std::nullopt}));
  EXPECT_FALSE(fake.window("main")->enabled);
  EXPECT_EQ(fake.window("overlay")->position, (base::PhysicalPosition{100, 50}));
  const auto log = fake.log();
  const auto hidden_at = std::ranges::find(log, "window.hide overlay");
  ASSERT_NE(hidden_at, log.end());
  EXPECT_NE(std::find(hidden_at, log.end(), "window.show overlay"), log.end());
  ASSERT_TRUE(hidden.told);
  EXPECT_FALSE(hidden.told->confirmed);
  answer_site_dialog(p, dialogs, request["id"], true, "", false);  // too late: nothing

  Page behind;
  ask(ScriptDialogKind::confirm, behind);
  EXPECT_TRUE(shown().is_null()) << "the settings stay";
  ASSERT_TRUE(dismiss_overlay(p, dialogs));
  present_waiting_site_dialog(p, dialogs);
  EXPECT_FALSE(shown().is_null());
  EXPECT_FALSE(behind.told);
}

TEST_F(SiteDialogs, ABarButtonLeavesTheKeyboardWithTheDialog) {
  ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  Page page;
  ask(ScriptDialogKind::confirm, page);
  ASSERT_TRUE(frame_action(p, dialogs, "main", "max", std::nullopt));
  auto log = fake.log();
  EXPECT_EQ(log.back(), "view.focus overlay") << "Escape still answers it";
  EXPECT_FALSE(page.told);
  answer_site_dialog(p, dialogs, shown()["id"], true, "", false);
  ASSERT_TRUE(frame_action(p, dialogs, "main", "max", std::nullopt));
  log = fake.log();
  EXPECT_EQ(log.back(), "view.focus site");
}

TEST_F(SiteDialogs, QuittingAnswersEveryDialogWithCancel) {
  ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  Page page;
  ask(ScriptDialogKind::confirm, page);
  ASSERT_FALSE(shown().is_null());
  quit(p, dialogs);
  ASSERT_TRUE(page.told);
  EXPECT_FALSE(page.told->confirmed);
  // A page that opens one after another while the program quits gets no
  // dialog at all.
  Page looping;
  ask(ScriptDialogKind::alert, looping);
  EXPECT_TRUE(looping.told);
  EXPECT_TRUE(shown().is_null());
}

}  // namespace
}  // namespace pelt::frame
