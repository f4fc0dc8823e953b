#include "site/unread.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelt::site {
namespace {

struct Case {
  std::string title;
  std::optional<Unread> expected;
};

TEST(UnreadInTitle, ReadsTheCountSitesPutAtTheFront) {
  const Case cases[] = {
      {"(3) Inbox — Mail", Unread{3, false}},
      {"[12] x", Unread{12, false}},
      {"(99+) y", Unread{99, true}},
      {"[5+] Chat", Unread{5, true}},
      {"(3)", Unread{3, false}},
      {"(3)Inbox", Unread{3, false}},
      {"  (7) leading spaces", Unread{7, false}},
      {"(007) zeros", Unread{7, false}},
      {"(1000) many", Unread{1000, false}},
      {"(999999) at the limit", Unread{kUnreadLimit, false}},
      {"(1000000) past the limit", Unread{kUnreadLimit, true}},
      {"(123456789012345678901234567890) huge", Unread{kUnreadLimit, true}},
      // Not a count.
      {"Inbox (3)", std::nullopt},
      {"(0) z", std::nullopt},
      {"(00) z", std::nullopt},
      {"(0+) z", std::nullopt},
      {"", std::nullopt},
      {"Inbox", std::nullopt},
      {"()", std::nullopt},
      {"(+) x", std::nullopt},
      {"(3] mixed brackets", std::nullopt},
      {"[3) mixed brackets", std::nullopt},
      {"(3 unclosed", std::nullopt},
      {"(-3) negative", std::nullopt},
      {"(3.5) figure", std::nullopt},
      {"(1/3) step", std::nullopt},
      {"(3++) x", std::nullopt},
      {"{3} braces", std::nullopt},
      {"\t(3) tab", std::nullopt},
      // Digits other than ASCII: full-width, Arabic-Indic, superscript.
      {"(３) full width", std::nullopt},
      {"(٣) Arabic-Indic", std::nullopt},
      {"(³) superscript", std::nullopt},
      {"（3） full-width brackets", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unread_in_title(c.title), c.expected) << c.title;
  }
}

}  // namespace
}  // namespace pelt::site
