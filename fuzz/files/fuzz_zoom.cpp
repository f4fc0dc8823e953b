// libFuzzer harness for the reader of the zoom file.
//
// Beyond "no crash, no sanitizer report": every level it keeps is within
// the zoom's limits, and the program's own writing of them reads back as
// the same levels.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "site/zoom.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "%s\ninput:  %.*s\ndetail: %.*s\n", what, static_cast<int>(input.size()),
               input.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelt::site;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto levels = parse_zoom_levels(input);
  if (!levels)
    return 0;
  for (const auto& [origin, level] : *levels) {
    if (!(level >= kMinZoom && level <= kMaxZoom))
      fail("kept a level beyond the limits", input, origin);
  }
  const std::string written = format_zoom_levels(*levels);
  const auto again = parse_zoom_levels(written);
  if (!again)
    fail("its own file does not read back", input, written + again.error());
  if (*again != *levels)
    fail("its own file reads back differently", input, written);
  return 0;
}
