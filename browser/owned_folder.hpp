#pragma once

#include <filesystem>

namespace pelt::browser {

// A folder with the duty to remove it: when the owner lets go, the folder
// and everything in it are deleted and any error is ignored. Move-only, so
// exactly one owner is ever responsible.
class OwnedFolder {
 public:
  OwnedFolder() = default;
  explicit OwnedFolder(std::filesystem::path path) : path_(std::move(path)) {}
  OwnedFolder(OwnedFolder&& other) noexcept;
  OwnedFolder& operator=(OwnedFolder&& other) noexcept;
  OwnedFolder(const OwnedFolder&) = delete;
  OwnedFolder& operator=(const OwnedFolder&) = delete;
  ~OwnedFolder() { remove(); }

  const std::filesystem::path& path() const { return path_; }

  // Deletes the folder now; afterwards the object owns nothing.
  void remove() noexcept;

 private:
  std::filesystem::path path_;
};

}  // namespace pelt::browser
