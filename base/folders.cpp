/*
 * Works out per-user folder paths from environment variables with fixed fallbacks, and locates the
 * running program. The config, data and cache lookups share under_home, which asks for the home
 * folder only when their own variable gives no absolute path. Nothing here creates a folder or
 * checks that one exists, and no answer is kept between calls.
 */
#include "base/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/os_error.hpp"

namespace pelt::base {
namespace {

// Only absolute values count: the XDG rules say a relative one is invalid
// and must be ignored.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  std::filesystem::path path{value};
  if (!path.is_absolute())
    return std::nullopt;
  return path;
}

Result<std::filesystem::path> home_folder() {
  if (auto home = absolute_env("HOME"))
    return *home;
  // getpwuid answers with a pointer into static storage that a later call may overwrite, so pw_dir
  // is copied into a path at once.
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return std::filesystem::path{entry->pw_dir};
  }
  return fail("无法确定用户主目录");
}

Result<std::filesystem::path> under_home(const char* variable, const char* fallback) {
  if (auto path = absolute_env(variable))
    return *path;
  auto home = home_folder();
  if (!home)
    return home;
  return *home / fallback;
}

}  // namespace

Result<std::filesystem::path> config_home() {
  return under_home("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> data_home() {
  return under_home("XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> cache_home() {
  return under_home("XDG_CACHE_HOME", ".cache");
}

Result<std::filesystem::path> runtime_home() {
  if (auto path = absolute_env("XDG_RUNTIME_DIR"))
    return *path;
  // The user id keeps users apart in a shared temp folder: uid 1000 without TMPDIR gets
  // /tmp/pelt-runtime-1000.
  return temp_folder() / ("pelt-runtime-" + std::to_string(getuid()));
}

std::filesystem::path temp_folder() {
  if (auto path = absolute_env("TMPDIR"))
    return *path;
  return "/tmp";
}

Result<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return fail("无法确定程序自身的位置：" + os_error_text(error.value()));
  return path;
}

bool on_path_as(std::string_view name, const std::filesystem::path& program) {
  const char* search = std::getenv("PATH");
  if (search == nullptr)
    return false;
  std::string_view rest{search};
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry is the working folder, which a desktop's launcher
    // does not share with this run: it is passed over.
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path{folder} / name;
      std::error_code error;
      // access alone would also accept a folder, where X_OK means search permission, so the file
      // type is tested too.
      if (access(candidate.c_str(), X_OK) == 0 &&
          std::filesystem::is_regular_file(candidate, error)) {
        // The first match decides even when it is another file, because a shell would stop there
        // as well.
        return std::filesystem::equivalent(candidate, program, error) && !error;
      }
    }
    if (colon == std::string_view::npos)
      return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace pelt::base
