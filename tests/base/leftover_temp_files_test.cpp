/*
 * Checks the sweep that clears abandoned temporary files out of a folder. The main test builds a
 * folder from a table of entries, sets each one's time back by its age, sweeps once and compares
 * what is left with the table. The entries and the sweep are given the same moment as now, so an
 * age on the very edge of the limit is exact however slowly the test runs. The other tests hold
 * the name check against the name generator, and the sweep against a real store and against paths
 * that are no folder.
 */
#include "base/leftover_temp_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/temp_name.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::base {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelt::testing::TempFolder;

// What a folder may hold, each entry with the age of its last change.
enum class Kind { file, folder, link };
struct Entry {
  std::string name;
  Kind kind;
  // Counted back from the test's now; a negative age puts the change in the future, as -3600s does
  // by an hour.
  std::chrono::seconds age;
  bool removed;
};

// Creates the entry first and sets its time last, since writing the content would renew the time.
// A failed ASSERT leaves only this helper, so the test that called it goes on.
void make(const fs::path& folder, const Entry& entry, std::chrono::system_clock::time_point now) {
  const fs::path path = folder / entry.name;
  switch (entry.kind) {
    case Kind::file:
      std::ofstream{path} << "{\"half\": ";
      break;
    case Kind::folder:
      fs::create_directory(path);
      break;
    case Kind::link:
      fs::create_symlink(folder / "settings.json", path);
      break;
  }
  const auto changed =
      std::chrono::duration_cast<std::chrono::nanoseconds>((now - entry.age).time_since_epoch());
  // The first element is the access time, the second the modification time, each split into whole
  // seconds and the nanoseconds left over.
  const timespec times[2] = {
      {static_cast<time_t>(changed.count() / 1'000'000'000), changed.count() % 1'000'000'000},
      {static_cast<time_t>(changed.count() / 1'000'000'000), changed.count() % 1'000'000'000}};
  // Without AT_SYMLINK_NOFOLLOW the time would land on settings.json, and the link itself would
  // stay new and be kept for its age instead of its kind.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << entry.name;
}

TEST(LeftoverTempFiles, OnlyOldFilesOfTheWritersOwnPatternGo) {
  TempFolder temp;
  const auto now = std::chrono::system_clock::now();
  const std::vector<Entry> entries{
      {"settings.json", Kind::file, 3600s, false},
      {".tmpAb3dE9", Kind::file, 3600s, true},
      {".tmp999999", Kind::file, 61s, true},
      {".tmpaaaaaa", Kind::file, 60s, true},
      // Young enough to be another process's store in progress.
      {".tmpQwErTy", Kind::file, 59s, false},
      {".tmpZZZZZZ", Kind::file, 0s, false},
      {".tmpFuture", Kind::file, -3600s, false},
      // Not the writer's names.
      {".tmpAb3dE", Kind::file, 3600s, false},
      {".tmpAb3dE9x", Kind::file, 3600s, false},
      {".tmpAb-dE9", Kind::file, 3600s, false},
      {".TMPAb3dE9", Kind::file, 3600s, false},
      {"tmpAb3dE9", Kind::file, 3600s, false},
      {"zoom.json.tmpAb3dE9", Kind::file, 3600s, false},
      {".tmp", Kind::file, 3600s, false},
      // The right name on something else than a file.
      {".tmpFolder", Kind::folder, 3600s, false},
      {".tmpLinkXX", Kind::link, 3600s, false},
  };
  for (const Entry& entry : entries) make(temp.path(), entry, now);
  // A leftover below the folder is another folder's business.
  make(temp.path() / ".tmpFolder", {".tmpInside", Kind::file, 3600s, false}, now);

  // The three are the matching files aged 3600, 61 and 60 seconds: the limit itself already counts
  // as old, while 59 seconds does not.
  EXPECT_EQ(remove_leftover_temp_files(temp.path(), now, kLeftoverTempAge), 3u);
  for (const Entry& entry : entries) {
    // symlink_status looks at the entry itself, so a link counts as present whether or not its
    // target is.
    EXPECT_EQ(!fs::exists(fs::symlink_status(temp.path() / entry.name)), entry.removed)
        << entry.name;
  }
  EXPECT_TRUE(fs::exists(temp.path() / ".tmpFolder" / ".tmpInside"));
  EXPECT_TRUE(fs::exists(temp.path() / "settings.json")) << "the link's target stays too";
}

// Ties the pattern to the generator: if one changed without the other, real leftovers would no
// longer be recognised.
TEST(LeftoverTempFiles, TheWritersNamesAreTheOnesItLooksFor) {
  SystemNameRandom random;
  for (int i = 0; i < 200; ++i) {
    const std::string name = temp_file_name(random);
    EXPECT_TRUE(is_temp_file_name(name)) << name;
  }
}

TEST(LeftoverTempFiles, AFolderThatIsMissingOrNoFolderRemovesNothing) {
  TempFolder temp;
  std::ofstream{temp.path() / "file"} << "x";
  std::ofstream{temp.path() / ".tmpOldOne"} << "x";
  // A link in the folder's place is not followed to the leftover beyond it.
  fs::create_symlink(temp.path(), temp.path() / "link");
  // A day ahead makes the files just written old enough, so their age cannot be the reason that
  // nothing is removed.
  const auto later = std::chrono::system_clock::now() + 24h;
  for (const char* name : {"missing", "file", "link"})
    EXPECT_EQ(remove_leftover_temp_files(temp.path() / name, later, kLeftoverTempAge), 0u) << name;
  EXPECT_TRUE(fs::exists(temp.path() / ".tmpOldOne"));
}

TEST(LeftoverTempFiles, AStoreLeavesNothingBehindToRemove) {
  TempFolder temp;
  ASSERT_TRUE(replace_file(temp.path(), "zoom.json", "{}\n"));
  EXPECT_EQ(remove_leftover_temp_files(temp.path(), std::chrono::system_clock::now() + 24h,
                                       kLeftoverTempAge),
            0u);
  EXPECT_TRUE(fs::exists(temp.path() / "zoom.json"));
}

}  // namespace
}  // namespace pelt::base
