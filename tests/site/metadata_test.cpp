#include "site/metadata.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "shell/labels.hpp"
#include "tests/fake/fake_platform.hpp"

namespace pelt::site {
namespace {

using testing::FakePlatform;

constexpr const char* kAnswer =
    R"({"title":"Site","theme":"dark","icon":"","fallback":"https://example.com/favicon.svg"})";

class Metadata : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .title = "Pelt · 青舟"}));
    ASSERT_TRUE(p.views.create({.label = "site", .window = "main"}));
  }
  // Runs the command on a worker, as the task pool would.
  std::string ask() {
    return std::async(std::launch::async, [this] { return site_metadata(p, slot); }).get();
  }
  void take(std::string_view json) { take_snapshot(p, slot, badge, json); }

  FakePlatform fake;
  platform::Platform p = fake.platform();
  desktop::UnreadBadge badge{[this] { return fake.now(); }};
  SnapshotSlot slot;
};

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string snapshot(const std::string& title, const std::string& theme = "",
                     const std::string& icon = "", const std::string& fallback = "") {
  return R"({"title":")" + title + R"(","theme":")" + theme + R"(","icon":")" + icon +
         R"(","fallback":")" + fallback + R"("})";
}

TEST_F(Metadata, WithoutASiteViewTheAnswerIsNull) {
  take(kAnswer);
  ASSERT_TRUE(p.views.close("site"));
  EXPECT_EQ(site_metadata(p, slot), "null");
}

TEST_F(Metadata, AnswersTheLastSnapshotWithoutAskingThePage) {
  EXPECT_EQ(ask(), "null") << "nothing posted yet";
  take(kAnswer);
  EXPECT_EQ(ask(), kAnswer);
  take(snapshot("Next", "light"));
  EXPECT_EQ(ask(), snapshot("Next", "light"));
  EXPECT_TRUE(fake.view(shell::kSiteView)->scripts_run.empty());
  forget_snapshot(slot);
  EXPECT_EQ(ask(), "null");
}

TEST_F(Metadata, TheSnapshotComesBackInTheProbesMemberOrder) {
  take(R"({"fallback":"f","icon":"i","theme":"","title":"T"})");
  EXPECT_EQ(ask(), snapshot("T", "", "i", "f"));
}

TEST_F(Metadata, OnlyTheProbesBoundedRecordIsKept) {
  take(kAnswer);
  const std::string cjk = "标";   // one UTF-16 unit, three bytes
  const std::string emoji = "😀";  // two UTF-16 units, four bytes
  for (const std::string& post : {
           std::string{"not json"},
           std::string{"null"},
           std::string{R"(["Site","dark","",""])"},
           std::string{R"({"title":"T","theme":"","icon":""})"},
           std::string{R"({"title":"T","theme":"","icon":"","fallback":"","extra":1})"},
           std::string{R"({"title":5,"theme":"","icon":"","fallback":""})"},
           std::string{R"({"title":"T","theme":null,"icon":"","fallback":""})"},
           snapshot("T", "Dark"),
           snapshot("T", "auto"),
           snapshot(repeat("a", 513)),
           snapshot(repeat(emoji, 257)),
           snapshot("T", "", repeat("i", 8193)),
           snapshot("T", "", "", repeat("f", 8193)),
           snapshot("\xff\xfe"),
       }) {
    take(post);
    EXPECT_EQ(ask(), kAnswer) << post.substr(0, 80);
  }
  // The cuts themselves pass.
  for (const std::string& post :
       {snapshot(repeat("a", 512)), snapshot(repeat(cjk, 512)), snapshot(repeat(emoji, 256)),
        snapshot("T", "", repeat("i", 8192))}) {
    take(post);
    EXPECT_EQ(ask(), post) << post.substr(0, 40);
  }
}

TEST_F(Metadata, ASnapshotGivesTheMainWindowThePagesTitle) {
  take(kAnswer);
  EXPECT_EQ(fake.window("main")->title, "Site");
  // An empty title, or a post that is refused, leaves it.
  for (const std::string& post : {snapshot(""), snapshot("T", "blue"), std::string{"{}"}}) {
    take(post);
    EXPECT_EQ(fake.window("main")->title, "Site") << post;
  }
}

TEST_F(Metadata, APostAfterTheSiteViewClosedLeavesTheTitle) {
  take(kAnswer);
  ASSERT_TRUE(p.views.close("site"));
  ASSERT_TRUE(p.windows.set_title("main", "Pelt · 青舟"));
  take(snapshot("Stale"));
  EXPECT_EQ(fake.window("main")->title, "Pelt · 青舟");
}

TEST_F(Metadata, TheShellPageIsToldOnlyOfAChange) {
  ASSERT_TRUE(p.views.create({.label = "shell", .window = "main"}));
  const auto calls = [&] { return fake.view(shell::kShellView)->scripts_run; };
  using Calls = std::vector<std::string>;
  const std::string told = "window.siteMetadataChanged?.()";

  take(kAnswer);
  EXPECT_EQ(calls(), Calls{told});
  take(kAnswer);
  take("not json");
  EXPECT_EQ(calls(), Calls{told}) << "the same snapshot again, or a refused post, is no change";
  take(snapshot("Next"));
  EXPECT_EQ(calls(), (Calls{told, told}));

  ASSERT_TRUE(p.views.close("site"));
  take(snapshot("Stale"));
  EXPECT_EQ(calls(), (Calls{told, told})) << "nothing after the site view has gone";
}

TEST_F(Metadata, TheTitlesUnreadCountReachesTheBadge) {
  take(snapshot("(3) Inbox"));
  EXPECT_EQ(fake.launcher_counts(), std::vector<std::int64_t>{3});
  // A refused post or one after the site view has gone changes nothing.
  take(snapshot("(5) Inbox", "blue"));
  ASSERT_TRUE(p.views.close("site"));
  take(snapshot("(7) Inbox"));
  EXPECT_EQ(fake.launcher_counts(), std::vector<std::int64_t>{3});
}

TEST_F(Metadata, CheckSnapshotNamesWhatIsWrong) {
  EXPECT_EQ(check_snapshot("[]").error(), "not a snapshot");
  EXPECT_EQ(check_snapshot(snapshot("T", "grey")).error(), "`theme` is not a theme");
  EXPECT_EQ(check_snapshot(snapshot(repeat("a", 513))).error(), "`title` is too long");
}

}  // namespace
}  // namespace pelt::site
