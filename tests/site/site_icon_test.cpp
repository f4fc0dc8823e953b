/*
 * Checks how the icon links a page reports end up as the program's icon on the desktop.
 * `add_icon_hooks` fills in a callback, the view is created with it, and the tests fire it through
 * the fake view as the engine would. The fake records the fetch this starts, and `answer_icon`
 * finishes that fetch with an image or a failure. What follows is read from the fake's log and its
 * program icon; clearing the log between steps limits a comparison to the steps after it.
 */
#include "site/site_icon.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "site/page_icon_policy.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::site {
namespace {

using platform::Image;
using platform::PageIconLinks;
using testing::FakePlatform;

// A one-pixel icon told apart by its red.
std::vector<Image> icon(std::uint8_t red) {
  // One pixel needs four bytes, red, green, blue and alpha; 255 makes it opaque.
  return {Image{1, 1, {red, 0, 0, 255}}};
}

// The red of the icon the desktop shows; none for the program's own.
std::optional<int> shown(const FakePlatform& fake) {
  // An empty list stands for the program's own icon. The optional keeps that apart from an icon
  // whose red is 0, which one test below uses.
  const auto icon = fake.program_icon();
  if (icon.empty())
    return std::nullopt;
  return icon.front().rgba.front();
}

PageIconLinks naming(std::string address, std::string sizes = "") {
  // Gives a page with a single link and a root icon besides, so a test sees the link being
  // preferred to the root icon.
  return {{{std::move(address), std::move(sizes), ""}}, "https://chat.example/favicon.ico"};
}

class SiteIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    platform::WebViewHooks hooks;
    // The hooks must be complete before the view is created, because the view's options take a
    // copy of them.
    add_icon_hooks(hooks, p, "site");
    ASSERT_TRUE(hooks.metadata.icon_links);
    ASSERT_TRUE(p.views.create({.label = "site", .window = "main", .hooks = hooks}));
    // Drops the entries of creating the window and the view, so the first test can compare the
    // whole log.
    fake.clear_log();
  }
  // The page reports its icon links, as the engine does.
  void page_names(const PageIconLinks& links) {
    fake.view("site")->options.hooks.metadata.icon_links(links);
  }
  std::string fetching() {
    // Empty when no fetch is under way, which is how the tests see that a remembered icon needed
    // none.
    const auto& fetch = fake.view("site")->icon_fetch;
    return fetch ? fetch->address : "";
  }

  FakePlatform fake;
  // Must stay below `fake`, as members are initialised in the order of their declaration and this
  // one calls it.
  platform::Platform p = fake.platform();
};

TEST_F(SiteIcons, TheChosenIconIsFetchedWithinTheProgramsBoundsAndShown) {
  page_names({{{"https://chat.example/16.png", "16x16", ""},
               {"https://chat.example/icon.svg", "", ""},
               {"https://chat.example/96.png", "96x96", ""}},
              "https://chat.example/favicon.ico"});
  // The SVG wins over both PNGs although it states no size and is neither first nor last in the
  // list.
  EXPECT_EQ(fetching(), "https://chat.example/icon.svg");
  // Refers into the fetch under way, so the limits are compared before the icon is answered below.
  const auto& limits = fake.view("site")->icon_fetch->limits;
  const auto program = page_icon_limits();
  EXPECT_EQ(limits.schemes, program.schemes);
  EXPECT_EQ(limits.largest_file, program.largest_file);
  EXPECT_EQ(limits.timeout, program.timeout);
  EXPECT_EQ(limits.largest_side, program.largest_side);
  EXPECT_EQ(limits.sizes, program.sizes);
  EXPECT_TRUE(limits.kind_of);
  EXPECT_EQ(shown(fake), std::nullopt) << "nothing shown before the icon is in";

  ASSERT_TRUE(fake.answer_icon("site", icon(1)));
  EXPECT_EQ(shown(fake), 1);
  // Comparing the whole log shows one fetch and one change of icon, in that order and with nothing
  // else between.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.fetch_icon site", "program_icon 1"}));
}

TEST_F(SiteIcons, TheSameChoiceAgainChangesNothing) {
  page_names(naming("https://chat.example/a.png"));
  ASSERT_TRUE(fake.answer_icon("site", icon(1)));
  fake.clear_log();
  page_names(naming("https://chat.example/a.png"));
  // Another report that still picks the same icon.
  page_names({{{"https://chat.example/b.png", "16x16", ""},
               {"https://chat.example/a.png", "", "image/svg+xml"}},
              ""});
  // The list differed but the choice was `a.png` both times, and it is the choice that is
  // compared: no fetch, and the same icon is not set again.
  EXPECT_TRUE(fake.log().empty());
  EXPECT_EQ(shown(fake), 1);
}

