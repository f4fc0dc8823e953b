#pragma once

// The ad and tracker lists the program blocks with (EasyList and
// EasyPrivacy as Debian ships them), and the record of what was compiled
// from them, which lets a later start use the engine's compiled filters as
// long as the lists have not changed.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "site/filter_rules.hpp"

namespace pelt::site {

// Debian's copies, from the package webext-ublock-origin-chromium.
inline constexpr std::string_view kDebianListFolder =
    "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist";
inline constexpr std::string_view kListFiles[] = {"easylist.txt", "easyprivacy.txt"};
// Tests point the program at lists of their own with this variable (paths
// joined with ":"); nothing else reads it.
inline constexpr std::string_view kTestListsVariable = "PELT_TEST_FILTER_LISTS";
// No list is read beyond this.
inline constexpr std::size_t kListLimit = 64 * 1024 * 1024;
// The filters' names in the engine's store, one per part.
inline constexpr std::string_view kFilterPrefix = "pelt-blocking-";

std::vector<std::filesystem::path> block_list_paths();

// The lists as they are now (their paths, sizes and modification times) in
// one text; an error names a list that is missing or cannot be looked at.
Result<std::string> lists_stamp(const std::vector<std::filesystem::path>& lists);

// What a compile made, kept beside the engine's store.
struct CompiledLists {
  std::string stamp;  // lists_stamp of the lists it was made from
  std::size_t parts = 0;
  std::size_t kept = 0;
  std::size_t skipped = 0;

  friend bool operator==(const CompiledLists&, const CompiledLists&) = default;
};
inline constexpr std::string_view kCompiledFile = "compiled.txt";

std::string compiled_text(const CompiledLists& compiled);
// None for a text that is not one compiled_text wrote.
std::optional<CompiledLists> read_compiled(std::string_view text);

std::vector<std::string> filter_identifiers(std::size_t parts);

// Reads and converts the lists; an error names a list that cannot be read.
Result<FilterConversion> convert_lists(const std::vector<std::filesystem::path>& lists);

}  // namespace pelt::site
