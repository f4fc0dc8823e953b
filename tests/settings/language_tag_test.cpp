#include "settings/language_tag.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelt::settings {
namespace {

struct NameCase {
  const char* checker;             // as the spell checker names a dictionary
  std::optional<std::string> tag;  // nothing: not offered
  const char* name;                // in the form
};

TEST(LanguageTag, TheCheckersDictionariesByTagAndChineseName) {
  const NameCase cases[] = {
      {"en_US", "en-US", "英语（美国）"},
      {"de_DE", "de-DE", "德语（德国）"},
      {"de_BE", "de-BE", "德语（比利时）"},
      {"de", "de", "德语"},
      {"ast", "ast", "阿斯图里亚斯语"},
      {"sr_Latn_RS", "sr-Latn-RS", "塞尔维亚语（拉丁文，塞尔维亚）"},
      {"es_419", "es-419", "西班牙语（拉丁美洲）"},
      // Not languages: left out of the form.
      {"hyph_de_DE", std::nullopt, ""},
      {"en_us", std::nullopt, ""},
      {"xx_YY", std::nullopt, ""},
      {"de_DE_ab", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"en__US", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checker);
    const auto tag = tag_of_checker_language(c.checker);
    EXPECT_EQ(tag, c.tag);
    if (!tag)
      continue;
    EXPECT_EQ(language_tag_fault(*tag), std::nullopt);
    EXPECT_EQ(checker_language_of(*tag), c.checker);
    EXPECT_EQ(language_name(*tag), c.name);
  }
}

TEST(LanguageTag, ALanguageWithoutANameIsShownByItsTag) {
  // A variant ICU has no word for keeps its letters; the language is named.
  EXPECT_EQ(language_name("de-DE-frami"), "德语（德国，FRAMI）");
  // A tag the reader would refuse still gets a text, its own.
  EXPECT_EQ(language_name("qq-ZZ"), "qq-ZZ");
}

TEST(LanguageTag, AVeryLongTextIsNoTag) {
  EXPECT_NE(language_tag_fault("de-" + std::string(200, 'a')), std::nullopt);
  EXPECT_NE(language_tag_fault(std::string(100000, '-')), std::nullopt);
}

}  // namespace
}  // namespace pelt::settings
