/*
 * Works out per-user folders from the environment and the running program's path from /proc. The
 * config and data folders fall back to a place under the home folder, the runtime folder to one
 * under the temp folder. Paths are only computed: no folder is created or checked for existence.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/os_error.hpp"

namespace pelt::platform {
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
  // getpwuid() returns storage that a later call may overwrite, so the folder is copied into a
  // path at once.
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
  // With HOME=/home/ann and XDG_DATA_HOME unset, empty or relative, data_home() gives
  // /home/ann/.local/share.
  return *home / fallback;
}

}  // namespace

Result<std::filesystem::path> config_home() {
  return under_home("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> data_home() {
  return under_home("XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> runtime_home() {
  if (auto path = absolute_env("XDG_RUNTIME_DIR"))
    return *path;
  // The user id keeps users sharing one temp folder apart: uid 1000 without TMPDIR gets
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

}  // namespace pelt::platform
