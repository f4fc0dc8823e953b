/*
 * Translates between the settings' language tags and the spelling checker's own names, one
 * function for each direction.
 */
#include "app/spelling.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "settings/language_tag.hpp"

namespace pelt::app {

std::optional<std::vector<std::string>> checker_languages_of(const settings::Config& config) {
  // An absent list gives nullopt, while a list that is present but empty gives an empty vector.
  if (!config.spell_languages)
    return std::nullopt;
  std::vector<std::string> languages;
  for (const auto& tag : *config.spell_languages) {
    std::string name = settings::checker_language_of(tag);
    // Different tags may map to one checker name; the first keeps its place in the order and later
    // ones are dropped.
    if (std::ranges::find(languages, name) == languages.end())
      languages.push_back(std::move(name));
  }
  return languages;
}

std::string spelling_choices_json(const platform::SpellingDictionaries& dictionaries) {
  // Made an array from the start: a default JSON value is null, and with no dictionaries the text
  // would hold null instead of [].
  nlohmann::json installed = nlohmann::json::array();
  for (const auto& language : dictionaries.installed) {
    const auto tag = settings::tag_of_checker_language(language);
    if (tag)
      installed.push_back({{"tag", *tag}, {"name", settings::language_name(*tag)}});
  }
  nlohmann::json defaults = nlohmann::json::array();
  for (const auto& language : dictionaries.defaults) {
    if (const auto tag = settings::tag_of_checker_language(language))
      defaults.push_back(*tag);
  }
  return nlohmann::json{{"installed", installed}, {"default", defaults}}.dump();
}

}  // namespace pelt::app
