#pragma once

// A refused certificate in the user's words: what is wrong with it, and
// its issuer, validity and fingerprint as the notice lists them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_loads.hpp"

namespace pelt::site {

// One problem, in a short sentence that names `host` where it matters.
std::string problem_words(platform::CertificateProblem problem, std::string_view host);

// "AB:CD:…" as browsers show a fingerprint: upper-case pairs.
std::string fingerprint_for_user(std::string_view sha256);

// "2026-12-19 至 2027-01-18" in the local time zone, "未知" for a date the
// certificate does not give.
std::string validity_for_user(std::optional<std::chrono::system_clock::time_point> from,
                              std::optional<std::chrono::system_clock::time_point> until);

// A distinguished name ("CN=Home Lab CA,O=Home"), its common name first
// when it has one: "Home Lab CA（CN=Home Lab CA,O=Home）"; "未知" for none.
std::string name_for_user(std::string_view distinguished_name);

}  // namespace pelt::site
