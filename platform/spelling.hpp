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

}  // namespace pelt::platform
