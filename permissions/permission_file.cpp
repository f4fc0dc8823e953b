/*
 * Turns the table of remembered permissions into JSON text and back, and reads and writes the file
 * that holds it. Reading is strict: load_permissions() returns either the whole table or an empty
 * one with the reason. Writes may come out of order, so PermissionFile goes by each change's
 * generation under a lock.
 */
#include "permissions/permission_file.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/atomic_file.hpp"
#include "settings/settings_file.hpp"
#include "url/url.hpp"

namespace pelt::permissions {
namespace {

constexpr std::string_view kAllow = "allow";
constexpr std::string_view kDeny = "deny";

std::string in_quotes(std::string_view text) {
  return "“" + std::string{text} + "”";
}

}  // namespace

// Only http and https origins with a host count as websites; all others give none, which callers
// take as "never ask".
std::optional<std::string> site_origin(std::string_view origin) {
  auto parsed = url::parse_url(origin);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host ||
      parsed->host->empty())
    return std::nullopt;
  return parsed->origin();
}

// One bad entry fails the whole text, and the entries already read are dropped with the local
// table.
Result<PermissionTable> parse_permissions(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded())
    return fail("内容不是有效的 JSON");
  if (!json.is_object())
    return fail("内容不是一个 JSON 对象");
  PermissionTable table;
  for (const auto& [origin, kinds] : json.items()) {
    // Only the one serialized form counts: a key that names the same
    // origin differently was not written by the program.
    if (site_origin(origin) != origin)
      return fail(in_quotes(origin) + " 不是网站的来源");
    if (!kinds.is_object())
      return fail(in_quotes(origin) + " 的权限不是一个 JSON 对象");
    auto& answers = table[origin];
    for (const auto& [name, value] : kinds.items()) {
      const auto kind = kind_from_name(name);
      if (!kind)
        return fail(in_quotes(origin) + " 的 " + in_quotes(name) + " 不是已知的权限");
      if (!value.is_string() || (value != kAllow && value != kDeny))
        return fail(in_quotes(origin) + " 的 " + in_quotes(name) + " 既不是 allow 也不是 deny");
      answers[*kind] = value == kAllow ? Decision::allow : Decision::deny;
    }
  }
  return table;
}

std::string format_permissions(const PermissionTable& table) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [origin, answers] : table) {
    nlohmann::ordered_json kinds = nlohmann::ordered_json::object();
    for (const auto& [kind, decision] : answers)
      kinds[std::string{kind_name(kind)}] = decision == Decision::allow ? kAllow : kDeny;
    json[origin] = std::move(kinds);
  }
  return json.dump(2) + "\n";
}

Result<std::filesystem::path> permissions_folder() {
  return settings::data_folder();
}

LoadedPermissions load_permissions(const std::filesystem::path& folder) {
  auto bytes = base::read_small_file(folder / kPermissionsFileName);
  if (!bytes)
    return {{}, "无法读取：" + bytes.error()};
  // The read succeeded but there is no content: an empty table without a reason, so start() logs
  // nothing.
  if (!*bytes)
    return {};
  auto table = parse_permissions(**bytes);
  if (!table)
    return {{}, table.error()};
  return {std::move(*table), std::nullopt};
}

Status PermissionFile::write(const PermissionWrite& change) {
  std::lock_guard lock{mutex_};
  // If change 5 gets the lock before change 4, `written_` is 5 and 4 is skipped, which counts as
  // success.
  if (change.generation <= written_)
    return {};  // a newer state is on disk already
  if (change.bytes) {
    if (auto replaced = base::replace_file(folder_, kPermissionsFileName, *change.bytes); !replaced)
      return replaced;
  } else {
    std::error_code error;
    // Removing a file that is not there sets no error, so forgetting twice succeeds.
    std::filesystem::remove(folder_ / kPermissionsFileName, error);
    if (error)
      return fail(error.message());
  }
  // Reached only after success, so a failed change can be tried again under the same number.
  written_ = change.generation;
  return {};
}

}  // namespace pelt::permissions
