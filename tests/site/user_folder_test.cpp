#include "site/user_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(UserFolder, TheFirstOpeningMakesTheFolderAndBothExamplesAndOpensIt) {
  testing::TempFolder temp;
  const auto folder = temp.path() / "config" / "app.ferrow.desktop";
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  ASSERT_TRUE(open_user_folder(p, folder));
  EXPECT_EQ(contents(folder / "user.css"), kUserStyleExample);
  EXPECT_EQ(contents(folder / "user.js"), kUserScriptExample);
  EXPECT_EQ(fake.opened_addresses(), std::vector<std::string>{folder_address(folder)});
  // The examples change nothing on a page: comments only.
  const auto files = read_user_files(folder);
  EXPECT_TRUE(files.problems.empty());
  EXPECT_TRUE(kUserStyleExample.starts_with("/*") && kUserStyleExample.ends_with("*/\n"));
  std::istringstream lines{std::string{kUserScriptExample}};
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("//")) << line;
}

TEST(UserFolder, TheUsersOwnFilesAndWhateverStandsInTheirPlaceAreLeftAlone) {
  testing::TempFolder temp;
  const auto folder = temp.path();
  { std::ofstream{folder / "user.css"} << "body { color: red }"; }
  std::filesystem::create_directory(folder / "user.js");
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  ASSERT_TRUE(open_user_folder(p, folder));
  EXPECT_EQ(contents(folder / "user.css"), "body { color: red }");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "user.js"));

  // Only the missing one is made.
  std::filesystem::remove(folder / "user.js");
  ASSERT_TRUE(create_user_files(folder));
  EXPECT_EQ(contents(folder / "user.css"), "body { color: red }");
  EXPECT_EQ(contents(folder / "user.js"), kUserScriptExample);
}

TEST(UserFolder, AFolderThatCannotBeMadeOrOpenedSaysWhy) {
  testing::TempFolder temp;
  { std::ofstream{temp.path() / "file"} << "x"; }
  testing::FakePlatform fake;
  platform::Platform p = fake.platform();
  const auto refused = open_user_folder(p, temp.path() / "file" / "sub");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("无法创建自定义样式文件：")) << refused.error();
  EXPECT_TRUE(fake.opened_addresses().empty());

  fake.next_open_result = fail("no file manager");
  const auto unopened = open_user_folder(p, temp.path());
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error(), "无法打开文件夹 " + temp.path().string() + "：no file manager");
}

TEST(UserFolder, TheAddressEncodesWhatIsNotPlainInAPath) {
  EXPECT_EQ(folder_address("/home/ann/.config/app.ferrow.desktop"),
            "file:///home/ann/.config/app.ferrow.desktop");
  EXPECT_EQ(folder_address("/home/a b/配置/#?%"),
            "file:///home/a%20b/%E9%85%8D%E7%BD%AE/%23%3F%25");
}

TEST(UserFolder, EachProblemIsShownInTheFormOnce) {
  testing::TempFolder temp;
  UserContentState state;
  state.folder = temp.path();
  EXPECT_TRUE(user_file_problems_for_form(state).empty());
  std::filesystem::create_directory(temp.path() / "user.css");
  { std::ofstream{temp.path() / "user.js"} << std::string(kUserFileLimit + 1, ' '); }
  const auto first = user_file_problems_for_form(state);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_TRUE(first[0].starts_with("无法读取 " + (temp.path() / "user.css").string())) << first[0];
  EXPECT_EQ(first[1], (temp.path() / "user.js").string() + " 超过 1 MiB，未使用");
  EXPECT_TRUE(user_file_problems_for_form(state).empty());
  // A new problem is new to the form; the one it showed stays said.
  std::filesystem::remove(temp.path() / "user.js");
  std::filesystem::create_directory(temp.path() / "user.js");
  const auto later = user_file_problems_for_form(state);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_TRUE(later[0].starts_with("无法读取 " + (temp.path() / "user.js").string())) << later[0];
  // The form's once is its own: standard error says each once too.
  EXPECT_TRUE(state.reported.empty());
}

}  // namespace
}  // namespace pelt::site
