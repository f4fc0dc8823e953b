// libFuzzer harness for the reader of the trusted certificates' file.
//
// Beyond "no crash, no sanitizer report": whatever the reader accepts holds
// only hosts in the one form the program writes and SHA-256 fingerprints,
// and the program's own writing of it reads back as the same table.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.hpp"
#include "site/trusted_certificates.hpp"

using pelt::fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelt::site;
  const std::string_view input = pelt::fuzz::as_text(data, size);
  const auto table = parse_trusted_certificates(input);
  if (!table) {
    if (table.error().empty())
      fail("a refusal without a reason", input, "");
    return 0;
  }
  for (const auto& [host, sha256] : *table) {
    if (certificate_host(host) != host)
      fail("accepted a host not in its one form", input, host);
    if (!is_sha256(sha256))
      fail("accepted a fingerprint that is no SHA-256", input, sha256);
  }
  pelt::fuzz::check_reads_back(input, *table, format_trusted_certificates,
                               parse_trusted_certificates);
  return 0;
}
