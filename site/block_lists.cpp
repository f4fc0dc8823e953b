#include "site/block_lists.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "base/atomic_file.hpp"
#include "base/os_error.hpp"

namespace pelt::site {
namespace {

// Changes when the conversion does, so a new program compiles afresh.
constexpr std::string_view kStampHeader = "pelt content filters 1\n";

std::optional<std::size_t> number_line(std::string_view& text, std::string_view name) {
  if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != ' ')
    return std::nullopt;
  text.remove_prefix(name.size() + 1);
  const auto end = text.find('\n');
  if (end == std::string_view::npos || end == 0)
    return std::nullopt;
  std::size_t value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + end, value);
  if (error != std::errc{} || stop != text.data() + end)
    return std::nullopt;
  text.remove_prefix(end + 1);
  return value;
}

}  // namespace

std::vector<std::filesystem::path> block_list_paths() {
  std::vector<std::filesystem::path> lists;
  if (const char* chosen = std::getenv(std::string{kTestListsVariable}.c_str())) {
    std::string_view rest = chosen;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      if (colon != 0)
        lists.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos)
        break;
      rest.remove_prefix(colon + 1);
    }
    return lists;
  }
  for (std::string_view name : kListFiles)
    lists.push_back(std::filesystem::path{kDebianListFolder} / name);
  return lists;
}

Result<std::string> lists_stamp(const std::vector<std::filesystem::path>& lists) {
  if (lists.empty())
    return fail(std::string{"no list"});
  std::string stamp{kStampHeader};
  for (const auto& list : lists) {
    struct stat info {};
    if (::stat(list.c_str(), &info) != 0)
      return fail(list.string() + ": " + base::os_error_text(errno));
    if (!S_ISREG(info.st_mode))
      return fail(list.string() + ": " + base::os_error_text(EISDIR));
    stamp += list.string();
    stamp += ' ';
    stamp += std::to_string(info.st_size);
    stamp += ' ';
    stamp += std::to_string(info.st_mtim.tv_sec);
    stamp += '.';
    stamp += std::to_string(info.st_mtim.tv_nsec);
    stamp += '\n';
  }
  return stamp;
}

std::string compiled_text(const CompiledLists& compiled) {
  return compiled.stamp + "parts " + std::to_string(compiled.parts) + "\nkept " +
         std::to_string(compiled.kept) + "\nskipped " + std::to_string(compiled.skipped) + "\n";
}

std::optional<CompiledLists> read_compiled(std::string_view text) {
  if (!text.starts_with(kStampHeader))
    return std::nullopt;
  const auto parts_at = text.find("\nparts ");
  if (parts_at == std::string_view::npos)
    return std::nullopt;
  CompiledLists compiled;
  compiled.stamp = std::string{text.substr(0, parts_at + 1)};
  std::string_view rest = text.substr(parts_at + 1);
  const auto parts = number_line(rest, "parts");
  const auto kept = parts ? number_line(rest, "kept") : std::nullopt;
  const auto skipped = kept ? number_line(rest, "skipped") : std::nullopt;
  if (!skipped || !rest.empty() || *parts > kMostFilterParts)
    return std::nullopt;
  compiled.parts = *parts;
  compiled.kept = *kept;
  compiled.skipped = *skipped;
  return compiled;
}

std::vector<std::string> filter_identifiers(std::size_t parts) {
  std::vector<std::string> identifiers;
  for (std::size_t i = 0; i < parts; ++i)
    identifiers.push_back(std::string{kFilterPrefix} + std::to_string(i));
  return identifiers;
}

Result<FilterConversion> convert_lists(const std::vector<std::filesystem::path>& lists) {
  FilterConverter converter;
  for (const auto& list : lists) {
    auto text = base::read_small_file(list, kListLimit);
    if (!text)
      return fail(list.string() + ": " + text.error());
    if (!*text)
      return fail(list.string() + ": " + base::os_error_text(ENOENT));
    converter.add_list(**text);
  }
  return std::move(converter).finish();
}

}  // namespace pelt::site
