#include "browser/staging.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/json_text.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"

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
                                          platform::NameRandom& random) {
  std::error_code error;
  const fs::path base = fs::absolute(parent, error);
  if (error)
    return fail(error.message() + " at path " + platform::json_quote(parent.string()));
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    if (attempt == kReseedAttempt)
      random.reseed();
    fs::path path = base / platform::random_name(prefix, random);
    if (::mkdir(path.c_str(), kPrivateFolder) == 0) {
      // The process's umask may only take bits away; other users get none.
      OwnedFolder folder{std::move(path)};
      ::chmod(folder.path().c_str(), kPrivateFolder);
      return folder;
    }
    if (errno != EEXIST)
      return fail(platform::os_error_text(errno) + " at path " +
                  platform::json_quote(path.string()));
  }
  return fail("too many temporary files exist at path " + platform::json_quote(base.string()));
}

std::string offered_name(std::string_view proposed_destination) {
  const fs::path destination{std::string{proposed_destination}};
  std::string name = destination.filename().string();
  if (name.empty() || name == "." || name == ".." || !platform::is_valid_utf8(name))
    return "download";
  return name;
}

Result<std::string> stage(Downloads& downloads, const std::string& address,
                          std::string_view proposed_destination, const fs::path& temp_folder,
                          platform::NameRandom& random) {
  if (!downloads.staging) {
    auto staging = create_private_folder(temp_folder, "Pelt-", random);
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
