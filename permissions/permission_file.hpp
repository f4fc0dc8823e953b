#pragma once

// The user's answers to websites' permission requests, kept in
// `permissions.json` in the program's data folder:
//
//   {
//     "https://chat.example.com": {"notifications": "allow", "microphone": "deny"}
//   }
//
// The file is the program's own but anyone could have edited it, so it is
// read as outside input: one thing wrong with it and the whole file is
// ignored (the user is asked again) rather than half trusted.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "permissions/kinds.hpp"

namespace pelt::permissions {

enum class Decision { allow, deny };

// Origin ("scheme://host[:port]") → kind → the user's answer.
using PermissionTable = std::map<std::string, std::map<PermissionKind, Decision>, std::less<>>;

inline constexpr std::string_view kPermissionsFileName = "permissions.json";

// The origin of an http or https page in its one serialized form, or none
// for any other kind of page: only websites are asked and remembered.
std::optional<std::string> site_origin(std::string_view origin);

// Reads the file's text; the error says what is wrong, in the program's
// words.
Result<PermissionTable> parse_permissions(std::string_view text);
std::string format_permissions(const PermissionTable& table);

// The folder the file lives in: the program's data folder.
Result<std::filesystem::path> permissions_folder();

struct LoadedPermissions {
  PermissionTable table;
  // Why the file's content was not used; none when it was, or when there
  // is no file.
  std::optional<std::string> ignored;
};

LoadedPermissions load_permissions(const std::filesystem::path& folder);

// One state of the file to write: the bytes, or none to remove the file.
// Generations grow with every change, so a write that was overtaken by a
// newer one is skipped.
struct PermissionWrite {
  std::uint64_t generation = 0;
  std::optional<std::string> bytes;
};

// Writes the file off the UI thread, one write at a time, atomically (the
// old or the new content, never a part of one).
class PermissionFile {
 public:
  explicit PermissionFile(std::filesystem::path folder) : folder_(std::move(folder)) {}
  Status write(const PermissionWrite& change);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::uint64_t written_ = 0;
};

}  // namespace pelt::permissions
