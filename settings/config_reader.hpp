#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "settings/config.hpp"

namespace pelt::settings {

// Why a text is not a settings record, and where reading stopped: line
// numbers start at 1; the column counts bytes from the start of the line up
// to and including the byte being read (0 when nothing of the line has been
// read, as at the end of an empty text).
struct ReadError {
  std::string message;  // e.g. "missing field `url`"
  std::size_t line = 1;
  std::size_t column = 0;
};

// "<message> at line <line> column <column>": the text handed to the user.
std::string describe(const ReadError& error);

// Reads a settings record from JSON text (RFC 8259) with nlohmann's parser,
// the record's rules checked as the text goes, so that the first fault in
// the text is the one named, where it stands:
//  - the top-level value is an object with the string members `url` and
//    `shortcut`, an optional `keys` array (missing: an empty list) and an
//    optional boolean `keep_site_links` (missing: false), an optional
//    string `proxy` as proxy_fault allows (missing: empty, the desktop's),
//    an optional array `spell_languages` of tags as language_tag_fault
//    allows (missing: none chosen), an optional boolean `block_ads`
//    (missing: false), member names matched exactly; other members are read
//    over whatever they hold; a member given twice is an error;
//  - or an array of two or three elements read as url, shortcut[, keys]
//    (the older form, which has no place for keep_site_links);
//  - key codes are integers written without fraction or exponent, 0 to 255
//    ("-0" counts as 0); "1e2" and "1.0" are floating-point numbers and
//    refused like any other non-integer;
//  - strings must be well-formed UTF-8; escapes follow JSON, and a \u escape
//    of a surrogate must be half of a pair;
//  - whitespace is space, tab, CR and LF only, so a leading byte-order mark
//    is an error; so is anything after the value;
//  - arrays and objects nest at most 128 deep.
// The `save` command reads its `config` argument, a JSON value the bridge
// has already parsed, with this reader too (settings/config_value.hpp).
std::expected<Config, ReadError> read_config(std::string_view json);

// The same, with the error already described.
Result<Config> parse_config(std::string_view json);

}  // namespace pelt::settings
