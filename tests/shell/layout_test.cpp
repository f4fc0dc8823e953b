/*
 * Checks how the window's client area is shared between the shell's bar and the site below it. A
 * fake platform holds the window and the views; each test sets them up, calls layout_views and
 * reads the bounds back from the fake. Views start with recognisable bounds, so a test can tell a
 * view that was left alone from one that was placed. Further tests cover failing calls, absent
 * views and a call from another thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "shell/labels.hpp"
#include "shell/shell_window.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::shell {
namespace {

using base::LogicalRect;
using testing::FakePlatform;

struct LayoutCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  // In physical pixels, while the expected bounds below are logical: 1560 × 1050 at scale 1.5 is
  // 1040 × 700.
  base::PhysicalSize size;
  double scale;
  bool with_site;
  LogicalRect shell;
  LogicalRect site;
  bool full_screen = false;
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Equal to no result in the table, so finding it afterwards means the layout did not touch the
// view.
constexpr LogicalRect kUntouched{1, 2, 3, 4};

// A failed ASSERT leaves only this helper, not the test that called it.
void add_views(FakePlatform& fake, bool with_site) {
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = kUntouched}));
  if (with_site) {
    ASSERT_TRUE(p.views.create({.label = "site", .window = "main", .bounds = kUntouched}));
  }
}

TEST_P(LayoutTest, DividesTheClientArea) {
  const LayoutCase& c = GetParam();
  FakePlatform fake;
  add_views(fake, c.with_site);
  fake.window(kMainWindow)->size = c.size;
  fake.window(kMainWindow)->scale = c.scale;
  auto p = fake.platform();

  ASSERT_TRUE(layout_views(p, kMainWindow, FullScreen{.site = c.full_screen}));
  EXPECT_EQ(fake.view(kShellView)->bounds, c.shell);
  // Without a site there is no such view to look up, and the case's `site` is left empty.
  if (c.with_site) {
    EXPECT_EQ(fake.view(kSiteView)->bounds, c.site);
  }
}

// The bar is 40 logical pixels high and the site gets the rest: 700 − 40 = 660. The limits are
// tested on both sides: a height of 40 leaves the site nothing and changes nothing, 41 leaves it
// one pixel. A width of 1 at scale 1.5 is about 0.67, less than one logical pixel.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LayoutTest,
    ::testing::Values(
        LayoutCase{"NoSiteFillsTheWindow", {1040, 700}, 1, false, {0, 0, 1040, 700}, {}},
        LayoutCase{"SiteBelowTheBar", {1040, 700}, 1, true, {0, 0, 1040, 40}, {0, 40, 1040, 660}},
        LayoutCase{"MinimumSize", {410, 430}, 1, true, {0, 0, 410, 40}, {0, 40, 410, 390}},
        LayoutCase{
            "ScaleOneAndAHalf", {1560, 1050}, 1.5, true, {0, 0, 1040, 40}, {0, 40, 1040, 660}},
        LayoutCase{"ScaleTwo", {2080, 1400}, 2, false, {0, 0, 1040, 700}, {}},
        // Too small or minimised (0 × 0): bounds stay as they were.
        LayoutCase{"Minimised", {0, 0}, 1, true, kUntouched, kUntouched},
        LayoutCase{"BarHeightOnly", {800, 40}, 1, true, kUntouched, kUntouched},
        LayoutCase{"NarrowerThanOnePixel", {1, 600}, 1.5, true, kUntouched, kUntouched},
        LayoutCase{"JustTallerThanTheBar", {800, 41}, 1, true, {0, 0, 800, 40}, {0, 40, 800, 1}},
        // The site full screen takes it all; the bar goes above the top edge.
        LayoutCase{
            "FullScreenSite", {1040, 700}, 1, true, {0, -40, 1040, 40}, {0, 0, 1040, 700}, true},
        LayoutCase{"FullScreenWithoutASite", {1040, 700}, 1, false, {0, 0, 1040, 700}, {}, true}),
    [](const auto& info) { return info.param.name; });

TEST(Layout, ReportsTheFirstFailureAndStops) {
  FakePlatform fake;
  add_views(fake, true);
  auto p = fake.platform();

  fake.fail_next("window.scale_factor", "scale unknown");
  EXPECT_EQ(layout_views(p, kMainWindow, {}).error(), "scale unknown");
  // The scale is needed before any bounds can be worked out, so this failure moves nothing.
  EXPECT_EQ(fake.view(kShellView)->bounds, kUntouched);

  fake.fail_next("view.set_bounds", "view gone");
  EXPECT_EQ(layout_views(p, kMainWindow, {}).error(), "view gone");
  EXPECT_EQ(fake.view(kSiteView)->bounds, kUntouched) << "the site step is skipped after a failure";
}

TEST(Layout, MissingViewsAreSkipped) {
  FakePlatform fake;
  auto p = fake.platform();
  ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
  // A window without views is no error, but a window that does not exist is.
  EXPECT_TRUE(layout_views(p, kMainWindow, {}));
  EXPECT_FALSE(layout_views(p, "nowhere", {}));
}

TEST(Layout, FromAWorkerItIsOneTripToTheUiThread) {
  FakePlatform fake;
  add_views(fake, /*with_site=*/true);
  auto p = fake.platform();
  fake.start_ui_thread();
  std::thread{[&] { ASSERT_TRUE(layout_views(p, kMainWindow, {})); }}.join();
  // Reading the size and scale and placing both views share a single trip; a trip for each call
  // would raise this count.
  EXPECT_EQ(fake.ui_trips(), 1u);
  EXPECT_EQ(fake.view(kSiteView)->bounds, (LogicalRect{0, 40, 1040, 660}));
}

}  // namespace
}  // namespace pelt::shell
