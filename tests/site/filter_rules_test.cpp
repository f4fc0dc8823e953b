/*
 * Checks the conversion of ad-block filter lines into the JSON content rules the web engine reads.
 * The line tests pass single lines to convert_filter_line, which answers with rules, with a reason
 * for skipping, or with the comment kind. The conversion tests feed whole lists to a
 * FilterConverter, whose finish call returns the rules split into JSON arrays of limited size
 * together with the counts. The last test covers the small text record kept about compiled lists
 * and the identifiers of their parts.
 */
#include "site/filter_rules.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "site/block_lists.hpp"

namespace pelt::site {
namespace {

using Json = nlohmann::json;

// A host-anchored pattern's start, and what "^" becomes, as the rules' JSON
// text spells them.
const std::string kHost = R"(^[^:]+://+([^/:]*\\.)?)";
// Stands for exactly one character that is not a letter, a digit or one of _ . % -. After
// ads.example.com it accepts a slash or a colon, but not the dot of ads.example.com.au.
const std::string kSep = "[^a-zA-Z0-9_.%-]";

// Joins the rules of a line with newlines, since one line can give more than one. A comment or
// skipped line gives an empty string, which is how the tables below write "no rules".
std::string rules_of(std::string_view line) {
  const FilterLine converted = convert_filter_line(line);
  if (converted.kind != FilterLine::Kind::rules)
    return {};
  std::string out;
  for (const auto& rule : converted.rules) {
    if (!out.empty())
      out += '\n';
    out += rule.json;
  }
  return out;
}

// Compares the JSON text exactly, so key order counts. The host start ends in an optional group
// that must close with a dot: it lets x.ads.example.com match but not badads.example.com. Stars at
// the ends of a pattern are dropped, an empty pattern becomes .*, and domains are lower-cased and
// given a leading star, so Site.example becomes *site.example.
TEST(FilterLines, NetworkRulesBecomeTheEnginesRules) {
  const struct {
    const char* line;
    // A std::string, because many expected texts are put together from kHost and kSep at run time.
    // Backslashes are doubled as JSON needs them: \\. in the text is the expression \. once
    // parsed.
    std::string rules;
  } cases[] = {
      {"||ads.example.com^", R"({"trigger":{"url-filter":")" + kHost + R"(ads\\.example\\.com)" +
                                 kSep + R"("},"action":{"type":"block"}})"},
      {"|https://track.example/pixel|",
       R"({"trigger":{"url-filter":"^https://track\\.example/pixel$"},"action":{"type":"block"}})"},
      {"/banner/*/ad.gif",
       R"({"trigger":{"url-filter":"/banner/.*/ad\\.gif"},"action":{"type":"block"}})"},
      {"*&adunit=*", R"({"trigger":{"url-filter":"&adunit="},"action":{"type":"block"}})"},
      {"||cdn.example^$script,third-party",
       R"({"trigger":{"url-filter":")" + kHost + R"(cdn\\.example)" + kSep +
           R"(","resource-type":["script"],"load-type":["third-party"]},"action":{"type":"block"}})"},
      {"/stats.js$~third-party,image,stylesheet",
       R"({"trigger":{"url-filter":"/stats\\.js","resource-type":["image","style-sheet"],)"
       R"("load-type":["first-party"]},"action":{"type":"block"}})"},
      {"/ad.php$domain=Site.example|other.example",
       R"({"trigger":{"url-filter":"/ad\\.php","if-domain":["*site.example","*other.example"]},)"
       R"("action":{"type":"block"}})"},
      {"/ad.php$domain=~safe.example",
       R"({"trigger":{"url-filter":"/ad\\.php","unless-domain":["*safe.example"]},)"
       R"("action":{"type":"block"}})"},
      {"/Promo$match-case,xmlhttprequest",
       R"({"trigger":{"url-filter":"/Promo","url-filter-is-case-sensitive":true,)"
       R"("resource-type":["raw"]},"action":{"type":"block"}})"},
      {"$third-party,font,domain=a.example",
       R"({"trigger":{"url-filter":".*","resource-type":["font"],"load-type":["third-party"],)"
       R"("if-domain":["*a.example"]},"action":{"type":"block"}})"},
      // A frame is a document inside the page: a rule of its own.
      {"||frames.example^$subdocument,image",
       R"({"trigger":{"url-filter":")" + kHost + R"(frames\\.example)" + kSep +
           R"(","resource-type":["image"]},"action":{"type":"block"}})"
           "\n"
           R"({"trigger":{"url-filter":")" +
           kHost + R"(frames\\.example)" + kSep +
           R"(","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"block"}})"},
      {"/v.mp4$media,~media", ""},  // nothing left: skipped below
      {"@@||ads.example.com/allowed^$image",
       R"({"trigger":{"url-filter":")" + kHost + R"(ads\\.example\\.com/allowed)" + kSep +
           R"(","resource-type":["image"]},"action":{"type":"ignore-previous-rules"}})"},
      {"/a(b)+c?", R"({"trigger":{"url-filter":"/a\\(b\\)\\+c\\?"},"action":{"type":"block"}})"},
      {"/ads/*$important", R"({"trigger":{"url-filter":"/ads/"},"action":{"type":"block"}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rules_of(c.line), c.rules) << c.line;
    if (c.rules.empty())
      continue;
    // Each is a JSON object the engine reads.
    for (const auto& rule : convert_filter_line(c.line).rules)
      EXPECT_TRUE(Json::accept(rule.json)) << rule.json;
  }
}

