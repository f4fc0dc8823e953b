/*
 * Checks the desktop entry that starts the program at login, from one quoted argument up to the
 * file on disk. exec_argument quotes a single word, autostart_entry builds the whole text, and
 * enable_autostart and disable_autostart write and remove it in a folder they are given. The last
 * test covers how that folder is found from the environment.
 */
#include "app/autostart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_home.hpp"

namespace pelt::app {
namespace {

namespace fs = std::filesystem;

TEST(Autostart, ExecArgumentsAreQuotedWhereALauncherWouldReadThemOtherwise) {
  // Two layers of escaping meet here. A backslash in /a\b/pelt becomes two inside the quotes, then
  // four when the file's own escaping doubles them; a double quote gets one backslash, which ends
  // up as two. An empty argument needs its quotes, or it would vanish from the command line.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/usr/bin/pelt", "/usr/bin/pelt"},
      {"/opt/青舟/pelt", "/opt/青舟/pelt"},
      {"--background", "--background"},
      {"/a=b/pelt", "/a=b/pelt"},
      {"", R"("")"},
      {"/my apps/pelt", R"("/my apps/pelt")"},
      {"/a'b/pelt", R"("/a'b/pelt")"},
      {"/a~b|c&d;e<f>g*h?i#j(k)/pelt", R"("/a~b|c&d;e<f>g*h?i#j(k)/pelt")"},
      // Inside the quotes '"', '`', '$' and '\' take a backslash; then the
      // file's own escaping doubles every backslash.
      {R"(/a"b/pelt)", R"("/a\\"b/pelt")"},
      {"/a$HOME/pelt", R"("/a\\$HOME/pelt")"},
      {"/a`id`/pelt", R"("/a\\`id\\`/pelt")"},
      {R"(/a\b/pelt)", R"("/a\\\\b/pelt")"},
      // A field code would be expanded: '%' is doubled, quoted or not.
      {"/100%/pelt", "/100%%/pelt"},
      {"/100% x/pelt", R"("/100%% x/pelt")"},
  };
  for (const auto& [argument, written] : cases) {
    const auto exec = exec_argument(argument);
    ASSERT_TRUE(exec) << argument;
    EXPECT_EQ(*exec, written) << argument;
  }
}

TEST(Autostart, TextNoEntryCanCarryIsRefused) {
  // The lengths are given by hand because "/a\0b" would otherwise be measured only up to its zero
  // byte, as 2 instead of 4. The byte ff occurs nowhere in UTF-8, and c3 begins a two-byte
  // character whose second byte is absent.
  const std::string_view cases[] = {
      std::string_view{"/a\nb", 4},      std::string_view{"/a\tb", 4},
      std::string_view{"/a\x7f", 3},     std::string_view{"/a\0b", 4},
      std::string_view{"/\xff/pelt", 7}, std::string_view{"/\xc3", 2},  // cut off
  };
  for (const auto argument : cases) {
    EXPECT_FALSE(exec_argument(argument)) << ::testing::PrintToString(std::string{argument});
  }
}

TEST(Autostart, TheEntryStartsThisProgramInTheBackground) {
  // The same path appears in two forms: TryExec is a plain string and writes the space as \s,
  // while Exec is a command line and puts the path in quotes.
  const auto entry = autostart_entry("/opt/my apps/pelt");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pelt\n"
            "Name[zh_CN]=青舟\n"
            "Comment=Start Pelt in the tray at login\n"
            "Comment[zh_CN]=登录时在托盘中启动青舟\n"
            "Icon=app.ferrow.desktop\n"
            "TryExec=/opt/my\\sapps/pelt\n"
            "Exec=\"/opt/my apps/pelt\" --background\n"
            "Terminal=false\n"
            "StartupNotify=false\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(Autostart, PathsASessionCouldNotStartAreRefused) {
  EXPECT_FALSE(autostart_entry("pelt"));
  EXPECT_FALSE(autostart_entry("bin/pelt"));
  // GLib looks for "/100%%/pelt" and skips the entry.
  EXPECT_FALSE(autostart_entry("/100%/pelt"));
  EXPECT_FALSE(autostart_entry("/a\nb/pelt"));
}

class AutostartFolder : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  const fs::path root_ = temp.path();
};

TEST_F(AutostartFolder, OnWritesTheEntryCreatingTheFolderOffRemovesIt) {
  const fs::path folder = root_ / "config" / "autostart";
  const auto file = enable_autostart(folder, "/usr/bin/pelt");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, folder / "app.ferrow.desktop.desktop");
  std::stringstream text;
  text << std::ifstream{*file}.rdbuf();
  EXPECT_EQ(text.str(), *autostart_entry("/usr/bin/pelt"));
  // Again: replaced, with no temporary file left beside it.
  ASSERT_TRUE(enable_autostart(folder, "/opt/pelt/pelt"));
  EXPECT_EQ(std::distance(fs::directory_iterator{folder}, fs::directory_iterator{}), 1);

  EXPECT_EQ(disable_autostart(folder), AutostartRemoval::removed);
  EXPECT_FALSE(fs::exists(*file));
  // Having nothing to remove is an outcome of its own, not an error, even when the folder does not
  // exist.
  EXPECT_EQ(disable_autostart(folder), AutostartRemoval::absent);
  EXPECT_EQ(disable_autostart(root_ / "nowhere"), AutostartRemoval::absent);
}

TEST_F(AutostartFolder, FailuresCarryTheSystemsText) {
  // A file where the folder should be.
  std::ofstream{root_ / "autostart"} << "not a folder";
  const auto on = enable_autostart(root_ / "autostart", "/usr/bin/pelt");
  ASSERT_FALSE(on);
  EXPECT_NE(on.error().find("os error"), std::string::npos) << on.error();
  // A folder in the entry's place cannot be removed as a file.
  fs::create_directories(root_ / "other" / "app.ferrow.desktop.desktop");
  // The folder is empty, so std::filesystem::remove would delete it and report success; the
  // removal has to use a call that refuses folders.
  const auto off = disable_autostart(root_ / "other");
  ASSERT_FALSE(off);
  EXPECT_NE(off.error().find("os error"), std::string::npos) << off.error();
}

TEST(Autostart, TheFolderFollowsXdgConfigHome) {
  using testing::ScopedVariable;
  {
    // The inner braces end this setting before the same variable is set again below.
    ScopedVariable config_home{"XDG_CONFIG_HOME", "/somewhere/config"};
    EXPECT_EQ(autostart_folder(), fs::path{"/somewhere/config/autostart"});
  }
  // A relative value is ignored, as the XDG rules say.
  ScopedVariable config_home{"XDG_CONFIG_HOME", "relative"};
  ScopedVariable home{"HOME", "/home/someone"};
  EXPECT_EQ(autostart_folder(), fs::path{"/home/someone/.config/autostart"});
}

}  // namespace
}  // namespace pelt::app
