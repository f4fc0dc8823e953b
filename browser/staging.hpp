#pragma once

// The registry of staged downloads and the folders on disk behind it. These
// functions do the registry's work only; the caller holds its lock.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/staged_download.hpp"
#include "platform/result.hpp"
#include "platform/temp_name.hpp"

namespace pelt::browser {

// The downloads of one address that have started and not all ended.
struct PendingDownloads {
  // Not yet claimed by an end event; order carries no meaning.
  std::vector<StagedDownload> staged;
  unsigned count = 0;
};

struct Downloads {
  // Keyed by the download's address, compared as exact text.
  std::map<std::string, PendingDownloads, std::less<>> pending;
  // Created by the first download, then kept until the registry is emptied.
  std::optional<OwnedFolder> staging;
};

// Creates a new folder `prefix` + 6 random letters or digits in `parent`,
// readable by its owner only. A name that exists already is never reused: a
// new one is drawn, up to 65536 attempts; any other error ends at once.
Result<OwnedFolder> create_private_folder(const std::filesystem::path& parent,
                                          std::string_view prefix, platform::NameRandom& random);

// The name offered to the browser: the last component of the engine's
// proposed destination when it is a valid UTF-8 file name, else "download".
std::string offered_name(std::string_view proposed_destination);

// Stages one download of `address`: makes the staging folder if there is
// none yet (in `temp_folder`), a private folder inside it, and records the
// download. Answers the destination the engine must write to.
Result<std::string> stage(Downloads& downloads, const std::string& address,
                          std::string_view proposed_destination,
                          const std::filesystem::path& temp_folder, platform::NameRandom& random);

// Records the end of one download of `address` and takes out the staged
// download whose private folder is the parent of `final_path`, if any.
// The address's entry, with whatever it still holds, goes at a count of 0.
std::optional<StagedDownload> claim(Downloads& downloads, const std::string& address,
                                    const std::optional<std::string>& final_path);

}  // namespace pelt::browser