// Hiding rules apply to all addresses, .*, and are narrowed by the domains before the ## alone.
// The selector is copied as written, with its quotes escaped for JSON.
TEST(FilterLines, ElementHidingBecomesHiddenSelectors) {
  const struct {
    const char* line;
    // The last case uses the raw string delimiter x, because its selector ends in a parenthesis
    // followed by a quote, which would close a plain raw string early.
    const char* rules;
  } cases[] = {
      {"##.ad-banner",
       R"({"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".ad-banner"}})"},
      {"example.com,News.example##div[id^=\"ad\"] > a",
       R"({"trigger":{"url-filter":".*","if-domain":["*example.com","*news.example"]},)"
       R"("action":{"type":"css-display-none","selector":"div[id^=\"ad\"] > a"}})"},
      {"~shop.example##.sponsor",
       R"({"trigger":{"url-filter":".*","unless-domain":["*shop.example"]},)"
       R"("action":{"type":"css-display-none","selector":".sponsor"}})"},
      {"site.example##.box:has(> .ad)",
       R"({"trigger":{"url-filter":".*","if-domain":["*site.example"]},)"
       R"x("action":{"type":"css-display-none","selector":".box:has(> .ad)"}})x"},
  };
  for (const auto& c : cases) EXPECT_EQ(rules_of(c.line), c.rules) << c.line;
}

// Reasons are compared word for word, as they are also the keys under which a conversion counts
// its skipped lines.
TEST(FilterLines, WhatTheRulesCannotSayIsSkippedWithItsReason) {
  const struct {
    // Owned text, since the last case is built at run time: a slash and kLongestFilterLine
    // letters, one character over the limit.
    std::string line;
    const char* reason;
  } cases[] = {
      {"/^https?:\\/\\/[a-z]{8}\\.com\\//$script", "regular expression"},
      {"/banner[0-9]+/", "regular expression"},
      {"example.com#@#.ad", "element-hiding exception"},
      {"example.com##+js(aopr, ads)", "scriptlet"},
      {"example.com#?#div:has-text(Sponsored)", "procedural element hiding"},
      {"example.com##div:-abp-contains(Ad)", "procedural element hiding"},
      {"example.com##.x:upward(2)", "procedural element hiding"},
      {"example.com##^script:has-text(ad)", "HTML filtering"},
      {"example.com$$script[data-ad]", "HTML filtering"},
      {"example.com#$#body { margin: 0 }", "style injection"},
      {"example.com#%#window.ad = 1", "script injection"},
      {"||ads.example^$redirect=noopjs", "$redirect"},
      {"||ads.example^$csp=script-src 'none'", "$csp"},
      {"||example.com^$removeparam=utm_source", "$removeparam"},
      {"@@||example.com^$document", "$document"},
      {"@@||example.com^$elemhide", "$elemhide"},
      {"||ads.example^$popup", "$popup"},
      {"||ads.example^$shiny", "unknown option $shiny"},
      {"/ad.js$domain=a.example|~b.a.example", "domains both named and excluded"},
      {"google.*##.ad", "domain with any ending"},
      {"/ad$domain=例子.测试", "unusable domain"},
      {"/广告", "not plain ASCII"},
      {"/a|b", "bar inside the pattern"},
      {"/v.mp4$media,~media", "no type left"},
      {"*", "matches everything"},
      {"$third-party", ""},  // limited: a rule, not skipped
      {"ad\tserver", "broken line"},
      {"##", "broken line"},
      {"/" + std::string(kLongestFilterLine, 'a'), "line too long"},
  };
  for (const auto& c : cases) {
    const FilterLine converted = convert_filter_line(c.line);
    // An empty reason marks a line that must convert. "$third-party" has no pattern, but the
    // option narrows it, whereas "*" alone would match everything and is refused.
    if (*c.reason == '\0') {
      EXPECT_EQ(converted.kind, FilterLine::Kind::rules) << c.line;
      continue;
    }
    EXPECT_EQ(converted.kind, FilterLine::Kind::skipped) << c.line;
    EXPECT_EQ(converted.reason, c.reason) << c.line;
  }
}

// Such lines have a kind of their own so that they do not swell the skipped count. A lone carriage
// return is what a blank line with a Windows ending leaves.
TEST(FilterLines, CommentsHeadersAndBlankLinesAreNeitherRulesNorSkipped) {
  for (const char* line : {"", "   ", "! Title: EasyList", "[Adblock Plus 2.0]", "\r"})
    EXPECT_EQ(convert_filter_line(line).kind, FilterLine::Kind::comment) << line;
}

