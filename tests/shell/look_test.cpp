/*
 * Checks how a site's title, theme and icon are remembered in a file. read_look accepts a text
 * whole or not at all, and load_look turns every refusal into an empty Look. look_of is milder and
 * blanks just the member it cannot use. LookKeeper collects offered looks until write_pending is
 * called, and skips the write when the look is the one it already knows.
 */
#include "shell/look.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_home.hpp"

namespace pelt::shell {
namespace {

using testing::TempFolder;

constexpr std::string_view kSite = "https://chat.example.com/";

// Every member is filled, so a member lost on the way to the file and back shows up.
const Look kDark{"Inbox (3) – Chat", "dark", "data:image/svg+xml;base64,PHN2Zy8+"};

struct ReadCase {
  const char* name;
  // An owning string, because one case starts with a NUL byte and needs its length of 4 given
  // explicitly.
  std::string text;
  std::optional<Look> expected;
};

TEST(LookFile, ReadsOnlyAWholeLookOfTheSameSite) {
  // The characters after the comma alone reach the limit, so the prefix takes the icon past it.
  const std::string huge_icon = "data:image/svg+xml;base64," + std::string(kLookIconLimit, 'A');
  // One bad member refuses the whole text, and the site must match as a full address: another path
  // on the same host counts as another site. The last case is valid apart from its size, which an
  // unknown member "x" pushes over the file limit.
  const std::vector<ReadCase> cases = {
      {"written by the program", write_look(kSite, kDark), kDark},
      {"no theme, no icon", write_look(kSite, Look{"Chat", "", ""}), Look{"Chat", "", ""}},
      {"another site", write_look("https://other.example.com/", kDark), std::nullopt},
      {"another path of the same host", write_look("https://chat.example.com/b", kDark),
       std::nullopt},
      {"empty", "", std::nullopt},
      {"cut short", write_look(kSite, kDark).substr(0, 40), std::nullopt},
      {"not an object", R"(["https://chat.example.com/"])", std::nullopt},
      {"binary garbage", std::string("\x00\xff\xfe{", 4), std::nullopt},
      {"no site", R"({"title":"Chat","theme":"dark","icon":""})", std::nullopt},
      {"a member of the wrong type",
       R"({"site":"https://chat.example.com/","title":7,"theme":"dark","icon":""})", std::nullopt},
      {"an unknown theme",
       R"({"site":"https://chat.example.com/","title":"Chat","theme":"sepia","icon":""})",
       std::nullopt},
      {"an icon from an address",
       R"({"site":"https://chat.example.com/","title":"Chat","theme":"","icon":"https://a/i.png"})",
       std::nullopt},
      {"an icon over the limit",
       R"({"site":"https://chat.example.com/","title":"Chat","theme":"","icon":")" + huge_icon +
           R"("})",
       std::nullopt},
      {"a file over the limit",
       R"({"site":"https://chat.example.com/","title":"Chat","theme":"","icon":"","x":")" +
           std::string(kLookFileLimit, 'x') + R"("})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_look(c.text, kSite), c.expected) << c.name;
  }
}

TEST(LookFile, KeepsOnlySmallInlineIcons) {
  EXPECT_EQ(look_of("Chat", "dark", "data:image/svg+xml,<svg/>").icon, "data:image/svg+xml,<svg/>");
  EXPECT_EQ(look_of("Chat", "dark", "https://chat.example.com/favicon.ico").icon, "");
  EXPECT_EQ(
      look_of("Chat", "dark", "data:image/png;base64," + std::string(kLookIconLimit, 'A')).icon,
      "");
  // An unknown theme is blanked here, while the same fault in a file makes read_look refuse
  // everything.
  EXPECT_EQ(look_of("Chat", "blue", "").theme, "");
}

TEST(LookFile, LoadGivesTheDefaultsForAMissingOrUnreadableFile) {
  TempFolder folder;
  EXPECT_EQ(load_look(folder.path(), kSite), Look{}) << "missing";
  std::filesystem::create_directory(folder.path() / kLookFile);
  EXPECT_EQ(load_look(folder.path(), kSite), Look{}) << "a folder in its place";
  // The folder has to go first, or the stream on the next line could not open a file under that
  // name.
  std::filesystem::remove(folder.path() / kLookFile);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the load reads the file.
  std::ofstream{folder.path() / kLookFile} << "{\"site\": ";
  EXPECT_EQ(load_look(folder.path(), kSite), Look{}) << "corrupt";
  EXPECT_EQ(load_look({}, kSite), Look{}) << "no data folder";
}

TEST(LookKeeper, WritesOnlyWhatChangedAndReplacesACorruptFile) {
  TempFolder folder;
  std::ofstream{folder.path() / kLookFile} << "garbage";
  LookKeeper keeper{folder.path()};

  // True tells the caller to schedule a write; false means one is already waiting and will take
  // this look along. write_pending ends the wait, so the next offer answers true again.
  EXPECT_TRUE(keeper.offer(std::string{kSite}, kDark));
  EXPECT_FALSE(keeper.offer(std::string{kSite}, kDark)) << "a write is scheduled already";
  ASSERT_TRUE(keeper.write_pending());
  EXPECT_EQ(load_look(folder.path(), kSite), kDark);

  // The same look again leaves the file alone, even when it was changed meanwhile.
  std::ofstream{folder.path() / kLookFile} << "changed by hand";
  EXPECT_TRUE(keeper.offer(std::string{kSite}, kDark));
  // Succeeds without writing: the comparison is with the look the keeper last wrote, not with what
  // the file holds now.
  ASSERT_TRUE(keeper.write_pending());
  // The defaults show that the text written by hand is still there; a rewrite would have given
  // kDark.
  EXPECT_EQ(load_look(folder.path(), kSite), Look{});

  // Of several looks offered before the write, the newest is written.
  const Look light{"Chat", "light", ""};
  EXPECT_TRUE(keeper.offer(std::string{kSite}, Look{"Chat", "dark", ""}));
  // Replaces the waiting look, so the dark one offered just before never reaches the file.
  EXPECT_FALSE(keeper.offer(std::string{kSite}, light));
  ASSERT_TRUE(keeper.write_pending());
  EXPECT_EQ(load_look(folder.path(), kSite), light);
  EXPECT_EQ(load_look(folder.path(), "https://other.example.com/"), Look{});
}

TEST(LookKeeper, ALookReadAtStartIsNotWrittenAgain) {
  TempFolder folder;
  LookKeeper keeper{folder.path()};
  // Tells the keeper what the file is taken to hold, without touching the disk.
  keeper.known(std::string{kSite}, kDark);
  EXPECT_TRUE(keeper.offer(std::string{kSite}, kDark));
  ASSERT_TRUE(keeper.write_pending());
  // No file existed at the start, so even a single write would leave one behind.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / kLookFile));
}

}  // namespace
}  // namespace pelt::shell
