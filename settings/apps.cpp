/*
 * Keeps each further app as a folder under `config_home`, named by its identifier and holding a
 * small JSON file with the display name. Creation checks the name, derives a slug, claims a folder
 * and then writes the name. Lookup goes the other way, from identifier to folder to name, and
 * listing puts each folder through that same lookup. Nothing is cached between calls, so the
 * directory tree is the only shared state.
 */
#include "settings/apps.hpp"

#include <sys/stat.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "settings/settings_file.hpp"

namespace pelt::settings {
namespace {

namespace fs = std::filesystem;

// Bounds the part taken from the name; an "app_" prefix or a "_2" suffix comes on top of it.
constexpr std::size_t kMaxSlugBody = 32;
// Past this many apps of one name the next is refused rather than searched for.
constexpr int kMaxSameName = 99;

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// Latin letters for any script; what ICU cannot load leaves the name as it
// is, and its non-ASCII characters then count as separators.
std::string to_latin(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> latin{
      icu::Transliterator::createInstance("Any-Latin; Latin-ASCII; Lower", UTRANS_FORWARD, status)};
  if (U_FAILURE(status) || latin == nullptr)
    return std::string{name};
  auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece{name.data(), static_cast<std::int32_t>(name.size())});
  latin->transliterate(text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

Result<std::string> read_name(const fs::path& folder) {
  auto bytes = base::read_small_file(folder / kAppFileName, 64 * 1024);
  if (!bytes)
    return fail(bytes.error());
  if (!*bytes)
    return fail("缺少 " + std::string{kAppFileName});
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next test.
  const auto json = nlohmann::json::parse(**bytes, nullptr, false);
  if (!json.is_object() || !json.contains("name") || !json["name"].is_string())
    return fail(std::string{kAppFileName} + " 中没有应用名称");
  // The stored name meets the same rules as a typed one, so a hand-edited file cannot bring in a
  // name that creation would refuse.
  auto name = check_app_name(json["name"].get<std::string>());
  if (!name)
    return fail(name.error());
  return *name;
}

}  // namespace

Result<std::string> check_app_name(std::string_view name) {
  while (!name.empty() && is_space(name.front())) name.remove_prefix(1);
  while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
  if (name.empty())
    return fail("请输入应用名称");
  // Counts code points, not bytes: 64 Chinese characters take 192 bytes and still pass.
  std::size_t characters = 0;
  for (std::string_view rest = name; !rest.empty(); ++characters) {
    const std::size_t length = base::utf8_sequence_length(rest);
    if (length == 0)
      return fail("应用名称不是有效的 UTF-8 文本");
    const auto first = static_cast<unsigned char>(rest[0]);
    if (length == 1 && (first < 0x20 || first == 0x7f))
      return fail("应用名称不能含有换行或其他控制字符");
    rest.remove_prefix(length);
  }
  if (characters > kMaxAppName)
    return fail("应用名称最多 " + std::to_string(kMaxAppName) + " 个字符");
  return std::string{name};
}

std::string slug_for_name(std::string_view name) {
  std::string slug;
  bool gap = false;
  for (const char raw : to_latin(name)) {
    // Lower-cases again because to_latin may have returned the name unchanged.
    const char c = raw >= 'A' && raw <= 'Z' ? static_cast<char>(raw - 'A' + 'a') : raw;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // A separator is written only once a kept character follows, so "My  App!" gives "my_app".
      // After 31 characters the '_' takes the last place, the letter is dropped, and the trim
      // below removes the '_'.
      if (gap && !slug.empty())
        slug += '_';
      gap = false;
      if (slug.size() < kMaxSlugBody)
        slug += c;
    } else {
      gap = true;
    }
    if (slug.size() >= kMaxSlugBody)
      break;
  }
  while (!slug.empty() && slug.back() == '_') slug.pop_back();
  if (slug.empty())
    return "app";
  if (slug[0] >= '0' && slug[0] <= '9')
    return "app_" + slug;
  return slug;
}

std::string app_id_for(std::string_view slug) {
  return std::string{base::kDefaultAppId} + "." + std::string{slug};
}

Result<base::AppIdentity> find_app(const fs::path& config_home, std::string_view id) {
  if (!base::is_app_id(id))
    return fail("“" + std::string{id} + "”不是应用标识" + std::string{kListAppsHint});
  // The default app is answered without touching the disk; it needs no folder or name file.
  if (id == base::kDefaultAppId)
    return base::AppIdentity{};
  const fs::path folder = config_home / std::string{id};
  std::error_code error;
  if (!fs::is_directory(folder, error))
    return fail("没有标识为 " + std::string{id} + " 的应用" + std::string{kListAppsHint});
  auto name = read_name(folder);
  if (!name)
    return fail("应用 " + std::string{id} + " 无法读取（" + name.error() + "）" +
                std::string{kListAppsHint});
  return base::AppIdentity{std::string{id}, *name};
}

std::vector<base::AppIdentity> list_apps(const fs::path& config_home) {
  std::vector<base::AppIdentity> apps{base::AppIdentity{}};
  std::vector<base::AppIdentity> further;
  std::error_code error;
  // A folder that cannot be opened yields no entries, leaving just the default app; an error
  // midway keeps what was found so far.
  for (fs::directory_iterator it{config_home, error}, end; !error && it != end;
       it.increment(error)) {
    const std::string id = it->path().filename().string();
    if (id == base::kDefaultAppId || !base::is_app_id(id))
      continue;
    // A folder without its name is one being made right now, or not one of ours.
    if (auto found = find_app(config_home, id))
      further.push_back(*found);
  }
  // Directory order is unspecified. Identifiers compare as text, so one ending in "_10" comes
  // before "_2".
  std::ranges::sort(further, {}, &base::AppIdentity::id);
  apps.insert(apps.end(), further.begin(), further.end());
  return apps;
}

Result<base::AppIdentity> create_app(const fs::path& config_home, std::string_view name) {
  auto checked = check_app_name(name);
  if (!checked)
    return fail(checked.error());
  std::error_code error;
  fs::create_directories(config_home, error);
  if (error)
    return fail("无法创建 " + config_home.string() + "：" + error.message());
  const std::string slug = slug_for_name(*checked);
  // Different names can share a slug, as "Notes" and "notes!" do; they become "notes" and
  // "notes_2".
  for (int n = 1; n <= kMaxSameName; ++n) {
    const std::string id = app_id_for(n == 1 ? slug : slug + "_" + std::to_string(n));
    if (!base::is_app_id(id))
      break;
    const fs::path folder = config_home / id;
    // The mkdir itself is the claim; testing for the folder first would let two creations pick the
    // same one.
    if (::mkdir(folder.c_str(), 0700) != 0) {
      if (errno == EEXIST)
        continue;
      return fail("无法创建 " + folder.string() + "：" + base::os_error_text(errno));
    }
    nlohmann::ordered_json file = {{"name", *checked}};
    // Until this write succeeds the folder has no name and list_apps skips it. On failure it is
    // removed, which frees the slug, and the write's error is the one reported.
    if (auto stored = base::replace_file(folder, kAppFileName, file.dump(2) + "\n"); !stored) {
      fs::remove_all(folder, error);
      return fail(stored.error());
    }
    return base::AppIdentity{id, *checked};
  }
  return fail("名为“" + *checked + "”的应用已经太多了");
}

// Expects an `id` that find_app or list_apps has accepted, as it is joined to the path unchecked.
Result<Config> load_app_config(const fs::path& config_home, std::string_view id) {
  return load_config(config_home / std::string{id});
}

}  // namespace pelt::settings
