#include "browser/staging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/json_text.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"

namespace pelt::browser {
namespace {

namespace fs = std::filesystem;

// Names are drawn afresh while they collide; this bounds the search.
constexpr int kMaxNameAttempts = 65'536;
// Before this attempt the generator takes fresh system randomness, in case
// its state is shared with a process that draws the same names.
constexpr int kReseedAttempt = 3;

constexpr mode_t kPrivateFolder = 0700;

}  // namespace

Result<OwnedFolder> create_private_folder(const fs::path& parent, std::string_view prefix,
                                          base::NameRandom& random) {
  std::error_code error;
  const fs::path base = fs::absolute(parent, error);
  if (error)
    return fail(error.message() + " at path " + base::json_quote(parent.string()));
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    if (attempt == kReseedAttempt)
      random.reseed();
    fs::path path = base / base::random_name(prefix, random);
    if (::mkdir(path.c_str(), kPrivateFolder) == 0) {
      // The process's umask may only take bits away; other users get none.
      OwnedFolder folder{std::move(path)};
      ::chmod(folder.path().c_str(), kPrivateFolder);
      return folder;
    }
    if (errno != EEXIST)
      return fail(base::os_error_text(errno) + " at path " + base::json_quote(path.string()));
  }
  return fail("too many temporary files exist at path " + base::json_quote(base.string()));
}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HeldLock::~HeldLock() {
  if (fd_ >= 0)
    ::close(fd_);
}

Result<StagingFolder> create_staging_folder(const fs::path& temp_folder, base::NameRandom& random) {
  auto folder = create_private_folder(temp_folder, kStagingPrefix, random);
  if (!folder)
    return std::unexpected(folder.error());
  // The lock file is locked under another name and only then given its
  // own: a later start that finds `owner.lock` never finds it unlocked
  // while this run lives.
  const fs::path locking = folder->path() / ".owner";
  const int fd = ::open(locking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(base::os_error_text(errno) + " at path " + base::json_quote(locking.string()));
  HeldLock lock{fd};
  const fs::path locked = folder->path() / kStagingLock;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(locking.c_str(), locked.c_str()) != 0)
    return fail(base::os_error_text(errno) + " at path " + base::json_quote(locked.string()));
  return StagingFolder{std::move(lock), std::move(*folder)};
}

namespace {

bool is_staging_name(std::string_view name) {
  if (name.size() != kStagingPrefix.size() + 6 || !name.starts_with(kStagingPrefix))
    return false;
  for (char c : name.substr(kStagingPrefix.size())) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit)
      return false;
  }
  return true;
}

// Whether the staging folder `path` belongs to a run of ours that has
// ended. While the answer is yes, `held` keeps its lock so that it cannot
// change hands before the folder is gone.
bool abandoned(const fs::path& path, std::chrono::system_clock::duration unlocked_age,
               HeldLock& held) {
  const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0)
    return false;
  HeldLock dir_fd{dir};  // only closes it
  struct stat info {};
  if (::fstat(dir, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return false;
  const int lock = ::openat(dir, std::string{kStagingLock}.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (lock < 0) {
    if (errno != ENOENT)
      return false;
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    return std::chrono::system_clock::now() - changed >= unlocked_age;
  }
  HeldLock candidate{lock};
  struct stat lock_info {};
  if (::fstat(lock, &lock_info) != 0 || !S_ISREG(lock_info.st_mode) ||
      ::flock(lock, LOCK_EX | LOCK_NB) != 0)
    return false;
  held = std::move(candidate);
  return true;
}

}  // namespace

std::size_t remove_abandoned_staging(const fs::path& temp_folder,
                                     std::chrono::system_clock::duration unlocked_age) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator it{temp_folder, error}, end; !error && it != end;
       it.increment(error)) {
    const fs::path& path = it->path();
    if (!is_staging_name(path.filename().string()))
      continue;
    // Never through a link, never another user's folder.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
      continue;
    HeldLock held;
    if (!abandoned(path, unlocked_age, held))
      continue;
    // The folder is ours and private: nobody else can put a link inside
    // it, and remove_all removes links rather than following them.
    std::error_code ignored;
    if (fs::remove_all(path, ignored) > 0 && !ignored)
      ++removed;
  }
  return removed;
}

std::string offered_name(std::string_view proposed_destination) {
  const fs::path destination{std::string{proposed_destination}};
  std::string name = destination.filename().string();
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name))
    return "download";
  return name;
}

Result<std::string> stage(Downloads& downloads, const std::string& address,
                          std::string_view proposed_destination, const fs::path& temp_folder,
                          base::NameRandom& random) {
  if (!downloads.staging) {
    auto staging = create_staging_folder(temp_folder, random);
    if (!staging)
      return std::unexpected(staging.error());
    downloads.staging = std::move(*staging);
  }
  auto folder = create_private_folder(downloads.staging->path(), ".tmp", random);
  if (!folder)
    return std::unexpected(folder.error());

  StagedDownload staged{offered_name(proposed_destination), std::move(*folder)};
  std::string destination = staged.payload().string();
  PendingDownloads& entry = downloads.pending[address];
  entry.staged.push_back(std::move(staged));
  ++entry.count;
  return destination;
}

std::optional<StagedDownload> claim(Downloads& downloads, const std::string& address,
                                    const std::optional<std::string>& final_path) {
  auto found = downloads.pending.find(address);
  if (found == downloads.pending.end())
    return std::nullopt;
  PendingDownloads& entry = found->second;
  if (entry.count > 0)
    --entry.count;

  std::optional<StagedDownload> taken;
  if (final_path) {
    // Only the private folder's name is compared: it is unique within the
    // staging folder, and the engine may spell the rest of the path
    // differently from the destination it was given.
    const fs::path parent = fs::path{*final_path}.parent_path();
    const fs::path folder_name = parent.filename();
    if (!folder_name.empty()) {
      auto& staged = entry.staged;
      for (std::size_t i = 0; i < staged.size(); ++i) {
        if (staged[i].folder.path().filename() != folder_name)
          continue;
        taken = std::move(staged[i]);
        if (i + 1 != staged.size())
          staged[i] = std::move(staged.back());
        staged.pop_back();
        break;
      }
    }
  }
  if (entry.count == 0)
    downloads.pending.erase(found);
  return taken;
}

}  // namespace pelt::browser
