#include "frame/window_place.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/labels.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::frame {
namespace {

using base::PhysicalRect;

constexpr PhysicalRect kScreen{0, 0, 1920, 1080};
const WindowPlace kPlace{{100, 80}, {900, 600}, false, kScreen};

TEST(WindowPlaceFile, AGoodFileReadsBackAsWritten) {
  for (const auto& place :
       {kPlace, WindowPlace{{-1900, 5}, {1, 1}, true, {-1920, 0, 1920, 1200}}}) {
    auto read = parse_window_place(format_window_place(place));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, place);
  }
}

TEST(WindowPlaceFile, AnythingButTheExactRecordIsAnError) {
  const std::string monitor = R"("monitor": {"x": 0, "y": 0, "width": 1920, "height": 1080})";
  const std::string base = R"("x": 1, "y": 2, "width": 300, "height": 200, "maximised": false, )";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "不是窗口位置记录（应为 JSON 对象）"},
      {"[1, 2]", "不是窗口位置记录（应为 JSON 对象）"},
      {R"({"x": 1, )", "不是窗口位置记录（应为 JSON 对象）"},
      {"{" + base + monitor + R"(, "z": 1})", "未知的成员 z"},
      {R"({"y": 2, "width": 300, "height": 200, "maximised": false, )" + monitor + "}",
       "缺少成员 x"},
      {R"({"x": 1.5, "y": 2, "width": 300, "height": 200, "maximised": false, )" + monitor + "}",
       "成员 x 应为整数"},
      {R"({"x": "1", "y": 2, "width": 300, "height": 200, "maximised": false, )" + monitor + "}",
       "成员 x 应为整数"},
      {R"({"x": 1, "y": 2, "width": 0, "height": 200, "maximised": false, )" + monitor + "}",
       "成员 width 超出范围"},
      {R"({"x": 99999999999, "y": 2, "width": 3, "height": 200, "maximised": false, )" + monitor +
           "}",
       "成员 x 超出范围"},
      {R"({"x": 1, "y": 2, "width": 300, "height": 200, "maximised": 1, )" + monitor + "}",
       "成员 maximised 应为 true 或 false"},
      {"{" + base + R"("monitor": [0, 0, 1, 1]})", "成员 monitor 应为对象"},
      {"{" + base + R"("monitor": {"x": 0, "y": 0, "width": 1920}})", "monitor：缺少成员 height"},
      {"{" + base + R"("monitor": {"x": 0, "y": 0, "width": 1, "height": 1, "scale": 2}})",
       "monitor：未知的成员 scale"},
  };
  for (const auto& c : cases) {
    auto read = parse_window_place(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(WindowPlaceFile, ThePlaceComesBackOnlyOnItsOwnMonitorWithTheBarInReach) {
  const PhysicalRect left{0, 0, 1920, 1080};
  const PhysicalRect right{1920, 0, 2560, 1440};
  const std::vector<PhysicalRect> both{left, right};
  const struct {
    WindowPlace saved;
    std::vector<PhysicalRect> monitors;
    bool restored;
  } cases[] = {
      {kPlace, both, true},
      {WindowPlace{{2000, 100}, {900, 600}, false, right}, both, true},
      // The monitor is gone, or has another size now.
      {WindowPlace{{2000, 100}, {900, 600}, false, right}, {left}, false},
      {kPlace, {PhysicalRect{0, 0, 1280, 1024}}, false},
      // Off the monitor, above it, or with only a sliver of the bar on it.
      {WindowPlace{{5000, 80}, {900, 600}, false, kScreen}, both, false},
      {WindowPlace{{100, -300}, {900, 600}, false, kScreen}, both, false},
      {WindowPlace{{1900, 80}, {900, 600}, false, kScreen}, {left}, false},
      {WindowPlace{{-880, 80}, {900, 600}, false, kScreen}, {left}, false},
      // Hanging down past the monitor's bottom is fine: the bar is on it.
      {WindowPlace{{100, 900}, {900, 600}, false, kScreen}, both, true},
      {kPlace, {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(restored_place(c.saved, c.monitors).has_value(), c.restored)
        << c.saved.position.x << "," << c.saved.position.y;
  }
}

class Keeper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake.platform().windows.create({.label = "main", .size = {1040, 700}}));
    ASSERT_TRUE(fake.platform().windows.show("main"));
    fake.set_monitors({kScreen});
  }
  std::filesystem::path file() const { return folder.path() / kWindowPlaceFile; }
  std::string text() const {
    std::ifstream in{file()};
    return {std::istreambuf_iterator<char>{in}, {}};
  }
  void move_to(base::PhysicalPosition position, base::PhysicalSize size) {
    fake.window("main")->position = position;
    fake.window("main")->size = size;
  }

  testing::FakePlatform fake;
  testing::TempFolder folder;
  shell::FullScreen full_screen;
  shell::SaveFailures failures;
};

TEST_F(Keeper, ADragWritesOnceWhenItSettles) {
  WindowPlaceKeeper keeper{fake.platform(), full_screen, failures, folder.path(), "main"};
  EXPECT_FALSE(keeper.saved());
  for (int step = 0; step < 20; ++step) {
    move_to({100 + step, 80}, {900, 600});
    keeper.window_changed();
    fake.advance(std::chrono::milliseconds{100});
  }
  EXPECT_FALSE(std::filesystem::exists(file())) << "nothing while the window still moves";
  fake.advance(WindowPlaceKeeper::kSettle);
  EXPECT_EQ(text(), format_window_place({{119, 80}, {900, 600}, false, kScreen}));

  WindowPlaceKeeper next_run{fake.platform(), full_screen, failures, folder.path(), "main"};
  EXPECT_EQ(next_run.saved(), (WindowPlace{{119, 80}, {900, 600}, false, kScreen}));
}

TEST_F(Keeper, MaximisedKeepsThePlaceToGoBackTo) {
  WindowPlaceKeeper keeper{fake.platform(), full_screen, failures, folder.path(), "main"};
  move_to({100, 80}, {900, 600});
  keeper.window_changed();
  fake.advance(WindowPlaceKeeper::kSettle);
  move_to({0, 0}, {1920, 1080});
  fake.window("main")->maximised = true;
  keeper.window_changed();
  fake.advance(WindowPlaceKeeper::kSettle);
  EXPECT_EQ(keeper.saved(), (WindowPlace{{100, 80}, {900, 600}, true, kScreen}));
}

TEST_F(Keeper, HiddenMinimisedOrFullScreenTheWindowKeepsItsPlace) {
  WindowPlaceKeeper keeper{fake.platform(), full_screen, failures, folder.path(), "main"};
  move_to({100, 80}, {900, 600});
  keeper.window_changed();
  fake.advance(WindowPlaceKeeper::kSettle);
  const auto kept = text();
  for (int state = 0; state < 3; ++state) {
    fake.window("main")->visible = state != 0;
    fake.window("main")->minimised = state == 1;
    full_screen.site = state == 2;
    move_to({0, 0}, {1920, 1080});
    keeper.window_changed();
    fake.advance(WindowPlaceKeeper::kSettle);
    EXPECT_EQ(text(), kept) << state;
  }
}

TEST_F(Keeper, AtStartTheWindowGoesBackOnlyWhereItIsStillReachable) {
  { std::ofstream{file()} << format_window_place({{300, 200}, {800, 500}, true, kScreen}); }
  WindowPlaceKeeper keeper{fake.platform(), full_screen, failures, folder.path(), "main"};
  EXPECT_TRUE(keeper.put_back());
  EXPECT_EQ(fake.window("main")->position, (base::PhysicalPosition{300, 200}));
  EXPECT_EQ(fake.window("main")->size, (base::PhysicalSize{800, 500}));
  EXPECT_TRUE(fake.window("main")->maximised);

  fake.set_monitors({{0, 0, 1280, 1024}});
  fake.window("main")->position = {};
  EXPECT_FALSE(keeper.put_back());
  EXPECT_EQ(fake.window("main")->position, (base::PhysicalPosition{}));
}

TEST_F(Keeper, ABrokenFileIsLeftAsItIsUntilTheNextWrite) {
  { std::ofstream{file()} << "{\"x\": 1,"; }
  ::testing::internal::CaptureStderr();
  WindowPlaceKeeper keeper{fake.platform(), full_screen, failures, folder.path(), "main"};
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("忽略窗口位置记录"), std::string::npos);
  EXPECT_FALSE(keeper.saved());
  EXPECT_FALSE(keeper.put_back());
  EXPECT_EQ(text(), "{\"x\": 1,");
  move_to({100, 80}, {900, 600});
  keeper.window_changed();
  fake.advance(WindowPlaceKeeper::kSettle);
  EXPECT_EQ(text(), format_window_place(kPlace));
}

TEST_F(Keeper, AWriteThatFailsIsSaidOnScreenOnce) {
  // A folder that cannot be made: a file stands where its parent would be.
  std::ofstream{folder.path() / "file"} << "";
  WindowPlaceKeeper keeper{fake.platform(), full_screen, failures, folder.path() / "file" / "data",
                           "main"};
  ::testing::internal::CaptureStderr();
  for (int move = 0; move < 2; ++move) {
    move_to({100 + move, 80}, {900, 600});
    keeper.window_changed();
    fake.advance(WindowPlaceKeeper::kSettle);
  }
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("无法保存窗口位置记录"),
            std::string::npos);
  fake.run_posted();
  ASSERT_EQ(fake.message_boxes().size(), 1u);
  EXPECT_NE(fake.message_boxes()[0].second.find("无法保存窗口位置记录"), std::string::npos);
}

}  // namespace
}  // namespace pelt::frame
