#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/folders.hpp"

namespace pelt::settings::testing {

// A fresh private folder for one test, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& base = platform::temp_folder()) {
    std::string pattern = (base / "pelt-settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make everything removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pelt::settings::testing
