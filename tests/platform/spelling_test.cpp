#include "platform/spelling.hpp"

#include <gtest/gtest.h>

namespace pelt::platform {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> locale_names;
  std::vector<std::string> candidates;
};

TEST(Spelling, CandidatesComeFromTheLocaleBestFirst) {
  const Case cases[] = {
      {"German in Switzerland",
       {"de_CH.UTF-8@euro", "de_CH.UTF-8", "de_CH@euro", "de_CH", "de.UTF-8", "de", "C"},
       {"de_CH", "de"}},
      {"several languages (LANGUAGE)",
       {"fr_FR.UTF-8", "fr_FR", "fr", "en_GB", "en", "C"},
       {"fr_FR", "fr", "en_GB", "en"}},
      {"Chinese: tried, though no dictionary is expected",
       {"zh_CN.UTF-8", "zh_CN", "zh", "C"},
       {"zh_CN", "zh"}},
      {"the C locale names no language", {"C.UTF-8", "C"}, {}},
      {"POSIX neither", {"POSIX"}, {}},
      {"nothing at all", {}, {}},
      {"odd names are left out", {"de_CH;rm -rf", "../x", "en_US"}, {"de", "en_US", "en"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spelling_candidates(c.locale_names), c.candidates);
  }
}

}  // namespace
}  // namespace pelt::platform
