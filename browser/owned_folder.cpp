/*
 * Moves and removal both leave an empty path, which marks an owner with nothing to delete.
 */
#include "browser/owned_folder.hpp"

#include <utility>

namespace pelt::browser {

OwnedFolder::OwnedFolder(OwnedFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

OwnedFolder& OwnedFolder::operator=(OwnedFolder&& other) noexcept {
  // Self-assignment would otherwise delete the folder still owned.
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void OwnedFolder::remove() noexcept {
  if (path_.empty())
    return;
  std::error_code ignored;
  // Without the error argument, a failed deletion would throw out of this noexcept function and
  // terminate the program.
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

}  // namespace pelt::browser
