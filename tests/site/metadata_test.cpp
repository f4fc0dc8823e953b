#include "site/metadata.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "shell/labels.hpp"
#include "site/scripts.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::site {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;

constexpr const char* kAnswer =
    R"({"title":"Site","theme":"dark","icon":"","fallback":"https://example.com/favicon.svg"})";

class Metadata : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .title = "Pelt · 青舟"}));
    ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  }
  // Runs the command on a worker, as the task pool would, while the test
  // plays the engine.
  std::future<std::string> ask(std::chrono::milliseconds limit = 2000ms) {
    return std::async(std::launch::async, [this, limit] { return site_metadata(p, limit); });
  }
  void wait_until_probed() {
    for (int i = 0; i < 200 && fake.pending_scripts(shell::kSiteView) == 0; ++i) {
      std::this_thread::sleep_for(5ms);
    }
  }

  FakePlatform fake;
  platform::Platform p = fake.platform();
};

TEST_F(Metadata, WithoutASiteViewTheAnswerIsNull) {
  ASSERT_TRUE(p.views.close("site"));
  EXPECT_EQ(site_metadata(p), "null");
}

TEST_F(Metadata, PassesTheProbesAnswerThrough) {
  auto answer = ask();
  wait_until_probed();
  EXPECT_EQ(fake.view(shell::kSiteView)->scripts_run.back(),
            probe_script());  // the worker now waits
  ASSERT_TRUE(fake.answer_script("site", std::string{kAnswer}));
  EXPECT_EQ(answer.get(), kAnswer);
}

TEST_F(Metadata, NoAnswerInTimeFailuresAndNonJsonAllGiveNull) {
  auto late = ask(50ms);
  wait_until_probed();
  EXPECT_EQ(late.get(), "null");
  // The late answer goes nowhere.
  EXPECT_TRUE(fake.answer_script("site", std::string{kAnswer}));

  for (Result<std::string> engine :
       {Result<std::string>{"not json"}, Result<std::string>{fail("TypeError")},
        Result<std::string>{"null"}}) {
    auto answer = ask();
    wait_until_probed();
    ASSERT_TRUE(fake.answer_script("site", engine));
    EXPECT_EQ(answer.get(), "null");
  }

  fake.fail_next("view.eval", "cannot run");
  EXPECT_EQ(site_metadata(p), "null");
}

TEST_F(Metadata, ProbeSiteGivesTheMainWindowThePagesTitle) {
  probe_site(p, "site");
  ASSERT_TRUE(fake.answer_script("site", std::string{kAnswer}));
  EXPECT_EQ(fake.window("main")->title, "Site");

  // Answers without a usable title change nothing.
  for (const char* engine : {R"({"title":""})", R"({"title":5})", "{}", "[1]", "oops"}) {
    probe_site(p, "site");
    ASSERT_TRUE(fake.answer_script("site", std::string{engine}));
    EXPECT_EQ(fake.window("main")->title, "Site") << engine;
  }
}

TEST_F(Metadata, ALateProbeAfterTheSiteViewClosedLeavesTheTitle) {
  probe_site(p, "site");
  ASSERT_TRUE(fake.answer_script("site", std::string{kAnswer}));
  probe_site(p, "site");
  // Keep the pending answer, close the view, then let it arrive.
  auto pending = std::move(fake.view(shell::kSiteView)->pending_results.front());
  ASSERT_TRUE(p.views.close("site"));
  ASSERT_TRUE(p.windows.set_title("main", "Pelt · 青舟"));
  pending(std::string{R"({"title":"Stale"})"});
  EXPECT_EQ(fake.window("main")->title, "Pelt · 青舟");
}

}  // namespace
}  // namespace pelt::site
