// libFuzzer harness for the reader of the settings file.
//
// Beyond "no crash, no sanitizer report": a refusal names a place inside
// the text, and the program's own writing of what it accepted, in the
// file's form and in the pages' form, reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "settings/config_reader.hpp"
#include "settings/config_writer.hpp"

using pelt::fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelt::settings;
  const std::string_view input = pelt::fuzz::as_text(data, size);
  const auto record = read_config(input);
  if (!record) {
    const ReadError& error = record.error();
    std::size_t lines = 1;
    for (char c : input) lines += c == '\n' ? 1 : 0;
    if (error.message.empty() || error.line < 1 || error.line > lines || error.column > size)
      fail("refused at no place in the text", input, describe(error));
    return 0;
  }
  pelt::fuzz::check_reads_back(input, *record, to_pretty_json, parse_config);
  pelt::fuzz::check_reads_back(input, *record, to_compact_json, parse_config);
  return 0;
}
