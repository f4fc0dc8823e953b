/*
 * Checks language tags against ICU's code lists and converts between a tag, the spell checker's
 * name and a name to show. A tag is split at its dashes and its parts are matched in order:
 * language, optional script, optional region, then variants. Both the fault message and the
 * conversion from a checker name rest on that one test. The opposite conversion only swaps
 * separators and tests nothing, and the display name uses it to form the locale id ICU is asked
 * about.
 */
#include "settings/language_tag.hpp"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/json_text.hpp"

namespace pelt::settings {
namespace {

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// ICU's code lists carry no count; a null pointer ends them.
bool listed(const char* const* list, std::string_view code) {
  for (; *list != nullptr; ++list) {
    if (code == *list)
      return true;
  }
  return false;
}

// The shape is tested before the lookup, so "EN" or "e" is refused without walking ICU's list.
bool is_known_language(std::string_view part) {
  return part.size() >= 2 && part.size() <= 3 && std::ranges::all_of(part, is_lower) &&
         listed(uloc_getISOLanguages(), part);
}

bool is_script(std::string_view part) {
  return part.size() == 4 && is_upper(part[0]) && std::ranges::all_of(part.substr(1), is_lower);
}

// Three digits such as "419" pass on their shape alone; only two-letter codes are looked up.
bool is_known_region(std::string_view part) {
  if (part.size() == 3)
    return std::ranges::all_of(part, is_digit);
  return part.size() == 2 && std::ranges::all_of(part, is_upper) &&
         listed(uloc_getISOCountries(), part);
}

// Five to eight lower-case letters or digits pass, as "frami" does; four characters pass only with
// a digit in front, so "1996" is a variant and "abcd" is not.
bool is_variant(std::string_view part) {
  const bool alnum = std::ranges::all_of(part, [](char c) { return is_lower(c) || is_digit(c); });
  if (!alnum)
    return false;
  return (part.size() >= 5 && part.size() <= 8) || (part.size() == 4 && is_digit(part[0]));
}

// Empty parts are kept: "en--US" gives "en", "" and "US", and the empty one then fails every test.
// Even an empty tag yields one part, so callers may read parts[0]. The views point into the
// caller's text.
std::vector<std::string_view> parts_of(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dash = tag.find('-', start);
    parts.push_back(tag.substr(start, dash - start));
    if (dash == std::string_view::npos)
      return parts;
    start = dash + 1;
  }
}

bool is_known_tag(std::string_view tag) {
  // Longer than any dictionary's name: nothing to look up.
  if (tag.size() > 64)
    return false;
  const auto parts = parts_of(tag);
  if (!is_known_language(parts[0]))
    return false;
  // The index moves only when a part matches, which makes script and region optional but fixes
  // their order. In "en-US-Latn" the region takes "US", and "Latn" is then tried as a variant and
  // refused for its capital.
  std::size_t i = 1;
  if (i < parts.size() && is_script(parts[i]))
    ++i;
  if (i < parts.size() && is_known_region(parts[i]))
    ++i;
  for (; i < parts.size(); ++i) {
    if (!is_variant(parts[i]))
      return false;
  }
  return true;
}

std::string utf8_of(const UChar* text, std::int32_t length) {
  // One UTF-16 unit needs at most three bytes of UTF-8, and a surrogate pair needs four for its
  // two units, so three per unit plus one for the terminator is enough: 4 units get 13 bytes.
  std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
  std::int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &written, text, length, &status);
  if (U_FAILURE(status))
    return {};
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::optional<std::string> language_tag_fault(std::string_view tag) {
  if (is_known_tag(tag))
    return {};
  return "invalid value: string " + base::json_quote(tag) +
         ", expected a language tag such as \"en-US\"";
}

std::optional<std::string> tag_of_checker_language(std::string_view name) {
  std::string tag{name};
  std::ranges::replace(tag, '_', '-');
  if (!is_known_tag(tag))
    return {};
  return tag;
}

std::string checker_language_of(std::string_view tag) {
  std::string name{tag};
  std::ranges::replace(name, '-', '_');
  return name;
}

std::string language_name(std::string_view tag) {
  const std::string id = checker_language_of(tag);
  // ICU answers a language it has no name for with its code, and says so.
  std::array<UChar, 64> language{};
  // The language is asked about alone first, because this warning is what tells a real name from
  // an echoed code; the full name is fetched only after that.
  UErrorCode status = U_ZERO_ERROR;
  uloc_getDisplayLanguage(id.c_str(), "zh", language.data(),
                          static_cast<std::int32_t>(language.size()), &status);
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING)
    return std::string{tag};
  std::array<UChar, 256> name{};
  status = U_ZERO_ERROR;
  const std::int32_t length = uloc_getDisplayName(id.c_str(), "zh", name.data(),
                                                  static_cast<std::int32_t>(name.size()), &status);
  if (U_FAILURE(status) || length <= 0)
    return std::string{tag};
  std::string text = utf8_of(name.data(), std::min(length, static_cast<std::int32_t>(name.size())));
  return text.empty() ? std::string{tag} : text;
}

}  // namespace pelt::settings
