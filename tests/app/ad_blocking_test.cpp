#include "app/ad_blocking.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

namespace fs = std::filesystem;

struct Blocking {
  testing::TempFolder folder;
  fs::path list = folder.path() / "list.txt";
  fs::path store = folder.path() / "store";
  testing::FakePlatform fake;
  // The work meant for the task pool, run when the test says.
  std::vector<std::function<void()>> spawned;

  std::shared_ptr<AdBlocking> make() {
    return std::make_shared<AdBlocking>(
        fake.platform(), [this](std::function<void()> task) { spawned.push_back(std::move(task)); },
        store, std::vector<fs::path>{list});
  }
  void write_list(const std::string& text) { std::ofstream{list, std::ios::binary} << text; }
  // Runs the workers' and the UI thread's work until neither has any.
  void settle() {
    for (int round = 0; round < 20; ++round) {
      fake.run_posted();
      if (spawned.empty())
        return;
      auto tasks = std::move(spawned);
      spawned.clear();
      for (auto& task : tasks) task();
    }
  }
  nlohmann::json status(AdBlocking& blocking) {
    return nlohmann::json::parse(blocking.status_json());
  }
};

TEST(AdBlocking, CompilesOnceOffTheUiThreadAndUsesTheStoreWhileTheListIsUnchanged) {
  Blocking t;
  t.write_list("||ads.example^\n##.banner\n/^regex$/\n");
  auto blocking = t.make();
  blocking->want(true);
  t.fake.run_posted();
  // Nothing is compiled on the UI thread: the work waits for a worker.
  EXPECT_TRUE(t.fake.filter_store().empty());
  EXPECT_EQ(t.spawned.size(), 1U);
  t.settle();
  const auto stored = t.fake.filter_store();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored.begin()->first, t.store.string() + "/pelt-blocking-0");
  EXPECT_EQ(nlohmann::json::parse(stored.begin()->second).size(), 2U);
  EXPECT_EQ(t.fake.content_filters(), std::vector<std::string>{"pelt-blocking-0"});
  const auto said = t.status(*blocking);
  EXPECT_EQ(said["available"], true);
  EXPECT_EQ(said["note"], "已载入 2 条过滤规则，另有 1 条无法使用而跳过。");
  EXPECT_TRUE(fs::exists(t.store / site::kCompiledFile));

  blocking->want(false);
  t.settle();
  EXPECT_TRUE(t.fake.content_filters().empty());

  // A later start finds the record: the filters go in force at once, from
  // the store, with nothing compiled.
  auto later = t.make();
  later->start(true);
  t.fake.run_posted();
  EXPECT_TRUE(t.spawned.empty());
  EXPECT_EQ(t.fake.content_filters(), std::vector<std::string>{"pelt-blocking-0"});

  // A changed list is compiled again.
  t.write_list("||ads.example^\n||more.example^\n##.banner\n");
  auto changed = t.make();
  changed->start(true);
  EXPECT_TRUE(t.spawned.empty());
  changed->want(true);
  t.settle();
  EXPECT_EQ(nlohmann::json::parse(t.fake.filter_store().begin()->second).size(), 3U);
  EXPECT_EQ(t.status(*changed)["note"], "已载入 3 条过滤规则，另有 0 条无法使用而跳过。");
}

TEST(AdBlocking, AMissingListIsSaidAndBlocksNothing) {
  Blocking t;
  auto blocking = t.make();
  EXPECT_EQ(t.status(*blocking)["available"], false);
  blocking->want(true);
  t.settle();
  EXPECT_TRUE(t.fake.filter_store().empty());
  EXPECT_TRUE(t.fake.content_filters().empty());
  const auto said = t.status(*blocking);
  EXPECT_EQ(said["available"], false);
  EXPECT_EQ(said["note"], "未找到广告过滤列表（安装 webext-ublock-origin-chromium 后可用）");
  // Installed later, the next time the switch is turned on it works.
  t.write_list("||ads.example^\n");
  blocking->want(true);
  t.settle();
  EXPECT_EQ(t.fake.content_filters(), std::vector<std::string>{"pelt-blocking-0"});
}

TEST(AdBlocking, AStoreThatLostItsFiltersIsCompiledAgain) {
  Blocking t;
  t.write_list("||ads.example^\n");
  fs::create_directories(t.store);
  auto stamp = site::lists_stamp({t.list});
  ASSERT_TRUE(stamp.has_value());
  // The record says a part is kept, but the engine's store holds none.
  std::ofstream{t.store / site::kCompiledFile} << site::compiled_text({*stamp, 1, 1, 0});
  auto blocking = t.make();
  blocking->start(true);
  t.settle();
  EXPECT_EQ(t.fake.filter_store().size(), 1U);
  EXPECT_EQ(t.fake.content_filters(), std::vector<std::string>{"pelt-blocking-0"});
}

}  // namespace
}  // namespace pelt::app
