/*
 * Exercises loading, storing and reporting the settings against a real folder, since the results
 * depend on what the system does with files. Each test gets an empty home, puts a folder or file
 * into some state, calls the functions under test and compares exact bytes, exact error texts and
 * the names left in the folder. Listing the names is what shows that a store cleans up its
 * temporary file. Tests about permissions run their call through a helper that gives up root, and
 * tests about name collisions pass in a scripted generator in place of a random one.
 */
#include "settings/settings_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "scripted_random.hpp"
#include "settings/config_writer.hpp"
#include "settings/configuration.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::settings {
namespace {

namespace fs = std::filesystem;
using pelt::testing::TempHome;
using testing::ScriptedRandom;

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened comes back as an
// empty string, not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the whole content. The parent folder must exist already: a stream does not create it,
// and a failure to open goes unreported here.
void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Looks at one level only and includes dot files, so a leftover ".tmp…" file shows up in the
// comparison. Throws if the folder is missing.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs `body` where permissions apply: as is for an ordinary user, in a
// child process that has become `nobody` when the tests run as root (root
// passes every permission check). Returns the text that `body` produced.
template <class Body>
std::string without_privileges(Body body) {
  if (geteuid() != 0)
    return body();
  int channel[2];
  if (pipe(channel) != 0)
    return "pipe failed";
  // The child works on a copy of the memory, so nothing `body` changes or asserts there reaches
  // the test. Only the text sent through the pipe does, which is why the bodies return a string.
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string text = "could not drop privileges";
    // The group goes first: once the user is no longer root, setgid would be refused. If either
    // call fails, the text set above is sent, which matches no expected answer, so the test fails
    // rather than passing as root.
    if (setgid(65534) == 0 && setuid(65534) == 0)
      text = body();
    (void)!write(channel[1], text.data(), text.size());
    // Ends the child without returning into the test or running exit handlers, so the fixture's
    // clean-up and the buffered test output stay with the parent.
    _exit(0);
  }
  // Reading ends only when every write end is closed. With this copy left open, the loop below
  // would wait for ever.
  close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  close(channel[0]);
  // Reaps the child after the pipe is drained; waiting first could block both sides if the text
  // outgrew the pipe's buffer.
  waitpid(child, nullptr, 0);
  return text;
}

// Differs from the default in every member, so a load that fell back to the default cannot pass
// for this record. The address also takes non-ASCII text through the round trip.
const Config kRecord{"https://例子.测试/", "Ctrl+Shift+K", {17, 16, 75}};

// Each test has a home of its own, which the functions without a folder find too.
class SettingsFile : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in order of declaration. The paths are only names; nothing exists on disk until a test creates
  // it.
  TempHome home;
  fs::path folder = home.config() / "app.ferrow.desktop";
  fs::path file = folder / "settings.json";
};

TEST_F(SettingsFile, MissingFolderLoadsTheDefaultAndCreatesNothing) {
  auto loaded = load_config(folder);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(*loaded, default_config());
  EXPECT_FALSE(fs::exists(home.config()));
}

