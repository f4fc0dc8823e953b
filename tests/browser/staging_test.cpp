/*
 * Exercises the private folders that hold downloads until they are claimed, on real temporary
 * folders. stage() creates one staging folder per registry on first use, gives each download a
 * folder of its own inside it and returns the path where the payload is to be written; claim()
 * later hands that folder over and lowers the count for its address. Folders belong to the objects
 * that hold them and disappear with them. A lock file marks a staging folder as in use, which lets
 * remove_abandoned_staging tell live runs from dead ones.
 */
#include "browser/staging.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>

#include "tests/settings/scripted_random.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::browser {
namespace {

namespace fs = std::filesystem;
using base::SystemNameRandom;
using pelt::testing::TempFolder;
using settings::testing::ScriptedRandom;

constexpr const char* kAddress = "https://site.example/files/report.pdf";

// Keeps the permission bits and drops the file type. The struct starts zeroed, so a path that
// can't be read gives 0, which matches none of the expected modes.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Lists direct children only, dot names included. The order is unspecified, so the tests compare
// sizes or emptiness.
std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

TEST(Stage, TheFirstDownloadCreatesThePrivateFolders) {
  TempFolder temp;
  Downloads downloads;
  base::SystemNameRandom random;
  auto destination =
      stage(downloads, kAddress, "/home/user/Downloads/report.pdf", temp.path(), random);
  ASSERT_TRUE(destination.has_value()) << destination.error();

  // The layout is temp/Pelt-XXXXXX/.tmpXXXXXX/payload. The file name is fixed, and the name
  // offered to the user is kept in the registry instead.
  const fs::path payload{*destination};
  EXPECT_EQ(payload.filename(), "payload");
  EXPECT_FALSE(fs::exists(payload)) << "the engine writes the file";
  const fs::path own = payload.parent_path();
  const fs::path staging = own.parent_path();
  EXPECT_EQ(staging.parent_path(), temp.path());
  EXPECT_TRUE(std::regex_match(staging.filename().string(), std::regex("Pelt-[A-Za-z0-9]{6}")));
  EXPECT_TRUE(std::regex_match(own.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")));
  // Owner only, on both levels.
  EXPECT_EQ(mode_of(staging), 0700u);
  EXPECT_EQ(mode_of(own), 0700u);

  ASSERT_TRUE(downloads.staging.has_value());
  EXPECT_EQ(downloads.staging->path(), staging);
  const auto& entry = downloads.pending.at(kAddress);
  EXPECT_EQ(entry.count, 1u);
  ASSERT_EQ(entry.staged.size(), 1u);
  EXPECT_EQ(entry.staged[0].name, "report.pdf");
  EXPECT_EQ(entry.staged[0].folder.path(), own);

  // Later downloads share the run's staging folder.
  auto second = stage(downloads, "https://site.example/other", "/x/other", temp.path(), random);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(fs::path{*second}.parent_path().parent_path(), staging);
  EXPECT_EQ(entries(temp.path()).size(), 1u);
  EXPECT_EQ(entries(staging).size(), 3u) << "two private folders and the owner's lock";
}

TEST(Stage, ARelativeTemporaryFolderIsTakenFromTheWorkingFolder) {
  TempFolder temp;
  // The working folder belongs to the whole process, so it is put back before the first ASSERT,
  // which could otherwise leave the test early and strand later tests in a deleted folder.
  const fs::path before = fs::current_path();
  fs::current_path(temp.path());
  fs::create_directory("relative");
  Downloads downloads;
  base::SystemNameRandom random;
  auto destination = stage(downloads, kAddress, "/d/report.pdf", "relative", random);
  fs::current_path(before);
  ASSERT_TRUE(destination.has_value()) << destination.error();
  // The result must stay valid after the working folder changes, as it just has.
  EXPECT_TRUE(fs::path{*destination}.is_absolute());
  EXPECT_EQ(fs::path{*destination}.parent_path().parent_path().parent_path(),
            temp.path() / "relative");
}

TEST(OfferedName, IsTheLastComponentWhenItIsAFileName) {
  struct Case {
    std::string destination;
    const char* name;
  };
  // The fallback "download" covers a trailing slash, an empty text, ".." and a name that is not
  // UTF-8, since the byte FF occurs in no UTF-8 text. Other non-ASCII names pass unchanged.
  const Case cases[] = {
      {"/home/user/Downloads/report.pdf", "report.pdf"},
      {"/home/user/Downloads/季度报告.pdf", "季度报告.pdf"},
      {"report.pdf", "report.pdf"},
      {"/home/user/Downloads/", "download"},
      {"", "download"},
      {"/home/user/Downloads/..", "download"},
      {"/home/user/Downloads/bad\xFF.bin", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(offered_name(c.destination), c.name) << c.destination;
}

TEST(Stage, AnExistingFolderIsNeverReused) {
  TempFolder temp;
  // The first drawn name of each kind is "…AAAAAA"; both exist already.
  fs::create_directory(temp.path() / "Pelt-AAAAAA");
  // A file inside shows that the existing folder is left as it was, not emptied and taken over.
  std::ofstream(temp.path() / "Pelt-AAAAAA" / "someone-elses") << "keep";
  Downloads downloads;
  ScriptedRandom collides_once(1);
  auto first = stage(downloads, kAddress, "/d/a", temp.path(), collides_once);
  ASSERT_TRUE(first.has_value()) << first.error();
  const fs::path staging = downloads.staging->path();
  EXPECT_NE(staging.filename(), "Pelt-AAAAAA");
  EXPECT_EQ(entries(temp.path() / "Pelt-AAAAAA").size(), 1u);

  fs::create_directory(staging / ".tmpAAAAAA");
  // A new script starts again at the taken name, this time for the inner folder, because the
  // staging folder is already there.
  ScriptedRandom again(1);
  auto second = stage(downloads, kAddress, "/d/b", temp.path(), again);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(fs::path{*second}.parent_path().filename(), ".tmpAAAAAA");
  // One name takes six draws, so more than six proves that a second name was tried.
  EXPECT_GT(again.draws, 6u);
}

TEST(Stage, GivesUpWhenEveryNameIsTaken) {
  TempFolder temp;
  fs::create_directory(temp.path() / "Pelt-AAAAAA");
  Downloads downloads;
  // The script must go on giving the taken name for the whole run of attempts: 65,536 names of six
  // draws each make 393,216 draws, below this number.
  ScriptedRandom always(1'000'000);
  auto destination = stage(downloads, kAddress, "/d/a", temp.path(), always);
  ASSERT_FALSE(destination.has_value());
  EXPECT_EQ(destination.error(),
            "too many temporary files exist at path \"" + temp.path().string() + "\"");
  EXPECT_EQ(always.draws, 65'536u * 6);
  // A failed creation records no staging folder.
  EXPECT_FALSE(downloads.staging.has_value());
}

TEST(Stage, ATemporaryFolderThatTakesNoFolderFailsAndLeavesNothing) {
  TempFolder temp;
  std::ofstream(temp.path() / "a-file") << "x";
  fs::create_directory(temp.path() / "read-only");
  // Without the write bit no folder can be made inside, but reading still works, which the check
  // for leftovers at the end relies on.
  fs::permissions(temp.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    fs::path folder;
    const char* error;
  };
  std::vector<Case> cases = {
      {temp.path() / "missing", "No such file or directory (os error 2) at path \""},
      {temp.path() / "a-file", "Not a directory (os error 20) at path \""},
  };
  // Permission bits do not stop the superuser.
  if (::geteuid() != 0)
    cases.push_back({temp.path() / "read-only", "Permission denied (os error 13) at path \""});
  for (const auto& c : cases) {
    Downloads downloads;
    base::SystemNameRandom random;
    auto destination = stage(downloads, kAddress, "/d/a", c.folder, random);
    ASSERT_FALSE(destination.has_value()) << c.folder;
    EXPECT_TRUE(destination.error().starts_with(c.error)) << destination.error();
    // The message carries the full path of the attempted folder, not just its parent.
    EXPECT_NE(destination.error().find(c.folder.string() + "/Pelt-"), std::string::npos)
        << "names the folder it tried: " << destination.error();
    EXPECT_FALSE(downloads.staging.has_value());
    EXPECT_TRUE(downloads.pending.empty());
  }
  EXPECT_TRUE(entries(temp.path() / "read-only").empty());
  // Only "a-file" and "read-only" remain, so "missing" was not created along the way.
  EXPECT_EQ(entries(temp.path()).size(), 2u);
}

TEST(Stage, AStagingFolderRemovedDuringTheRunCancelsLaterDownloads) {
  TempFolder temp;
  Downloads downloads;
  base::SystemNameRandom random;
  ASSERT_TRUE(stage(downloads, kAddress, "/d/a", temp.path(), random).has_value());
  const fs::path staging = downloads.staging->path();
  fs::remove_all(staging);

  // The recorded staging folder is used without being made again, so creating the inner ".tmp"
  // folder under it fails, and that is the path the error names.
  auto later = stage(downloads, kAddress, "/d/b", temp.path(), random);
  ASSERT_FALSE(later.has_value());
  EXPECT_TRUE(later.error().starts_with("No such file or directory (os error 2) at path \"" +
                                        staging.string() + "/.tmp"))
      << later.error();
  ASSERT_TRUE(downloads.staging.has_value());
  EXPECT_EQ(downloads.staging->path(), staging) << "kept, not created again";
  EXPECT_FALSE(fs::exists(staging));
  // Only the first download counts. A failed stage must not raise the count, or the entry would
  // wait for an end that never comes.
  EXPECT_EQ(downloads.pending.at(kAddress).count, 1u);
}

// Two downloads of the same address, staged as "first.bin" and "second.bin", with their payload
// paths kept in that order. Members are destroyed in reverse, so the registry lets go of its
// folders before the temporary folder goes.
struct TwoOfOneAddress : ::testing::Test {
  void SetUp() override {
    for (const char* name : {"/d/first.bin", "/d/second.bin"}) {
      auto destination = stage(downloads, kAddress, name, temp.path(), random);
      ASSERT_TRUE(destination.has_value());
      paths.emplace_back(*destination);
    }
  }
  TempFolder temp;
  Downloads downloads;
  base::SystemNameRandom random;
  std::vector<fs::path> paths;
};

TEST_F(TwoOfOneAddress, EachEndClaimsItsOwnFolderByName) {
  const auto& entry = downloads.pending.at(kAddress);
  EXPECT_EQ(entry.count, 2u);
  EXPECT_EQ(entry.staged.size(), 2u);

  // The engine may spell the rest of the path differently.
  const std::string second =
      "/elsewhere/./" + paths[1].parent_path().filename().string() + "/payload";
  // The match uses the name of the folder directly above the payload, so a different prefix still
  // finds the second download and not the first.
  auto claimed = claim(downloads, kAddress, second);
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(claimed->name, "second.bin");
  EXPECT_EQ(claimed->folder.path(), paths[1].parent_path());
  // One of two ends has been seen; the entry stays for the other.
  EXPECT_EQ(downloads.pending.at(kAddress).count, 1u);
  EXPECT_TRUE(fs::exists(paths[1].parent_path())) << "the claimer owns it now";

  auto first = claim(downloads, kAddress, paths[0].string());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->name, "first.bin");
  EXPECT_FALSE(downloads.pending.contains(kAddress)) << "gone after its last end";

  // Destroying the claimed download deletes its folder, so a claimer must hold on to it until the
  // payload has been moved or read.
  claimed.reset();
  EXPECT_FALSE(fs::exists(paths[1].parent_path()));
}

TEST_F(TwoOfOneAddress, AnEndWithoutAUsablePathOnlyLowersTheCount) {
  // No path at all, a payload directly under the root, a bare name without a parent, and a folder
  // name that was not staged.
  for (std::optional<std::string> path :
       {std::optional<std::string>{}, std::optional<std::string>{"/payload"},
        std::optional<std::string>{"payload"},
        std::optional<std::string>{"/x/.tmpNOPE00/payload"}}) {
    SCOPED_TRACE(path.value_or("(none)"));
    // A registry holding nothing but a count of 2 shows the lowering to 1 by itself, once for each
    // path.
    Downloads copy;
    copy.pending[kAddress].count = 2;
    EXPECT_FALSE(claim(copy, kAddress, path).has_value());
    EXPECT_EQ(copy.pending.at(kAddress).count, 1u);
  }
  // Without a path there is no telling which download ended, so the count drops from 2 to 1 while
  // both folders stay.
  EXPECT_FALSE(claim(downloads, kAddress, std::nullopt).has_value());
  EXPECT_EQ(downloads.pending.at(kAddress).staged.size(), 2u);
  EXPECT_TRUE(fs::exists(paths[0].parent_path()));

  // The last end of the address takes the unclaimed one with the entry.
  auto second = claim(downloads, kAddress, paths[1].string());
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(downloads.pending.contains(kAddress));
  EXPECT_FALSE(fs::exists(paths[0].parent_path()));
}

TEST_F(TwoOfOneAddress, AddressesCompareAsExactText) {
  // The path given is that of a real staged folder, so the address alone must stop the claim: one
  // has an extra slash, one an upper-case scheme and one another host.
  for (const char* other : {"https://site.example/files/report.pdf/",
                            "HTTPS://site.example/files/report.pdf", "https://other.example/"}) {
    EXPECT_FALSE(claim(downloads, other, paths[0].string()).has_value()) << other;
  }
  EXPECT_EQ(downloads.pending.size(), 1u);
  EXPECT_EQ(downloads.pending.at(kAddress).count, 2u);
  EXPECT_EQ(downloads.pending.at(kAddress).staged.size(), 2u);
}

TEST_F(TwoOfOneAddress, EmptyingTheRegistryDeletesEveryFolder) {
  const fs::path staging = downloads.staging->path();
  // Assigning an empty registry destroys the old staging folder and the downloads in it.
  downloads = Downloads{};
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(entries(temp.path()).empty());
}

// A staging folder as a run leaves it when it is killed with a download
// waiting: made by another process, which then dies without a word.
fs::path staging_of_a_killed_run(const fs::path& temp_folder) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0)
    return {};
  // The child makes the folder and sends its path through the pipe. SIGKILL then ends it without
  // running destructors, so the folder and payload remain while the kernel drops the lock.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    SystemNameRandom random;
    auto staging = create_staging_folder(temp_folder, random);
    if (staging) {
      std::ofstream(staging->path() / "payload") << "the site's file";
      const std::string path = staging->path().string();
      (void)::write(pipe_fds[1], path.data(), path.size());
    }
    ::close(pipe_fds[1]);
    ::kill(::getpid(), SIGKILL);
  }
  ::close(pipe_fds[1]);
  std::string path;
  char buffer[256];
  // Reading ends only when no write end is open, which is why the parent closes its own copy
  // first. Waiting for the child afterwards makes sure its lock is gone before the path is used.
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    path.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Empty when the child could not create the folder; the caller checks for that.
  return path;
}

// Sets access and modification time back, in whole seconds. Call it after filling a folder,
// because creating a file inside sets the modification time to now again. A link itself is
// changed, not its target.
void age(const fs::path& path, std::chrono::seconds by) {
  const auto when = std::chrono::system_clock::now() - by;
  const timespec times[2] = {{std::chrono::system_clock::to_time_t(when), 0},
                             {std::chrono::system_clock::to_time_t(when), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(StagingFolder, IsLockedAsOursWhileItLives) {
  TempFolder temp;
  SystemNameRandom random;
  auto staging = create_staging_folder(temp.path(), random);
  ASSERT_TRUE(staging.has_value()) << staging.error();
  const fs::path lock = staging->path() / "owner.lock";
  ASSERT_TRUE(fs::is_regular_file(lock));
  EXPECT_EQ(mode_of(lock), 0600u);
  EXPECT_EQ(entries(staging->path()).size(), 1u) << "only the lock";
  // flock locks belong to the open file description, so a second open conflicts with the first
  // even within one process. This descriptor also keeps the lock file reachable after its
  // deletion, for the last check.
  const int other = ::open(lock.c_str(), O_RDONLY);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "held";
  // Copied first, since the next line destroys the folder object.
  const fs::path path = staging->path();
  // Replacing the value with an error destroys the folder it held.
  staging = fail("let go");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0) << "released with the folder";
  ::close(other);
}

TEST(RemoveAbandonedStaging, TakesTheFoldersOfEndedRunsOnly) {
  TempFolder temp;
  const fs::path killed = staging_of_a_killed_run(temp.path());
  ASSERT_FALSE(killed.empty());
  ASSERT_TRUE(fs::exists(killed / "payload"));

  SystemNameRandom random;
  auto live = create_staging_folder(temp.path(), random);
  ASSERT_TRUE(live.has_value());
  // Of an older version, which locked nothing: long unchanged, and fresh.
  const fs::path old_unlocked = temp.path() / "Pelt-old123";
  fs::create_directory(old_unlocked);
  std::ofstream(old_unlocked / "payload") << "x";
  // With no lock to ask, age decides: an hour unchanged is enough to go, while a folder made just
  // now stays.
  age(old_unlocked, std::chrono::hours(1));
  const fs::path fresh_unlocked = temp.path() / "Pelt-new123";
  fs::create_directory(fresh_unlocked);
  // Not ours by name, though unlocked.
  for (const char* name : {"Pelt-abc12", "Pelt-abc1234", "Pelt-abc-12", "pelt-abc123"}) {
    // Each name misses the pattern in one way: five characters, seven, a hyphen among the six, a
    // small "p". All have a free lock and an old date, so only the name keeps them.
    fs::create_directory(temp.path() / name);
    std::ofstream(temp.path() / name / "owner.lock");
    age(temp.path() / name, std::chrono::hours(1));
  }
  // A link named as ours to a folder that looks abandoned: never followed.
  const fs::path target = temp.path() / "elsewhere";
  fs::create_directory(target);
  std::ofstream(target / "owner.lock");
  fs::create_directory_symlink(target, temp.path() / "Pelt-link12");
  // A lock that is no file is no lock.
  const fs::path fifo_lock = temp.path() / "Pelt-fifo12";
  // The name fits here, but the lock is a FIFO. Opening one for reading normally blocks until a
  // writer comes, so a sweep that simply opened it could hang.
  fs::create_directory(fifo_lock);
  ::mkfifo((fifo_lock / "owner.lock").c_str(), 0600);

  // The two are the killed run's folder, whose lock is free, and the old one without a lock.
  EXPECT_EQ(remove_abandoned_staging(temp.path()), 2u);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(old_unlocked));
  EXPECT_TRUE(fs::exists(live->path() / "owner.lock"));
  EXPECT_TRUE(fs::exists(fresh_unlocked));
  for (const char* name :
       {"Pelt-abc12", "Pelt-abc1234", "Pelt-abc-12", "pelt-abc123", "Pelt-link12", "Pelt-fifo12"}) {
    EXPECT_TRUE(fs::exists(temp.path() / name)) << name;
  }
  // Neither the link nor what it points to may be touched.
  EXPECT_TRUE(fs::exists(target / "owner.lock"));
}

TEST(RemoveAbandonedStaging, AMissingTemporaryFolderRemovesNothing) {
  TempFolder temp;
  // A folder that can't be listed counts as nothing to remove, not as an error.
  EXPECT_EQ(remove_abandoned_staging(temp.path() / "missing"), 0u);
}

}  // namespace
}  // namespace pelt::browser
