// What the libFuzzer harnesses share: the input as text, the report of a
// broken promise (an abort, so that libFuzzer keeps the input that broke
// it), and the promise every file reader makes about the program's own
// writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pelt::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fail(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "%s\ninput:  %.*s\ndetail: %.*s\n", what, static_cast<int>(input.size()),
               input.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// What the reader accepted from `input`, written by the program (`format`),
// reads back (`parse`) as the same.
template <class Value, class Format, class Parse>
void check_reads_back(std::string_view input, const Value& value, Format format, Parse parse) {
  const std::string written = format(value);
  const auto again = parse(written);
  if (!again)
    fail("its own file does not read back", input, written + again.error());
  if (*again != value)
    fail("its own file reads back differently", input, written);
}

}  // namespace pelt::fuzz
