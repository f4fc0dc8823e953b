/*
 * Checks the two halves of choosing a page's icon: read_icon_report turns the JSON posted by a
 * script into links and a fallback address, and choose_page_icon reduces such a report to one
 * address. The first test hands ready-made reports to the chooser and the second hands raw text to
 * the reader, so a failure points at one half. The tests share no state.
 */
#include "platform/gtk/page_icon_links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelt::platform::gtk {
namespace {

// The rows fix one ranking: scalable links first, then the smallest raster of at least 64, then
// the largest below 64, then links without a usable size. Position decides only between equals,
// where the later link wins.
TEST(PageIconChoice, PrefersWhatDrawsBestAtDesktopSizes) {
  struct Case {
    const char* what;
    std::vector<IconLink> links;
    std::string chosen;
  };
  const std::string fallback = "https://chat.example/favicon.ico";
  // Each link is address, sizes, type. Worked rows: "16x16 32x32 128x128" counts as 128, which
  // beats 256 because it is the smaller of two sizes that reach 64; "x32 0x0 32x" holds no usable
  // size, so it ties with "big" and wins by coming last.
  const std::vector<Case> cases = {
      {"no links: the site's root icon", {}, fallback},
      {"one unsized ico", {{"https://c.example/f.ico", "", ""}}, "https://c.example/f.ico"},
      {"SVG by type over any raster",
       {{"https://c.example/192.png", "192x192", ""},
        {"https://c.example/i", "", "image/svg+xml"},
        {"https://c.example/f.ico", "", ""}},
       "https://c.example/i"},
      {"SVG by name, query after it",
       {{"https://c.example/a.png", "", ""}, {"https://c.example/logo.SVG?v=3", "", ""}},
       "https://c.example/logo.SVG?v=3"},
      {"sizes any is scalable",
       {{"https://c.example/a.png", "64x64", ""}, {"https://c.example/b", "any", ""}},
       "https://c.example/b"},
      {"the smallest size of at least 64",
       {{"https://c.example/512.png", "512x512", ""},
        {"https://c.example/96.png", "96x96", ""},
        {"https://c.example/32.png", "32x32", ""}},
       "https://c.example/96.png"},
      {"else the largest smaller one",
       {{"https://c.example/16.png", "16x16", ""}, {"https://c.example/48.png", "48x48", ""}},
       "https://c.example/48.png"},
      {"a list of sizes counts its largest",
       {{"https://c.example/f.ico", "16x16 32x32 128x128", ""},
        {"https://c.example/256.png", "256x256", ""}},
       "https://c.example/f.ico"},
      {"sized before unsized",
       {{"https://c.example/f.ico", "", ""}, {"https://c.example/16.png", "16x16", ""}},
       "https://c.example/16.png"},
      {"unusable sizes count as none",
       {{"https://c.example/a.png", "big", ""}, {"https://c.example/b.png", "x32 0x0 32x", ""}},
       "https://c.example/b.png"},
      {"among equals the last",
       {{"https://c.example/a.ico", "", ""}, {"https://c.example/b.ico", "", ""}},
       "https://c.example/b.ico"},
      {"data addresses are fetched",
       {{"data:image/png;base64,AAAA", "", ""}},
       "data:image/png;base64,AAAA"},
      {"a data SVG is scalable",
       {{"https://c.example/96.png", "96x96", ""}, {"data:image/svg+xml,%3Csvg%3E", "", ""}},
       "data:image/svg+xml,%3Csvg%3E"},
      {"other schemes are passed over",
       {{"https://c.example/f.ico", "", ""},
        {"blob:https://c.example/1", "", "image/svg+xml"},
        {"file:///etc/passwd", "64x64", ""},
        {"javascript:alert(1)", "", ""}},
       "https://c.example/f.ico"},
      {"only unfetchable links: the fallback", {{"blob:https://c.example/1", "", ""}}, fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_page_icon({c.links, fallback}), c.chosen) << c.what;
  EXPECT_EQ(choose_page_icon({{}, ""}), "") << "nothing at all";
  // The fallback has to pass a scheme check as the links do, so callers must expect an empty
  // string even when a fallback was given.
  EXPECT_EQ(choose_page_icon({{}, "about:blank"}), "") << "a fallback not fetched";
}

TEST(PageIconReport, TakesOnlyWhatTheScriptPosts) {
  auto report = read_icon_report(
      R"({"links":[{"address":"https://c.example/a.png","sizes":"32x32","type":"image/png"}],)"
      R"("fallback":"https://c.example/favicon.ico"})");
  // The asserts end the test early, because the lines below dereference the report and index its
  // first link.
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->links.size(), 1u);
  EXPECT_EQ(report->links[0].address, "https://c.example/a.png");
  EXPECT_EQ(report->links[0].sizes, "32x32");
  EXPECT_EQ(report->links[0].type, "image/png");
  EXPECT_EQ(report->fallback, "https://c.example/favicon.ico");

  std::string many = R"({"fallback":"","links":[)";
  // The `<=` writes one entry more than kMostIconLinks. The comma goes before each entry but the
  // first, which keeps the text valid JSON.
  for (std::size_t i = 0; i <= kMostIconLinks; ++i)
    many += std::string{i ? "," : ""} + R"({"address":"","sizes":"","type":""})";
  many += "]}";
  const std::string long_address = R"({"fallback":"","links":[{"address":")" +
                                   std::string(kLongestIconAddress + 1, 'a') +
                                   R"(","sizes":"","type":""}]})";
  // A report needs both keys with the right types, and each link needs all three fields as
  // strings. One bad link fails the whole report; it is not skipped.
  for (const std::string& bad : std::vector<std::string>{
           "", "null", "[]", "not json", R"({"links":[]})", R"({"fallback":""})",
           R"({"links":{},"fallback":""})", R"({"links":[1],"fallback":""})",
           R"({"links":[{"address":"a","sizes":""}],"fallback":""})",
           R"({"links":[{"address":1,"sizes":"","type":""}],"fallback":""})", many, long_address})
    EXPECT_FALSE(read_icon_report(bad)) << bad.substr(0, 80);
}

}  // namespace
}  // namespace pelt::platform::gtk
