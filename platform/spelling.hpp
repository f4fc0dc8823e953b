#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelt::platform {

// The spell-checking languages to try for the user's locale, best first,
// from the locale's names as the C library spells them ("de_CH.UTF-8@euro",
// "de_CH", "de", "C"): language and country, then the language alone; no
// codeset or modifier, no "C" or "POSIX", no repeats. The checker keeps
// those it has a dictionary for.
std::vector<std::string> spelling_candidates(std::span<const std::string> locale_names);

// The language checked when the locale has none with a dictionary.
inline constexpr std::string_view kFallbackSpelling = "en_US";

// The languages of the dictionaries among a folder's file names, as the
// checker names them: "de_DE" for de_DE.dic beside de_DE.aff (a word list
// without its rules loads nothing). Sorted, no repeats.
std::vector<std::string> dictionary_languages(std::span<const std::string> file_names);

// What the checker checks unless told otherwise: the locale's candidates
// (spelling_candidates) that have a dictionary, best first, else the
// fallback.
std::vector<std::string> default_spelling(std::span<const std::string> installed,
                                          std::span<const std::string> locale_names);

}  // namespace pelt::platform