TEST_F(SettingsFile, MissingFileLoadsTheDefaultAndCreatesNothing) {
  fs::create_directories(folder);
  auto loaded = load_config(folder);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(*loaded, default_config());
  EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(SettingsFile, StoreCreatesTheFolderAndLeavesOnlyThePrettyFile) {
  ASSERT_TRUE(store_config(folder, kRecord).has_value());
  EXPECT_EQ(names_in(folder), std::set<std::string>{"settings.json"});
  const std::string bytes = read_file(file);
  EXPECT_EQ(bytes, to_pretty_json(kRecord));
  // The file ends at the closing brace, without a final newline, and the next check pins the
  // indentation of two spaces.
  EXPECT_NE(bytes.back(), '\n');
  EXPECT_NE(bytes.find("\n  \"url\": "), std::string::npos);

  auto loaded = load_config(folder);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(*loaded, kRecord);
}

TEST_F(SettingsFile, StoredFileIsPrivateToItsOwner) {
  ASSERT_TRUE(store_config(folder, kRecord).has_value());
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions: 0600 is read and write for the
  // owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsFile, StoreReplacesACorruptFileAndDropsUnknownMembers) {
  fs::create_directories(folder);
  // "keys" is left out and "extra" is unknown: the load accepts both, giving an empty list for the
  // first and forgetting the second, so the next store writes exactly the three known members.
  write_file(file, "{\"url\":\"u\",\"shortcut\":\"s\",\"extra\":[1,2]}");
  auto loaded = load_config(folder);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  ASSERT_TRUE(store_config(folder, *loaded).has_value());
  EXPECT_EQ(read_file(file), "{\n  \"url\": \"u\",\n  \"shortcut\": \"s\",\n  \"keys\": []\n}");

  write_file(file, "not json");
  ASSERT_TRUE(store_config(folder, kRecord).has_value());
  EXPECT_EQ(read_file(file), to_pretty_json(kRecord));
}

TEST_F(SettingsFile, UnparsableFileGivesTheReadersText) {
  fs::create_directories(folder);
  write_file(file, "");
  EXPECT_EQ(load_config(folder).error(), "EOF while parsing a value at line 1 column 0");
  // 256 is one more than a u8 holds. Column 35 is the last digit of the number: the bracket is
  // character 32 and the digits are 33 to 35.
  write_file(file, "{\"url\":\"\",\"shortcut\":\"\",\"keys\":[256]}");
  EXPECT_EQ(load_config(folder).error(),
            "invalid value: integer `256`, expected u8 at line 1 column 35");
  EXPECT_EQ(configuration(read_settings(folder)).error(),
            "invalid value: integer `256`, expected u8 at line 1 column 35");
}

TEST_F(SettingsFile, FileThatIsAFolderGivesTheSystemsText) {
  fs::create_directories(file);
  EXPECT_EQ(load_config(folder).error(), "Is a directory (os error 21)");
}

TEST_F(SettingsFile, FolderThatIsAFileIsNotTakenForMissing) {
  fs::create_directories(folder.parent_path());
  // The settings folder's own path is now a plain file. Loading must report that instead of
  // answering with the default, as it does for a missing folder, and storing fails while making
  // the folder, with a different text for a path one level further down.
  write_file(folder, "");
  EXPECT_EQ(load_config(folder).error(), "Not a directory (os error 20)");
  EXPECT_EQ(store_config(folder, kRecord).error(), "File exists (os error 17)");
  EXPECT_EQ(store_config(folder / "below", kRecord).error(), "Not a directory (os error 20)");
}

TEST_F(SettingsFile, UnreadableFileGivesTheSystemsText) {
  ASSERT_TRUE(store_config(folder, kRecord).has_value());
  // The other user needs the execute bit on every folder down to the file. Without it the refusal
  // would come from a folder, and the test would pass without ever trying the file.
  fs::permissions(home.path(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(folder.parent_path(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(file, fs::perms::none);
  const std::string text = without_privileges([&] {
    auto loaded = load_config(folder);
    return loaded ? std::string("loaded") : loaded.error();
  });
  EXPECT_EQ(text, "Permission denied (os error 13)");
}

TEST_F(SettingsFile, UnwritableFolderGivesTheSystemsTextAndKeepsTheOldFile) {
  ASSERT_TRUE(store_config(folder, default_config()).has_value());
  fs::permissions(home.path(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(folder.parent_path(), fs::perms::others_exec, fs::perm_options::add);
  // Replaces the permissions so that nobody, the owner included, may create a file here. Reading
  // stays allowed, so that the old content can be checked afterwards.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const std::string text = without_privileges([&] {
    auto stored = store_config(folder, kRecord);
    return stored ? std::string("stored") : stored.error();
  });
  EXPECT_EQ(text, "Permission denied (os error 13)");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"settings.json"});
  EXPECT_EQ(read_file(file), to_pretty_json(default_config()));
}

TEST_F(SettingsFile, RenameFailureIsAPersistErrorAndLeavesNoTemporaryFile) {
  // A folder with something in it stands where the file should go, so the store gets as far as the
  // final rename and fails there, with the temporary file already made.
  fs::create_directories(file);
  write_file(file / "inside", "kept");
  auto stored = store_config(folder, kRecord);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error(), "failed to persist temporary file: Is a directory (os error 21)");
  EXPECT_EQ(names_in(folder), std::set<std::string>{"settings.json"});
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(read_file(file / "inside"), "kept");
}

TEST_F(SettingsFile, CollidingNamesAreDrawnAgain) {
  fs::create_directories(folder);
  write_file(folder / ".tmpAAAAAA", "someone else's");
  // Each name takes six draws, so two colliding names use up 12 draws of 0 and the third name is
  // free. That is one collision short of a reseed.
  ScriptedRandom random(/*colliding_names=*/2);
  ASSERT_TRUE(store_config(folder, kRecord, random).has_value());
  EXPECT_EQ(random.reseeds, 0);
  EXPECT_EQ(names_in(folder), (std::set<std::string>{".tmpAAAAAA", "settings.json"}));
  EXPECT_EQ(read_file(folder / ".tmpAAAAAA"), "someone else's");
}

TEST_F(SettingsFile, GeneratorIsReseededBeforeTheFourthAttempt) {
  fs::create_directories(folder);
  write_file(folder / ".tmpAAAAAA", "");
  ScriptedRandom random(/*colliding_names=*/3);
  ASSERT_TRUE(store_config(folder, kRecord, random).has_value());
  EXPECT_EQ(random.reseeds, 1);
  // 18 draws are three whole names: the reseed comes after the third collision and before the
  // first draw for the fourth name.
  EXPECT_EQ(random.draws_at_first_reseed, std::optional<std::uint64_t>(3 * 6));
  EXPECT_EQ(read_file(file), to_pretty_json(kRecord));
}

TEST_F(SettingsFile, GivesUpAfter65536Attempts) {
  // Backslash and quotation mark in the folder's name show how the path is quoted.
  const fs::path odd = home.path() / "odd\\name\"x";
  fs::create_directories(odd);
  write_file(odd / ".tmpAAAAAA", "");
  write_file(odd / "settings.json", "old");
  // More collisions than the store will try, so every attempt meets the existing file.
  ScriptedRandom random(/*colliding_names=*/1'000'000);
  auto stored = store_config(odd, kRecord, random);
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error(), "too many temporary files exist at path \"" + home.path().string() +
                                "/odd\\\\name\\\"x\"");
  EXPECT_EQ(random.draws, 65'536u * 6);
  // One reseed in all, after the third name, not one for each later attempt.
  EXPECT_EQ(random.reseeds, 1);
  EXPECT_EQ(random.draws_at_first_reseed, std::optional<std::uint64_t>(3 * 6));
  EXPECT_EQ(names_in(odd), (std::set<std::string>{".tmpAAAAAA", "settings.json"}));
  EXPECT_EQ(read_file(odd / "settings.json"), "old");
}

TEST_F(SettingsFile, ConfigurationIsTheCompactForm) {
  auto absent = configuration(read_settings(folder));
  ASSERT_TRUE(absent.has_value()) << absent.error();
  EXPECT_EQ(*absent, R"({"url":"","shortcut":"Ctrl+Alt+G","keys":[17,18,71]})");
  EXPECT_FALSE(fs::exists(folder));

  ASSERT_TRUE(store_config(folder, Config{"https://a.example/", "Alt+Q", {}}).has_value());
  auto stored = configuration(read_settings(folder));
  ASSERT_TRUE(stored.has_value()) << stored.error();
  EXPECT_EQ(*stored, R"({"url":"https://a.example/","shortcut":"Alt+Q","keys":[]})");
}

// The functions without a folder find it through XDG_CONFIG_HOME.
class SettingsInConfigHome : public SettingsFile {};

TEST_F(SettingsInConfigHome, FolderIsNamedAfterTheApplication) {
  auto found = settings_folder();
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, folder);
}

TEST_F(SettingsInConfigHome, LoadStoreAndConfigurationUseIt) {
  auto loaded = load_config();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(*loaded, default_config());
  EXPECT_FALSE(fs::exists(home.config()));

  ASSERT_TRUE(store_config(kRecord).has_value());
  EXPECT_EQ(read_file(file), to_pretty_json(kRecord));
  loaded = load_config();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(*loaded, kRecord);
  // A failure turns into the text "failed", which shows up as a plain mismatch.
  EXPECT_EQ(configuration(*SettingsReader{}.read()).value_or("failed"), to_compact_json(kRecord));
}

}  // namespace
}  // namespace pelt::settings
