/*
 * Draws 200 tokens and checks that each is a lower-case version 4 UUID and that none repeats.
 */
#include "browser/token.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace pelt::browser {
namespace {

TEST(NewToken, IsALowerCaseVersion4Uuid) {
  // The fixed 4 is the version; 8, 9, a or b holds the variant bits.
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto token = new_token();
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(token->size(), 36u);
    EXPECT_TRUE(std::regex_match(*token, shape)) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace pelt::browser
