#include "shell/save_failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "base/os_error.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::shell {
namespace {

TEST(SaveFailure, CommonReasonsAreSaidInPlainWordsWithTheSystemsTextKept) {
  struct Case {
    std::string error;
    std::string said;
  };
  const std::string full = base::os_error_text(ENOSPC);
  const Case cases[] = {
      {full, "磁盘空间已满（" + full + "）"},
      {base::os_error_text(EDQUOT), "已用完磁盘配额（" + base::os_error_text(EDQUOT) + "）"},
      {base::os_error_text(EROFS), "文件夹是只读的（" + base::os_error_text(EROFS) + "）"},
      {base::os_error_text(EACCES),
       "没有写入这个文件夹的权限（" + base::os_error_text(EACCES) + "）"},
      {base::os_error_text(EPERM),
       "没有写入这个文件夹的权限（" + base::os_error_text(EPERM) + "）"},
      // The writer's own prefix before the system's text.
      {"failed to persist temporary file: " + full,
       "磁盘空间已满（failed to persist temporary file: " + full + "）"},
      // Anything else as it came.
      {base::os_error_text(EISDIR), base::os_error_text(EISDIR)},
      {"没有保存缩放的数据文件夹", "没有保存缩放的数据文件夹"},
      {"No space (os error x)", "No space (os error x)"},
      {"No space (os error 28) at path \"/x\"", "No space (os error 28) at path \"/x\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(save_problem(c.error), c.said) << c.error;
  EXPECT_EQ(save_failure_text("缩放记录", "/data/zoom.json", full),
            "无法保存缩放记录 /data/zoom.json：磁盘空间已满（" + full + "）");
}

TEST(SaveFailure, OnlyTheRunsFirstFailureComesOnScreen) {
  testing::FakePlatform fake;
  auto p = fake.platform();
  SaveFailures failures;
  show_save_failure_once(p.dialogs, failures, "无法保存缩放记录 /data/zoom.json：磁盘空间已满");
  show_save_failure_once(p.dialogs, failures,
                         "无法保存网站权限文件 /data/permissions.json：磁盘空间已满");
  const auto boxes = fake.message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "青舟");
  EXPECT_TRUE(boxes[0].second.starts_with("无法保存缩放记录 /data/zoom.json：磁盘空间已满\n\n"))
      << boxes[0].second;
  EXPECT_EQ(fake.log(), std::vector<std::string>{"post_message_box 青舟"}) << "never waits";

  // Another run's record has shown nothing yet.
  SaveFailures next_run;
  show_save_failure_once(p.dialogs, next_run, "again");
  EXPECT_EQ(fake.message_boxes().size(), 2u);
}

TEST(SaveFailure, WorkersFailingAtOnceStillShowOneBox) {
  testing::FakePlatform fake;
  auto p = fake.platform();
  SaveFailures failures;
  std::vector<std::jthread> workers;
  for (int i = 0; i < 8; ++i)
    workers.emplace_back([&] { show_save_failure_once(p.dialogs, failures, "无法保存"); });
  workers.clear();
  EXPECT_EQ(fake.message_boxes().size(), 1u);
}

}  // namespace
}  // namespace pelt::shell
