#pragma once

#include <string>

#include "browser/owned_folder.hpp"

namespace pelt::browser {

// One started download: the name to offer the browser and the download's
// private folder, which holds the file as `payload`. Letting go of it
// deletes the folder with the file.
struct StagedDownload {
  std::string name;  // UTF-8
  OwnedFolder folder;

  std::filesystem::path payload() const { return folder.path() / "payload"; }
};

}  // namespace pelt::browser