TEST(FilterConversion, CountsEveryLineAndEndsEachPartWithEveryException) {
  // At most four rules to a part, small enough to force a split.
  FilterConverter converter{4};
  converter.add_list("[Adblock Plus 2.0]\n! comment\n/a1\n/a2\n@@/a2$image\n/a3\n");
  // A second list continues the same counts. It holds a Windows line ending and a last line
  // without any, and both /a4 and /a5 must still be kept.
  converter.add_list("/a4\r\n##.x\n/ads$redirect=noop\n/a5");
  FilterConversion result = std::move(converter).finish();
  // 6 lines from the first list and 4 from the second: 7 kept, 1 skipped, and the header and the
  // comment, which count as lines but as neither of those.
  EXPECT_EQ(result.lines, 10U);
  EXPECT_EQ(result.kept, 7U);
  EXPECT_EQ(result.skipped, 1U);
  EXPECT_EQ(result.skipped_by_reason.at("$redirect"), 1U);
  // Six rules, three to a part with the exception after them.
  ASSERT_EQ(result.parts.size(), 2U);
  // An exception cancels rules that stand before it in the same part, so each part needs its own
  // copy at the end. /a3 follows the exception in the list but must precede it here.
  for (const auto& part : result.parts) {
    const Json rules = Json::parse(part);
    ASSERT_TRUE(rules.is_array());
    EXPECT_LE(rules.size(), 4U);
    EXPECT_EQ(rules.back()["action"]["type"], "ignore-previous-rules");
  }
  EXPECT_EQ(Json::parse(result.parts[0]).size(), 4U);
  // Four rules again, with the exception last, so the one before it is still a blocking rule.
  EXPECT_EQ(Json::parse(result.parts[1])[2]["action"]["type"], "block");
}

TEST(FilterConversion, AHugeListStaysWithinTheEnginesLimitAndTheMostParts) {
  std::string list;
  const std::size_t lines = 500000;
  for (std::size_t i = 0; i < lines; ++i) {
    list += "||host";
    list += std::to_string(i);
    list += ".example^\n";
    // True for 500 of the 500000 values of i. The line added holds a control character, which
    // makes it a broken one.
    if (i % 1000 == 0)
      list += "broken\x01line\n";
  }
  // Ten megabytes without a line end must be counted as a single line that is too long.
  list += std::string(10 * 1024 * 1024, 'x');  // one huge line, no end
  FilterConverter converter{100000};
  converter.add_list(list);
  FilterConversion result = std::move(converter).finish();
  EXPECT_EQ(result.kept, lines);
  EXPECT_EQ(result.skipped_by_reason.at("broken line"), 500U);
  EXPECT_EQ(result.skipped_by_reason.at("line too long"), 1U);
  // 500000 rules at 100000 to a part fill five parts exactly; with no exceptions in the list, no
  // room is set aside for them.
  ASSERT_EQ(result.parts.size(), 5U);
  for (const auto& part : result.parts) {
    const Json rules = Json::parse(part);
    EXPECT_LE(rules.size(), 100000U);
  }

  // Beyond the most parts, the rest is skipped and counted.
  FilterConverter small{1000};
  small.add_list(list);
  FilterConversion capped = std::move(small).finish();
  // At 1000 to a part the list would need 500 parts, so it is cut off at kMostFilterParts full
  // ones. The rules left over appear under their own reason, so none vanish uncounted.
  EXPECT_EQ(capped.parts.size(), kMostFilterParts);
  EXPECT_EQ(capped.kept, kMostFilterParts * 1000);
  EXPECT_EQ(capped.skipped_by_reason.at("over the engine's rule limit"),
            lines - kMostFilterParts * 1000);
}

// Writes a record, reads it back equal, then damages the text in several ways. Each damaged form
// must be refused as a whole, not read in part.
TEST(CompiledLists, TheRecordReadsBackAndRefusesAnythingElse) {
  const CompiledLists compiled{"pelt content filters 1\n/l/easylist.txt 10 5.7\n", 2, 1200, 34};
  const std::string text = compiled_text(compiled);
  EXPECT_EQ(read_compiled(text), compiled);
  // In turn: nothing at all, the last byte missing, one byte too many, another number in the first
  // line, and part counts of 99 and -1. The 23 is the length of that first line with its newline.
  for (const std::string& bad :
       {std::string{}, text.substr(0, text.size() - 1), text + "x",
        "pelt content filters 2\n" + text.substr(23),
        text.substr(0, text.find("parts")) + "parts 99\nkept 1\nskipped 1\n",
        text.substr(0, text.find("parts")) + "parts -1\nkept 1\nskipped 1\n"})
    EXPECT_FALSE(read_compiled(bad).has_value()) << bad;
  // Identifiers are numbered from 0, so two parts give the endings 0 and 1.
  EXPECT_EQ(filter_identifiers(2),
            (std::vector<std::string>{"pelt-blocking-0", "pelt-blocking-1"}));
}

}  // namespace
}  // namespace pelt::site
