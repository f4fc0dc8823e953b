// libFuzzer harness for the reader of the permissions file.
//
// Beyond "no crash, no sanitizer report": whatever the reader accepts holds
// only website origins in their one form, and the program's own writing of
// it reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "permissions/permission_file.hpp"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "%s\ninput:  %.*s\ndetail: %.*s\n", what, static_cast<int>(input.size()),
               input.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelt::permissions;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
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
  const std::string written = format_permissions(*table);
  const auto again = parse_permissions(written);
  if (!again)
    fail("its own file does not read back", input, written + again.error());
  if (*again != *table)
    fail("its own file reads back differently", input, written);
  return 0;
}
