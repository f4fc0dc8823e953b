#include "frame/window_events.hpp"

#include <gtest/gtest.h>

#include "shell/labels.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::frame {
using namespace shell;
namespace {

using platform::CloseResponse;
using platform::WindowEvent;
using platform::WindowEventKind;
using testing::FakePlatform;

class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = fake.platform();
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(p.windows.create({.label = "overlay", .size = {1040, 700}}));
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
    ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  }
  CloseResponse send(const char* window, WindowEventKind kind) {
    auto p = fake.platform();
    return handle_window_event(p, dialogs, WindowEvent{window, kind});
  }
  FakePlatform fake;
  shell::FullScreen full_screen;
  Dialogs dialogs{full_screen};
};

TEST_F(WindowEvents, ResizeAndScaleChangeOfMainLayTheViewsOut) {
  fake.window(kMainWindow)->size = {800, 600};
  EXPECT_EQ(send("main", WindowEventKind::resized), CloseResponse::allow);
  EXPECT_EQ(fake.view(kSiteView)->bounds, (base::LogicalRect{0, 40, 800, 560}));

  fake.window(kMainWindow)->size = {1600, 1200};
  fake.window(kMainWindow)->scale = 2;
  send("main", WindowEventKind::scale_changed);
  EXPECT_EQ(fake.view(kShellView)->bounds, (base::LogicalRect{0, 0, 800, 40}));
}

TEST_F(WindowEvents, OtherWindowsAndEventsLeaveTheLayoutAlone) {
  fake.window(kMainWindow)->size = {800, 600};
  send("overlay", WindowEventKind::resized);
  send("main", WindowEventKind::moved);
  send("main", WindowEventKind::focused);
  EXPECT_EQ(fake.view(kSiteView)->bounds, (base::LogicalRect{}));
}

TEST_F(WindowEvents, ALayoutFailureIsIgnored) {
  fake.fail_next("window.inner_size", "gone");
  EXPECT_EQ(send("main", WindowEventKind::resized), CloseResponse::allow);
}

TEST_F(WindowEvents, CloseRequestsOfAnyWindowAreRefusedAndAskTheShellPage) {
  for (const char* window : {"main", "overlay"}) {
    EXPECT_EQ(send(window, WindowEventKind::close_requested), CloseResponse::prevent) << window;
  }
  EXPECT_EQ(fake.view(kShellView)->scripts_run,
            (std::vector<std::string>{"window.requestClose?.()", "window.requestClose?.()"}));
  EXPECT_TRUE(fake.view(kSiteView)->scripts_run.empty());
}

TEST_F(WindowEvents, WithoutTheShellPageTheCloseIsStillRefused) {
  ASSERT_TRUE(fake.platform().views.close("shell"));
  EXPECT_EQ(send("main", WindowEventKind::close_requested), CloseResponse::prevent);
  EXPECT_TRUE(fake.platform().windows.exists("main"));
}

}  // namespace
}  // namespace pelt::frame
