// libFuzzer harness for the reader of the zoom file.
//
// Beyond "no crash, no sanitizer report": every level it keeps is within
// the zoom's limits, and the program's own writing of them reads back as
// the same levels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "site/zoom.hpp"

using pelt::fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelt::site;
  const std::string_view input = pelt::fuzz::as_text(data, size);
  const auto levels = parse_zoom_levels(input);
  if (!levels)
    return 0;
  for (const auto& [origin, level] : *levels) {
    if (!(level >= kMinZoom && level <= kMaxZoom))
      fail("kept a level beyond the limits", input, origin);
  }
  pelt::fuzz::check_reads_back(input, *levels, format_zoom_levels, parse_zoom_levels);
  return 0;
}
