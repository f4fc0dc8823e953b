#include "base/leftover_temp_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "base/temp_name.hpp"

namespace pelt::base {
namespace {

std::chrono::system_clock::time_point changed_at(const struct stat& info) {
  using namespace std::chrono;
  return system_clock::time_point{duration_cast<system_clock::duration>(
      seconds{info.st_mtim.tv_sec} + nanoseconds{info.st_mtim.tv_nsec})};
}

}  // namespace

std::size_t remove_leftover_temp_files(const std::filesystem::path& folder,
                                       std::chrono::system_clock::time_point now,
                                       std::chrono::system_clock::duration min_age) {
  // Every look and removal goes through the folder's descriptor, so a
  // folder swapped for a link while this runs is never followed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return 0;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!is_temp_file_name(name))
      continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::getuid())
      continue;
    // A file changed in the future by this clock is as fresh as can be.
    if (now - changed_at(info) < min_age)
      continue;
    if (::unlinkat(fd, entry->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(listing);
  return removed;
}

std::size_t remove_leftover_temp_files(const std::filesystem::path& folder) {
  return remove_leftover_temp_files(folder, std::chrono::system_clock::now(), kLeftoverTempAge);
}

}  // namespace pelt::base
