#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelt::settings {

// What is wrong with a text as one of `spell_languages`, if anything. A
// tag is written as the web writes it, "en-US": a language ICU knows
// ("de", "ast"), then optionally a script ("Latn"), a country ICU knows
// ("DE") or a region of three digits, and variants ("frami"), joined by
// "-", each part in its usual case.
std::optional<std::string> language_tag_fault(std::string_view tag);

// The tag of a language as the spell checker names it ("de_DE" gives
// "de-DE"), or nothing for a name that is not a tag as above.
std::optional<std::string> tag_of_checker_language(std::string_view name);

// The spell checker's name for a tag ("de-DE" gives "de_DE").
std::string checker_language_of(std::string_view tag);

// The language's name in Chinese ("德语（德国）"), or the tag itself where
// ICU has no name for its language.
std::string language_name(std::string_view tag);

}  // namespace pelt::settings
