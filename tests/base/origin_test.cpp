/*
 * Checks the program's own origin, the addresses built on it, and which addresses are accepted as
 * its documents.
 */
#include "base/origin.hpp"

#include <gtest/gtest.h>

namespace pelt::base {
namespace {

TEST(AppAddress, OnlyTheProgramsOwnOriginCounts) {
  EXPECT_EQ(app_origin(), "pelt://app.pelt.localhost");
  EXPECT_EQ(app_url("index.html"), "pelt://app.pelt.localhost/index.html");
  struct Case {
    const char* address;
    bool own;
  };
  // The slash after the host decides: comparing with the bare origin as a prefix would also accept
  // the .evil and @evil rows, and in the latter the real host is evil.
  const Case cases[] = {
      {"pelt://app.pelt.localhost/index.html", true},
      {"pelt://app.pelt.localhost/", true},
      {"pelt://app.pelt.localhost", false},  // no path: not a document address
      {"pelt://app.pelt.localhost.evil/index.html", false},
      {"pelt://app.pelt.localhost@evil/index.html", false},
      {"pelt://ipc.pelt.localhost/", false},
      {"http://app.pelt.localhost/index.html", false},
      {"https://example.com/", false},
      {"about:blank", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_address(c.address), c.own) << c.address;
}

}  // namespace
}  // namespace pelt::base
