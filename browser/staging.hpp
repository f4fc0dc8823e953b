#pragma once

// The registry of staged downloads and the folders on disk behind it. These
// functions do the registry's work only; the caller holds its lock.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/temp_name.hpp"
#include "browser/staged_download.hpp"

namespace pelt::browser {

// The downloads of one address that have started and not all ended.
struct PendingDownloads {
  // Not yet claimed by an end event; order carries no meaning.
  std::vector<StagedDownload> staged;
  unsigned count = 0;
};

// A lock on a file, held until this lets go or the process ends, however
// it ends (the kernel releases it with the last descriptor). Move-only.
class HeldLock {
 public:
  HeldLock() = default;
  explicit HeldLock(int fd) : fd_(fd) {}
  HeldLock(HeldLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldLock& operator=(HeldLock&& other) noexcept;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock();

 private:
  int fd_ = -1;
};

// The run's staging folder: `Pelt-` and six letters or digits in the
// temporary folder, with `owner.lock` inside locked for as long as the run
// lives, so that a later start can tell a folder whose run has ended.
struct StagingFolder {
  HeldLock lock;  // let go after the folder is gone (members end in reverse)
  OwnedFolder folder;

  const std::filesystem::path& path() const { return folder.path(); }
};

struct Downloads {
  // Keyed by the download's address, compared as exact text.
  std::map<std::string, PendingDownloads, std::less<>> pending;
  // Created by the first download, then kept until the registry is emptied.
  std::optional<StagingFolder> staging;
};

inline constexpr std::string_view kStagingPrefix = "Pelt-";
inline constexpr std::string_view kStagingLock = "owner.lock";

// Creates a new folder `prefix` + 6 random letters or digits in `parent`,
// readable by its owner only. A name that exists already is never reused: a
// new one is drawn, up to 65536 attempts; any other error ends at once.
Result<OwnedFolder> create_private_folder(const std::filesystem::path& parent,
                                          std::string_view prefix, base::NameRandom& random);

// Creates the run's staging folder in `temp_folder` and locks it as ours.
Result<StagingFolder> create_staging_folder(const std::filesystem::path& temp_folder,
                                            base::NameRandom& random);

// Removes from `temp_folder` the staging folders whose run has ended (it
// was killed or crashed with a download waiting): folders of this user
// only, named as ours, not through symbolic links, whose `owner.lock` no
// one holds. A folder without the lock is one being created or one of an
// older version: it goes only once it has not changed for `unlocked_age`.
// Answers how many went. Any thread; errors leave a folder as it is.
std::size_t remove_abandoned_staging(
    const std::filesystem::path& temp_folder,
    std::chrono::system_clock::duration unlocked_age = std::chrono::minutes(10));

// The name offered to the browser: the last component of the engine's
// proposed destination when it is a valid UTF-8 file name, else "download".
std::string offered_name(std::string_view proposed_destination);

// Stages one download of `address`: makes the staging folder if there is
// none yet (in `temp_folder`), a private folder inside it, and records the
// download. Answers the destination the engine must write to.
Result<std::string> stage(Downloads& downloads, const std::string& address,
                          std::string_view proposed_destination,
                          const std::filesystem::path& temp_folder, base::NameRandom& random);

// Records the end of one download of `address` and takes out the staged
// download whose private folder is the parent of `final_path`, if any.
// The address's entry, with whatever it still holds, goes at a count of 0.
std::optional<StagedDownload> claim(Downloads& downloads, const std::string& address,
                                    const std::optional<std::string>& final_path);

}  // namespace pelt::browser
