/*
 * Checks that read_icon_report turns the script's JSON into links and a fallback address, and that
 * it returns an error when a key is absent, a type is wrong or a limit is passed.
 */
#include "platform/gtk/page_icon_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelt::platform::gtk {
namespace {

TEST(PageIconReport, TakesOnlyWhatTheScriptPosts) {
  auto report = read_icon_report(
      R"({"links":[{"address":"https://c.example/a.png","sizes":"32x32","type":"image/png"}],)"
      R"("fallback":"https://c.example/favicon.ico"})");
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->links.size(), 1u);
  EXPECT_EQ(report->links[0].address, "https://c.example/a.png");
  EXPECT_EQ(report->links[0].sizes, "32x32");
  EXPECT_EQ(report->links[0].type, "image/png");
  EXPECT_EQ(report->fallback, "https://c.example/favicon.ico");

  // Well-formed JSON with kMostIconLinks + 1 entries, so that the number of links is what goes
  // over the limit.
  std::string many = R"({"fallback":"","links":[)";
  for (std::size_t i = 0; i <= kMostIconLinks; ++i)
    many += std::string{i ? "," : ""} + R"({"address":"","sizes":"","type":""})";
  many += "]}";
  // One character past kLongestIconAddress, the shortest address that is too long.
  const std::string long_address = R"({"fallback":"","links":[{"address":")" +
                                   std::string(kLongestIconAddress + 1, 'a') +
                                   R"(","sizes":"","type":""}]})";
  // The first four are no JSON object at all; the others break one rule each inside an object.
  for (const std::string& bad : std::vector<std::string>{
           "", "null", "[]", "not json", R"({"links":[]})", R"({"fallback":""})",
           R"({"links":{},"fallback":""})", R"({"links":[1],"fallback":""})",
           R"({"links":[{"address":"a","sizes":""}],"fallback":""})",
           R"({"links":[{"address":1,"sizes":"","type":""}],"fallback":""})", many, long_address})
    EXPECT_FALSE(read_icon_report(bad)) << bad.substr(0, 80);
}

}  // namespace
}  // namespace pelt::platform::gtk