TEST_F(SiteIcons, AnIconShownLatelyComesBackWithoutAFetch) {
  page_names(naming("https://chat.example/read.png"));
  ASSERT_TRUE(fake.answer_icon("site", icon(1)));
  page_names(naming("data:image/png;base64,UNREAD"));
  // A `data:` address goes through a fetch like any other; the test supplies the answer, so its
  // contents are never read here.
  EXPECT_EQ(fetching(), "data:image/png;base64,UNREAD");
  ASSERT_TRUE(fake.answer_icon("site", icon(2)));
  EXPECT_EQ(shown(fake), 2);

  // The page names a third, then goes back to the first while that one
  // is still on its way: the fetch stops and the first shows at once.
  page_names(naming("https://chat.example/other.png"));
  EXPECT_EQ(fetching(), "https://chat.example/other.png");
  fake.clear_log();
  page_names(naming("https://chat.example/read.png"));
  // The stop comes before the change of icon; a fetch left running could otherwise answer later
  // and put the third icon over the first.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.stop_icon_fetch site", "program_icon 1"}));
  EXPECT_EQ(fetching(), "");
  EXPECT_EQ(shown(fake), 1);
}

TEST_F(SiteIcons, OnlyTheLatestFewAreRemembered) {
  // Runs one time more than there are places, so icon 0 is pushed out by the last one. The counter
  // has 8 bits to match `icon`, so the loop ends only while `kRememberedIcons` is below 255.
  for (std::uint8_t i = 0; i <= kRememberedIcons; ++i) {
    page_names(naming("https://chat.example/" + std::to_string(i) + ".png"));
    ASSERT_TRUE(fake.answer_icon("site", icon(i))) << int{i};
  }
  // The first has been forgotten; the second is still known.
  page_names(naming("https://chat.example/0.png"));
  EXPECT_EQ(fetching(), "https://chat.example/0.png");
  ASSERT_TRUE(fake.answer_icon("site", icon(0)));
  // Fetching icon 0 again has pushed out icon 1 in turn, so the test asks for 2, the oldest still
  // remembered.
  page_names(naming("https://chat.example/2.png"));
  EXPECT_EQ(fetching(), "");
  EXPECT_EQ(shown(fake), 2);
}

TEST_F(SiteIcons, AnIconThatCannotBeUsedGivesTheProgramsOwnAndIsTriedAgainLater) {
  page_names(naming("https://chat.example/a.png"));
  ASSERT_TRUE(fake.answer_icon("site", icon(1)));
  page_names(naming("https://chat.example/huge.png"));
  ASSERT_TRUE(fake.answer_icon("site", fail("the icon is larger than 1024 pixels a side")));
  // The failure also takes away the icon shown before it, which belonged to the earlier choice.
  EXPECT_EQ(shown(fake), std::nullopt);

  // The next page that names it has it fetched again.
  fake.clear_log();
  page_names(naming("https://chat.example/huge.png"));
  // Unlike a choice that succeeded, a failed one must not count as unchanged. The single entry
  // shows that the program's own icon, already in place, is not set a second time.
  EXPECT_EQ(fake.log(), std::vector<std::string>{"view.fetch_icon site"});
}

TEST_F(SiteIcons, APageWithoutIconsGivesTheProgramsOwn) {
  page_names(naming("https://chat.example/a.png"));
  ASSERT_TRUE(fake.answer_icon("site", icon(1)));
  // Left unanswered on purpose, so that the next report has a fetch to stop as well as an icon to
  // take down.
  page_names(naming("https://chat.example/b.png"));
  fake.clear_log();
  // No link and no root icon (a data: page), or only links never fetched.
  page_names({{}, ""});
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.stop_icon_fetch site", "program_icon 0"}));
  EXPECT_EQ(fetching(), "");
  EXPECT_EQ(shown(fake), std::nullopt);
  fake.clear_log();
  // Neither a `blob:` link nor an `about:blank` root icon is worth a fetch, and the program's own
  // icon is already shown, so nothing is done.
  page_names({{{"blob:https://chat.example/1", "", ""}}, "about:blank"});
  EXPECT_TRUE(fake.log().empty()) << "still none";
}

TEST_F(SiteIcons, AFetchTheViewCannotStartCountsAsFailed) {
  page_names(naming("https://chat.example/a.png"));
  ASSERT_TRUE(fake.answer_icon("site", icon(1)));
  // The fetch fails as it is started, so no answer will come; the icon must fall back at once
  // rather than wait for one.
  fake.fail_next("view.fetch_icon", "no such view");
  page_names(naming("https://chat.example/b.png"));
  EXPECT_EQ(shown(fake), std::nullopt);
  fake.clear_log();
  page_names(naming("https://chat.example/b.png"));
  EXPECT_EQ(fake.log(), std::vector<std::string>{"view.fetch_icon site"});
}

}  // namespace
}  // namespace pelt::site
