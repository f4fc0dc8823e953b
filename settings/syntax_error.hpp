#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "settings/config_reader.hpp"

namespace pelt::settings {

// `message` about `text` read up to `offset`, with its line and column.
ReadError read_error_at(std::string_view text, std::size_t offset, std::string message);

// What the parser had read last before it stopped, and so what the text
// was to go on with.
enum class ReadLast {
  nothing,          // a value
  object_opening,   // a member's name or `}`
  array_opening,    // a value or `]`
  member_name,      // `:` and a value
  value_in_object,  // `,` and a name, or `}`
  value_in_array,   // `,` and a value, or `]`
  whole_value,      // the end of the text
};

// The settings reader's account of a text that is not JSON, as the user
// reads it in the file's error, from where nlohmann's parser stopped: the
// text read well up to `read_to` (ending with `last`), the parser's
// position `failed_at` (one past the end for the end of the text) and its
// message. The parser finds the same faults; this names them in the file
// reader's words, at the byte that shows the fault.
ReadError syntax_error(std::string_view text, ReadLast last, std::size_t read_to,
                       std::size_t failed_at, std::string_view parser_message);

}  // namespace pelt::settings
