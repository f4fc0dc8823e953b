#include "site/page_icon_policy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pelt::site {
namespace {

using platform::IconLink;

TEST(PageIconChoice, PrefersWhatDrawsBestAtDesktopSizes) {
  struct Case {
    const char* what;
    std::vector<IconLink> links;
    std::string chosen;
  };
  const std::string fallback = "https://chat.example/favicon.ico";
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
  EXPECT_EQ(choose_page_icon({{}, "about:blank"}), "") << "a fallback not fetched";
}

TEST(PageIconKind, IsToldByTheFirstBytes) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    std::string kind;
  };
  const std::string bmp_header = "BM"s + std::string(12, '\x01');  // no zeros at 6 and 7
  const Case cases[] = {
      {"PNG", "\x89PNG\r\n\x1a\n"s + std::string(8, '\0'), "image/png"},
      {"JPEG", "\xff\xd8\xff\xe0"s, "image/jpeg"},
      {"GIF 89a", "GIF89a\x01\0\x01\0"s, "image/gif"},
      {"GIF 87a", "GIF87a"s, "image/gif"},
      {"ICO", "\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      {"ICO with a count over 255", "\0\0\1\0\1\1"s, ""},
      {"a cursor", "\0\0\2\0\1\0"s, ""},
      {"BMP by its reserved bytes", "BM\x36\x10\0\0\0\0"s, "image/bmp"},
      {"BMP by its header size", bmp_header + "\x28"s, "image/bmp"},
      {"BM and nothing like a bitmap", bmp_header + "\x07"s, ""},
      {"SVG", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", "image/svg+xml"},
      {"SVG after a declaration",
       R"(<?xml version="1.0"?>)"
       "\n<svg/>",
       "image/svg+xml"},
      {"SVG by its doctype", R"(<?xml version="1.0"?><!DOCTYPE svg PUBLIC "">)", "image/svg+xml"},
      {"SVG from Inkscape", "<!-- Created with Inkscape -->", "image/svg+xml"},
      {"<svg at offset 256", std::string(256, ' ') + "<svg/>", "image/svg+xml"},
      {"<svg past offset 256", std::string(257, ' ') + "<svg/>", ""},
      {"TIFF", "II*\0"s, ""},
      {"TIFF, big-endian", "MM\0*"s, ""},
      {"HTML", "<html><title>404</title></html>", ""},
      {"WebP", "RIFF\x10\0\0\0WEBPVP8 "s, ""},
      {"nothing", "", ""},
      {"one byte", "\x89", ""},
  };
  for (const auto& c : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(icon_kind({data, c.bytes.size()}), c.kind) << c.what;
  }
}

TEST(PageIconLimits, AreWhatTheEngineIsTold) {
  const platform::IconLimits limits = page_icon_limits();
  EXPECT_EQ(limits.schemes, (std::vector<std::string>{"http", "https", "data"}));
  EXPECT_EQ(limits.largest_file, 1u << 20);
  EXPECT_EQ(limits.timeout, std::chrono::seconds(20));
  EXPECT_EQ(limits.largest_side, 1024);
  EXPECT_EQ(limits.sizes, (std::vector<int>{16, 24, 32, 48, 64}));
  ASSERT_TRUE(limits.kind_of);
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
  EXPECT_EQ(limits.kind_of(png), "image/png");
  // Every scheme the choice may pick is one the engine is told to fetch.
  for (const char* address : {"https://c.example/a", "HTTP://c.example/a", "data:,x"}) {
    ASSERT_TRUE(fetchable_icon_address(address)) << address;
    std::string scheme{address, std::string_view{address}.find(':')};
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(std::ranges::find(limits.schemes, scheme), limits.schemes.end()) << address;
  }
}

}  // namespace
}  // namespace pelt::site
