#include "url/idna.hpp"

#include <unicode/uidna.h>

#include <climits>
#include <string>

#include "url/ascii.hpp"

namespace pelt::url {
namespace {

const UIDNA* uts46() {
  // One immutable, thread-safe instance for the life of the process.
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// Errors that the URL Standard switches off (CheckHyphens and
// VerifyDnsLength are false for URLs).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An ASCII domain without a Punycode label maps to its lower-case form and
// cannot fail: every ASCII character is valid when STD3 rules are off.
bool needs_full_processing(std::string_view domain) {
  std::size_t label_start = 0;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    if (static_cast<unsigned char>(domain[i]) >= 0x80) {
      return true;
    }
    if (domain[i] == '.') {
      label_start = i + 1;
    } else if (i == label_start + 3 &&
               equals_ignoring_ascii_case(domain.substr(label_start, 4), "xn--")) {
      return true;
    }
  }
  return false;
}

}  // namespace

pelt::Result<std::string> domain_to_ascii(std::string_view domain) {
  if (!needs_full_processing(domain)) {
    return ascii_lowercase(domain);
  }
  const UIDNA* idna = uts46();
  if (idna == nullptr) {
    return pelt::fail("international domain names are unavailable");
  }
  if (domain.size() > INT_MAX / 8) {
    return pelt::fail("invalid domain");
  }
  std::string out(domain.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
      return pelt::fail("invalid domain");
    }
    out.resize(static_cast<std::size_t>(length));
    if (out.empty()) {
      return pelt::fail("invalid domain");
    }
    return out;
  }
  return pelt::fail("invalid domain");
}

}  // namespace pelt::url
