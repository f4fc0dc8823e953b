/*
 * Checks how spelling languages are picked from plain lists: spelling_candidates turns locale
 * names into dictionary names, dictionary_languages finds the usable ones in a folder listing, and
 * default_spelling matches locale against installed names. The lists are written out in the tests.
 */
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
  // Encoding and modifier are cut off and repeats keep their first place. The bare language is
  // added even if not listed: "en_US" alone gives en_US, then en. From "de_CH;rm -rf" only the
  // part before the underscore survives.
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

TEST(Spelling, DictionariesAreTheWordListsWithTheirRules) {
  const std::vector<std::string> folder{
      "en_US.dic", "en_US.aff", "de_DE.aff",     "de_DE.dic",     "de_BE.dic", "de_BE.aff",
      "fr_FR.dic",  // no rules: the checker cannot load it
      "it_IT.aff",  // rules alone
      ".dic",      "README",    "de_DE.dic.bak", "hyph_de_DE.dic"};
  // The result is sorted, whatever the order of the listing. hyph_de_DE.dic has no .aff beside it.
  EXPECT_EQ(dictionary_languages(folder), (std::vector<std::string>{"de_BE", "de_DE", "en_US"}));
  EXPECT_EQ(dictionary_languages({}), std::vector<std::string>{});
}

struct DefaultCase {
  const char* name;
  std::vector<std::string> installed;
  std::vector<std::string> locale_names;
  std::vector<std::string> chosen;
};

TEST(Spelling, TheDefaultIsTheLocalesWithADictionaryElseAmericanEnglish) {
  // Matches are exact, so "de" does not pick de_DE. The order follows the locale, not the
  // installed list, and en_US is returned even when nothing is installed, so it does not prove a
  // dictionary exists.
  const DefaultCase cases[] = {
      {"German locale, German installed",
       {"de_DE", "en_US"},
       {"de_DE.UTF-8", "de_DE", "de", "C"},
       {"de_DE"}},
      {"two languages of the locale, both installed, best first",
       {"de_DE", "en_GB", "en_US"},
       {"en_GB.UTF-8", "en_GB", "en", "de_DE", "de", "C"},
       {"en_GB", "de_DE"}},
      {"Swiss locale, only Germany's dictionary",
       {"de_DE", "en_US"},
       {"de_CH", "de", "C"},
       {"en_US"}},
      {"Chinese locale", {"de_DE", "en_US"}, {"zh_CN.UTF-8", "zh_CN", "zh", "C"}, {"en_US"}},
      {"nothing installed", {}, {"de_DE", "C"}, {"en_US"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_spelling(c.installed, c.locale_names), c.chosen);
  }
}

}  // namespace
}  // namespace pelt::platform
