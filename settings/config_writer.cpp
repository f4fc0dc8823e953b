/*
 * Builds the JSON text of a settings record by appending to one string, indented for the file or
 * without whitespace for the pages. Both functions write url, shortcut and keys unconditionally
 * and the other members only when they are set, in the same order. Text goes through
 * base::json_quote, which supplies the quotes, while numbers and booleans are appended as they
 * are. The two functions share no code, so a new member has to be added to both.
 */
#include "settings/config_writer.hpp"

#include "base/json_text.hpp"

namespace pelt::settings {

std::string to_pretty_json(const Config& config) {
  // The first member has no comma before it and every later piece brings its own, so an optional
  // member can be left out without leaving a stray comma.
  std::string out = "{\n  \"url\": ";
  out += base::json_quote(config.url);
  out += ",\n  \"shortcut\": ";
  out += base::json_quote(config.shortcut);
  out += ",\n  \"keys\": ";
  // An empty list stays on one line; keys 17 and 75 come out as "[", 17 and 75 on lines of their
  // own indented by four spaces, then "]" indented by two.
  if (config.keys.empty()) {
    out += "[]";
  } else {
    out += '[';
    for (std::size_t i = 0; i < config.keys.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      out += std::to_string(config.keys[i]);
    }
    out += "\n  ]";
  }
  // Written only when on, so files of everyone who never turns it on stay
  // as they were.
  if (config.keep_site_links)
    out += ",\n  \"keep_site_links\": true";
  if (!config.proxy.empty()) {
    out += ",\n  \"proxy\": ";
    out += base::json_quote(config.proxy);
  }
  // Written only once the user has chosen: until then the locale decides.
  if (config.spell_languages) {
    out += ",\n  \"spell_languages\": ";
    // A list that is present but empty is still written: "[]" records that the user chose no
    // language, which a missing member would not.
    if (config.spell_languages->empty()) {
      out += "[]";
    } else {
      out += '[';
      for (std::size_t i = 0; i < config.spell_languages->size(); ++i) {
        out += i == 0 ? "\n    " : ",\n    ";
        out += base::json_quote((*config.spell_languages)[i]);
      }
      out += "\n  ]";
    }
  }
  if (config.block_ads)
    out += ",\n  \"block_ads\": true";
  if (config.sleep_when_hidden != 0)
    out += ",\n  \"sleep_when_hidden\": " + std::to_string(config.sleep_when_hidden);
  if (config.memory_limit_mb != 0)
    out += ",\n  \"memory_limit_mb\": " + std::to_string(config.memory_limit_mb);
  out += "\n}";
  return out;
}

std::string to_compact_json(const Config& config) {
  std::string out = "{\"url\":";
  out += base::json_quote(config.url);
  out += ",\"shortcut\":";
  out += base::json_quote(config.shortcut);
  out += ",\"keys\":[";
  for (std::size_t i = 0; i < config.keys.size(); ++i) {
    if (i > 0)
      out += ',';
    out += std::to_string(config.keys[i]);
  }
  out += ']';
  if (config.keep_site_links)
    out += ",\"keep_site_links\":true";
  if (!config.proxy.empty()) {
    out += ",\"proxy\":";
    out += base::json_quote(config.proxy);
  }
  if (config.spell_languages) {
    out += ",\"spell_languages\":[";
    for (std::size_t i = 0; i < config.spell_languages->size(); ++i) {
      if (i > 0)
        out += ',';
      out += base::json_quote((*config.spell_languages)[i]);
    }
    out += ']';
  }
  if (config.block_ads)
    out += ",\"block_ads\":true";
  if (config.sleep_when_hidden != 0)
    out += ",\"sleep_when_hidden\":" + std::to_string(config.sleep_when_hidden);
  if (config.memory_limit_mb != 0)
    out += ",\"memory_limit_mb\":" + std::to_string(config.memory_limit_mb);
  out += '}';
  return out;
}

}  // namespace pelt::settings
