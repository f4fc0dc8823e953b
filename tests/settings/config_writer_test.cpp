#include "settings/config_writer.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/json_text.hpp"
#include "settings/config_reader.hpp"

namespace pelt::settings {
namespace {

TEST(PrettyJson, DefaultRecordIsTheFileForm) {
  EXPECT_EQ(to_pretty_json(default_config()),
            "{\n"
            "  \"url\": \"\",\n"
            "  \"shortcut\": \"Ctrl+Alt+G\",\n"
            "  \"keys\": [\n"
            "    17,\n"
            "    18,\n"
            "    71\n"
            "  ]\n"
            "}");
}

TEST(PrettyJson, EmptyKeysStayOnTheFieldsLine) {
  EXPECT_EQ(to_pretty_json(Config{"https://a.example/", "Ctrl+Q", {}}),
            "{\n"
            "  \"url\": \"https://a.example/\",\n"
            "  \"shortcut\": \"Ctrl+Q\",\n"
            "  \"keys\": []\n"
            "}");
}

TEST(PrettyJson, OneKeyAndTheBounds) {
  EXPECT_EQ(to_pretty_json(Config{"", "", {0}}),
            "{\n  \"url\": \"\",\n  \"shortcut\": \"\",\n  \"keys\": [\n    0\n  ]\n}");
  EXPECT_EQ(to_compact_json(Config{"", "", {0, 255}}),
            R"({"url":"","shortcut":"","keys":[0,255]})");
}

TEST(CompactJson, DefaultRecord) {
  EXPECT_EQ(to_compact_json(default_config()),
            R"({"url":"","shortcut":"Ctrl+Alt+G","keys":[17,18,71]})");
}

TEST(CompactJson, EmptyKeys) {
  EXPECT_EQ(to_compact_json(Config{"u", "s", {}}), R"({"url":"u","shortcut":"s","keys":[]})");
}

// Off is the older record exactly, so files of users who never turn it on
// do not change; on is one more member.
TEST(KeepSiteLinks, WrittenOnlyWhenOn) {
  EXPECT_EQ(to_compact_json(Config{"u", "s", {}, true}),
            R"({"url":"u","shortcut":"s","keys":[],"keep_site_links":true})");
  EXPECT_EQ(to_pretty_json(Config{"u", "s", {}, true}),
            "{\n  \"url\": \"u\",\n  \"shortcut\": \"s\",\n  \"keys\": [],\n"
            "  \"keep_site_links\": true\n}");
}

// The desktop's proxy (empty) writes nothing, as before the member existed;
// a chosen one is one more member, which the reader takes back as it was.
TEST(Proxy, WrittenOnlyWhenChosen) {
  EXPECT_EQ(to_compact_json(Config{"u", "s", {}, false, ""}),
            R"({"url":"u","shortcut":"s","keys":[]})");
  const Config chosen{"u", "s", {}, true, "socks5://127.0.0.1:1080"};
  EXPECT_EQ(to_compact_json(chosen),
            R"({"url":"u","shortcut":"s","keys":[],"keep_site_links":true,)"
            R"("proxy":"socks5://127.0.0.1:1080"})");
  EXPECT_EQ(to_pretty_json(chosen),
            "{\n  \"url\": \"u\",\n  \"shortcut\": \"s\",\n  \"keys\": [],\n"
            "  \"keep_site_links\": true,\n  \"proxy\": \"socks5://127.0.0.1:1080\"\n}");
  for (const std::string& text : {to_compact_json(chosen), to_pretty_json(chosen)}) {
    auto read = parse_config(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, chosen);
  }
}

// Never chosen writes nothing; a choice, none ticked included, is one more
// member that the reader takes back as it was.
TEST(SpellLanguages, WrittenOnlyOnceChosen) {
  Config config{"u", "s", {}, false, ""};
  EXPECT_EQ(to_compact_json(config), R"({"url":"u","shortcut":"s","keys":[]})");
  config.spell_languages = std::vector<std::string>{};
  EXPECT_EQ(to_compact_json(config),
            R"({"url":"u","shortcut":"s","keys":[],"spell_languages":[]})");
  EXPECT_EQ(to_pretty_json(config),
            "{\n  \"url\": \"u\",\n  \"shortcut\": \"s\",\n  \"keys\": [],\n"
            "  \"spell_languages\": []\n}");
  const Config none = config;
  config.proxy = "direct";
  config.spell_languages = std::vector<std::string>{"en-US", "de-DE"};
  EXPECT_EQ(to_compact_json(config), R"({"url":"u","shortcut":"s","keys":[],"proxy":"direct",)"
                                     R"("spell_languages":["en-US","de-DE"]})");
  EXPECT_EQ(
      to_pretty_json(config),
      "{\n  \"url\": \"u\",\n  \"shortcut\": \"s\",\n  \"keys\": [],\n"
      "  \"proxy\": \"direct\",\n  \"spell_languages\": [\n    \"en-US\",\n    \"de-DE\"\n  ]\n}");
  for (const Config& record : {none, config}) {
    for (const std::string& text : {to_compact_json(record), to_pretty_json(record)}) {
      auto read = parse_config(text);
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(*read, record);
    }
  }
}

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

// Test listings show the case by name rather than as bytes.
void PrintTo(const QuoteCase& c, std::ostream* out) {
  *out << c.name;
}

class JsonQuote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuote, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(base::json_quote(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonQuote,
    ::testing::Values(QuoteCase{"Plain", "Ctrl+Alt+G", R"("Ctrl+Alt+G")"},
                      QuoteCase{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")"},
                      QuoteCase{"SlashStaysRaw", "https://a.example/x", R"("https://a.example/x")"},
                      QuoteCase{"ShortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
                      QuoteCase{"OtherControls", std::string("\0\x01\x1f", 3),
                                R"("\u0000\u0001\u001f")"},
                      QuoteCase{"DeleteStaysRaw", "\x7f", "\"\x7f\""},
                      QuoteCase{"ChineseStaysRaw", "青舟 · 设置", "\"青舟 · 设置\""},
                      QuoteCase{"AstralStaysRaw", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
                      QuoteCase{"LineSeparatorStaysRaw", "\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
                      QuoteCase{"InvalidBytesBecomeReplacement",
                                "a\xFF\xC0\xAF"
                                "b",
                                "\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                "b\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrettyJson, EscapedTextInTheFileForm) {
  const Config record{"https://a.example/?q=\"x\"\\y", "Ctrl+\t中", {65}};
  EXPECT_EQ(to_pretty_json(record),
            "{\n"
            "  \"url\": \"https://a.example/?q=\\\"x\\\"\\\\y\",\n"
            "  \"shortcut\": \"Ctrl+\\t中\",\n"
            "  \"keys\": [\n"
            "    65\n"
            "  ]\n"
            "}");
}

// Never and no limit write nothing, as before the members existed.
TEST(SleepAndMemoryLimit, WrittenOnlyWhenSet) {
  EXPECT_EQ(to_compact_json(Config{"u", "s", {}, false, "", std::nullopt, false, 0, 0}),
            R"({"url":"u","shortcut":"s","keys":[]})");
  EXPECT_EQ(to_compact_json(Config{"u", "s", {}, false, "", std::nullopt, false, 15, 0}),
            R"({"url":"u","shortcut":"s","keys":[],"sleep_when_hidden":15})");
  EXPECT_EQ(to_pretty_json(Config{"u", "s", {}, false, "", std::nullopt, false, 5, 800}),
            "{\n  \"url\": \"u\",\n  \"shortcut\": \"s\",\n  \"keys\": [],\n"
            "  \"sleep_when_hidden\": 5,\n  \"memory_limit_mb\": 800\n}");
}

TEST(Encodings, ReadBackAsTheSameRecord) {
  const Config records[] = {
      default_config(),
      Config{"", "", {}},
      Config{"https://例子.测试/路径?q=\"引号\"\\", "Ctrl+Shift+中", {0, 1, 127, 128, 255}},
      Config{std::string("\0\x01\x1f\x7f\b\f\n\r\t", 9), "\xF0\x9F\x98\x80", {91}},
      Config{"https://a.example/", "Alt+Q", {18, 81}, true},
      Config{
          "https://a.example/", "Alt+Q", {18, 81}, false, "direct", std::nullopt, false, 60, 1024},
      Config{"u", "s", {}, false, "", std::nullopt, false, kMaxSleepMinutes, kMaxMemoryLimitMb},
  };
  for (const Config& record : records) {
    auto pretty = parse_config(to_pretty_json(record));
    ASSERT_TRUE(pretty.has_value()) << pretty.error();
    EXPECT_EQ(*pretty, record);
    auto compact = parse_config(to_compact_json(record));
    ASSERT_TRUE(compact.has_value()) << compact.error();
    EXPECT_EQ(*compact, record);
  }
}

// Off writes nothing, as before the member existed; on is one more member,
// which the reader takes back as it was.
TEST(BlockAds, WrittenOnlyWhenOn) {
  EXPECT_EQ(to_compact_json(Config{"u", "s", {}, false, "", std::nullopt, false}),
            R"({"url":"u","shortcut":"s","keys":[]})");
  const Config on{"u", "s", {}, false, "direct", std::nullopt, true};
  EXPECT_EQ(to_compact_json(on),
            R"({"url":"u","shortcut":"s","keys":[],"proxy":"direct","block_ads":true})");
  EXPECT_EQ(to_pretty_json(on),
            "{\n  \"url\": \"u\",\n  \"shortcut\": \"s\",\n  \"keys\": [],\n"
            "  \"proxy\": \"direct\",\n  \"block_ads\": true\n}");
  for (const std::string& text : {to_compact_json(on), to_pretty_json(on)}) {
    auto read = parse_config(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, on);
  }
}

}  // namespace
}  // namespace pelt::settings
