#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/web_views.hpp"
#include "settings/config.hpp"

namespace pelt::app {

// The checker's languages for the record's `spell_languages`: nothing for
// its defaults.
std::optional<std::vector<std::string>> checker_languages_of(const settings::Config& config);

// What the form offers: {"installed": [{"tag": "de-DE", "name": "德语（德国）"}, …],
// "default": ["en-US"]}, by tags; a dictionary whose name is no language
// tag is left out.
std::string spelling_choices_json(const platform::SpellingDictionaries& dictionaries);

}  // namespace pelt::app
