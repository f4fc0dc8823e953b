// libFuzzer harness for the reader of the permissions file.
//
// Beyond "no crash, no sanitizer report": whatever the reader accepts holds
// only website origins in their one form, and the program's own writing of
// it reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/harness.hpp"
#include "permissions/permission_file.hpp"

using pelt::fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelt::permissions;
  const std::string_view input = pelt::fuzz::as_text(data, size);
  const auto table = parse_permissions(input);
  if (!table) {
    if (table.error().empty())
      fail("a refusal without a reason", input, "");
    return 0;
  }
  for (const auto& [origin, answers] : *table) {
    if (site_origin(origin) != origin)
      fail("accepted an origin that is not a website's", input, origin);
    if (answers.size() > 5)
      fail("more answers than kinds", input, origin);
  }
  pelt::fuzz::check_reads_back(input, *table, format_permissions, parse_permissions);
  return 0;
}
