/*
 * Turns locale names and a folder's file names into spell-checking languages. Locale names are cut
 * down to candidates in order of preference, and a .dic file counts only with its .aff partner.
 * The default choice is the candidates found among the installed languages, compared exactly, case
 * included.
 */
#include "platform/spelling.hpp"

#include <algorithm>

namespace pelt::platform {
namespace {

bool is_letters(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace

std::vector<std::string> spelling_candidates(std::span<const std::string> locale_names) {
  std::vector<std::string> candidates;
  // The first occurrence keeps its place: de_CH then de_DE gives de_CH, de, de_DE.
  auto add = [&](std::string name) {
    if (std::ranges::find(candidates, name) == candidates.end())
      candidates.push_back(std::move(name));
  };
  for (std::string_view name : locale_names) {
    name = name.substr(0, name.find_first_of(".@"));
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    // "C" and "POSIX" name no language; anything else odd is left out too.
    if (!is_letters(language) || language.size() > 3 || language == "C")
      continue;
    if (underscore != std::string_view::npos) {
      const std::string_view country = name.substr(underscore + 1);
      // A region that is not all letters is dropped but its language stays: es_419 gives only es.
      if (is_letters(country))
        add(std::string{name});
    }
    add(std::string{language});
  }
  return candidates;
}

std::vector<std::string> dictionary_languages(std::span<const std::string> file_names) {
  std::vector<std::string> languages;
  for (std::string_view name : file_names) {
    // The size check rejects a bare ".dic", which would name an empty language.
    if (!name.ends_with(".dic") || name.size() == 4)
      continue;
    const std::string_view language = name.substr(0, name.size() - 4);
    if (std::ranges::find(file_names, std::string{language} + ".aff") != file_names.end())
      languages.emplace_back(language);
  }
  std::ranges::sort(languages);
  // unique drops only neighbouring repeats, so the sort must come first.
  const auto repeats = std::ranges::unique(languages);
  languages.erase(repeats.begin(), repeats.end());
  return languages;
}

std::vector<std::string> default_spelling(std::span<const std::string> installed,
                                          std::span<const std::string> locale_names) {
  std::vector<std::string> chosen;
  for (auto& candidate : spelling_candidates(locale_names)) {
    if (std::ranges::find(installed, candidate) != installed.end())
      chosen.push_back(std::move(candidate));
  }
  // Added without checking `installed`, so the result is never empty.
  if (chosen.empty())
    chosen.emplace_back(kFallbackSpelling);
  return chosen;
}

}  // namespace pelt::platform
