/*
 * Checks the settings reader by tables: texts it must accept, each with the exact Config expected,
 * and texts it must refuse, each with the full message. Two parameterised tests do the work, and
 * the tables feed them as instantiations grouped by subject, so a new case is a new row. Both
 * tests call `parse_config`, whose error is one string with the position at its end; a last test
 * calls `read_config`, which keeps message, line and column apart. Lines count from 1 and columns
 * count the bytes read on the line, so column 0 means none yet.
 */
#include "settings/config_reader.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pelt::settings {
namespace {

// One text the reader must take. `json` is a std::string rather than a pointer to a literal so
// that a case can be put together from pieces or hold a NUL byte, at which a C string would end.
struct AcceptedCase {
  // Becomes the last part of the test's name through the lambda at the end of each instantiation,
  // so it must be unique within its table and use letters, digits and underscores only.
  const char* name;
  std::string json;
  // Filled by position: url, shortcut, keys, keep_site_links, proxy, spell_languages, block_ads,
  // then the minutes of sleep and the memory limit. Members left out at the end take Config's own
  // defaults, so a case that sets a late member has to spell out those before it, as in `{"u",
  // "s", {}, false, "", std::nullopt, true}` for block_ads. A member added to the middle of Config
  // shifts the later values.
  Config expected;
};

// Test listings show the case by name rather than as bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out) {
  *out << c.name;
}

// Carries no state of its own; it ties the parameter type to the test below and to the tables that
// name it.
class ReaderAccepts : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(ReaderAccepts, ReadsTheRecord) {
  const AcceptedCase& c = GetParam();
  auto record = parse_config(c.json);
  // The error is read only when the check fails, which is when there is one.
  ASSERT_TRUE(record.has_value()) << record.error();
  // Compares the whole Config, so a case also fails when a member it does not mention comes out
  // other than its default.
  EXPECT_EQ(*record, c.expected);
}

// The default settings as file text, laid out with two-space indents over several lines. Reading
// it must give `default_config()`, so a changed default has to be changed here too. The refusal
// table uses it again behind a byte order mark, where only that mark can be at fault.
const std::string kDefaultFile =
    "{\n  \"url\": \"\",\n  \"shortcut\": \"Ctrl+Alt+G\",\n  \"keys\": [\n    17,\n    18,\n"
    "    71\n  ]\n}";

INSTANTIATE_TEST_SUITE_P(
    Forms, ReaderAccepts,
    ::testing::Values(
        AcceptedCase{"DefaultFile", kDefaultFile, default_config()},
        AcceptedCase{"WithoutKeysTheListIsEmpty",
                     R"({"url":"https://a.example/","shortcut":"Ctrl+Q"})",
                     {"https://a.example/", "Ctrl+Q", {}}},
        AcceptedCase{
            "MembersInAnyOrder", R"({"keys":[1],"shortcut":"s","url":"u"})", {"u", "s", {1}}},
        AcceptedCase{"OtherMembersOfAnyKindAreIgnored",
                     R"({"url":"u","extra":{"a":[1,{"b":null}],"c":"\u00e9"},"shortcut":"s",)"
                     R"("keys":[],"URL":5,"n":-1.5e+3,"t":true,"f":false,"z":null,"w":[],"o":{},)"
                     R"("extra":"repeated names of other members are fine"})",
                     {"u", "s", {}}},
        AcceptedCase{"KeepSiteLinksOn",
                     R"({"url":"u","shortcut":"s","keep_site_links":true})",
                     {"u", "s", {}, true}},
        AcceptedCase{"KeepSiteLinksOff",
                     R"({"keep_site_links":false,"url":"u","shortcut":"s"})",
                     {"u", "s", {}, false}},
        AcceptedCase{"BlockAdsOn",
                     R"({"url":"u","shortcut":"s","block_ads":true})",
                     {"u", "s", {}, false, "", std::nullopt, true}},
        AcceptedCase{"BlockAdsOff",
                     R"({"block_ads":false,"url":"u","shortcut":"s"})",
                     {"u", "s", {}, false, "", std::nullopt, false}},
        AcceptedCase{"BlockAdsBesideKeepSiteLinks",
                     R"({"url":"u","shortcut":"s","block_ads":true,"keep_site_links":false})",
                     {"u", "s", {}, false, "", std::nullopt, true}},
        AcceptedCase{"SleepAndMemoryLimit",
                     R"({"url":"u","shortcut":"s","sleep_when_hidden":15,"memory_limit_mb":800})",
                     {"u", "s", {}, false, "", std::nullopt, false, 15, 800}},
        AcceptedCase{"SleepNeverAndNoLimitAsZero",
                     R"({"url":"u","shortcut":"s","sleep_when_hidden":-0,"memory_limit_mb":0})",
                     {"u", "s", {}, false, "", std::nullopt, false, 0, 0}},
        AcceptedCase{
            "SleepAndMemoryLimitAtTheirBounds",
            R"({"url":"u","shortcut":"s","sleep_when_hidden":10080,)"
            R"("memory_limit_mb":1048576})",
            {"u", "s", {}, false, "", std::nullopt, false, kMaxSleepMinutes, kMaxMemoryLimitMb}},
        AcceptedCase{"ArrayOfThree", R"(["u","s",[17,18,71]])", {"u", "s", {17, 18, 71}}},
        AcceptedCase{"ArrayOfTwoHasNoKeys", R"(["u","s"])", {"u", "s", {}}},
        AcceptedCase{
            "WhitespaceBetweenTokens",
            " \t\r\n{ \"url\" :\t\"\" ,\r\n\"shortcut\" : \"x\" , \"keys\" : [ 1 , 2 ] } \n",
            {"", "x", {1, 2}}},
        AcceptedCase{
            "Escapes",
            R"({"url":"\"\\\/\b\f\n\r\t\u00e9\u4E2D\ud83d\ude00\u0000","shortcut":"s"})",
            {std::string("\"\\/\b\f\n\r\t\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\0", 18), "s", {}}},
        AcceptedCase{"RawUtf8Text",
                     "{\"url\":\"https://例子.测试/\",\"shortcut\":\"Ctrl+中\"}",
                     {"https://例子.测试/", "Ctrl+中", {}}},
        AcceptedCase{"EscapedMemberName", R"({"u\u0072l":"x","shortcut":"s"})", {"x", "s", {}}},
        AcceptedCase{"KeyCodeBounds",
                     R"({"url":"","shortcut":"","keys":[0,255,-0,9]})",
                     {"", "", {0, 255, 0, 9}}},
        AcceptedCase{"NumbersBeyondADoubleAreReadOver",
                     R"({"url":"","shortcut":"","x":[1e999,-1e400,{"y":1e999}],"z":1e999,)"
                     R"("n":)" +
                         std::string(400, '9') + "}",
                     {"", "", {}}},
        AcceptedCase{
            "NestingUpToTheLimit",
            R"({"url":"","shortcut":"","x":)" + std::string(127, '[') + std::string(127, ']') + "}",
            {"", "", {}}}),
    [](const auto& info) { return std::string(info.param.name); });

// One text the reader must refuse, with the one message it must give for it. A text may hold
// several faults; the expected one is what the reader meets first.
struct RefusedCase {
  const char* name;
  std::string json;
  // The complete text including the position. The column is the byte at which the reader gave up:
  // for a scalar of the wrong type or range that is its last byte, for an array or object in the
  // wrong place its opening bracket.
  std::string error;
};

// Test listings show the case by name rather than as bytes.
void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

class ReaderRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ReaderRefuses, SaysWhatAndWhere) {
  const RefusedCase& c = GetParam();
  auto record = parse_config(c.json);
  // `record->url` is read only when the check fails, so only when there is a record; it shows what
  // was wrongly taken.
  ASSERT_FALSE(record.has_value()) << "read as url " << record->url;
  // Wording and position are compared byte for byte, so a change to one of the reader's messages
  // has to be made in the tables as well.
  EXPECT_EQ(record.error(), c.error);
}

// Prefix of a record whose `keys` array starts at column 33.
const std::string kKeysAt = R"({"url":"","shortcut":"","keys":[)";

INSTANTIATE_TEST_SUITE_P(
    TopLevel, ReaderRefuses,
    ::testing::Values(
        RefusedCase{"EmptyFile", "", "EOF while parsing a value at line 1 column 0"},
        RefusedCase{"OnlyWhitespace", " \n ", "EOF while parsing a value at line 2 column 1"},
        RefusedCase{"Null", "null",
                    "invalid type: null, expected struct Config at line 1 column 4"},
        RefusedCase{"ByteOrderMark", "\xEF\xBB\xBF" + kDefaultFile,
                    "expected value at line 1 column 1"},
        RefusedCase{"String", R"("text")",
                    R"(invalid type: string "text", expected struct Config at line 1 column 6)"},
        RefusedCase{"Integer", "5",
                    "invalid type: integer `5`, expected struct Config at line 1 column 1"},
        RefusedCase{
            "Float", "1.5",
            "invalid type: floating point `1.5`, expected struct Config at line 1 column 3"},
        RefusedCase{"Boolean", "true",
                    "invalid type: boolean `true`, expected struct Config at line 1 column 4"},
        RefusedCase{"TrailingText", R"({"url":"","shortcut":""} x)",
                    "trailing characters at line 1 column 26"},
        RefusedCase{"SecondValue", R"({"url":"","shortcut":""}{})",
                    "trailing characters at line 1 column 25"},
        RefusedCase{"FormFeedIsNotWhitespace", "\f{}", "expected value at line 1 column 1"},
        RefusedCase{"LinesAndColumns", "\n\n  x", "expected value at line 3 column 3"},
        RefusedCase{"ColumnsCountBytes", "{\"url\":\"中\",x",
                    "key must be a string at line 1 column 14"}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults in the record's members. A repeated name is refused at its closing quote, before its
// value is read: in `DuplicateUrl` two spaces and five bytes give column 7. A missing member is
// noticed only at the closing brace, and `url` is asked for before `shortcut`, so `{}` names
// `url`. In array form the elements are counted to the end, which puts the error for four at the
// closing bracket, column 14. Range errors quote the number as written; 4294967296 is 2^32, which
// would become 0, a valid limit, if it were narrowed to 32 bits before the check.
INSTANTIATE_TEST_SUITE_P(
    Record, ReaderRefuses,
    ::testing::Values(
        RefusedCase{"KeyCode256InFile",
                    "{\n  \"url\": \"\",\n  \"shortcut\": \"Ctrl+Alt+G\",\n  \"keys\": [\n    17,\n"
                    "    256\n  ]\n}",
                    "invalid value: integer `256`, expected u8 at line 6 column 7"},
        RefusedCase{"DuplicateUrl", "{\n  \"url\": \"a\",\n  \"url\": \"b\"\n}",
                    "duplicate field `url` at line 3 column 7"},
        RefusedCase{"DuplicateShortcut", R"({"url":"","shortcut":"a","shortcut":"b"})",
                    "duplicate field `shortcut` at line 1 column 35"},
        RefusedCase{"DuplicateKeys", R"({"keys":[],"keys":[],"url":"","shortcut":""})",
                    "duplicate field `keys` at line 1 column 17"},
        RefusedCase{"DuplicateKeepSiteLinks",
                    R"({"keep_site_links":true,"keep_site_links":true,"url":"","shortcut":""})",
                    "duplicate field `keep_site_links` at line 1 column 41"},
        RefusedCase{"KeepSiteLinksAsString", R"({"url":"","shortcut":"","keep_site_links":"true"})",
                    R"(invalid type: string "true", expected a boolean at line 1 column 48)"},
        RefusedCase{"KeepSiteLinksAsNumber", R"({"url":"","shortcut":"","keep_site_links":1})",
                    "invalid type: integer `1`, expected a boolean at line 1 column 43"},
        RefusedCase{"KeepSiteLinksAsNull", R"({"url":"","shortcut":"","keep_site_links":null})",
                    "invalid type: null, expected a boolean at line 1 column 46"},
        RefusedCase{"KeepSiteLinksMisspelt", R"({"url":"","shortcut":"","keep_site_links":tru})",
                    "expected `true` at line 1 column 46"},
        RefusedCase{"DuplicateBlockAds",
                    R"({"url":"","shortcut":"","block_ads":false,"block_ads":true})",
                    "duplicate field `block_ads` at line 1 column 53"},
        RefusedCase{"BlockAdsAsString", R"({"url":"","shortcut":"","block_ads":"on"})",
                    R"(invalid type: string "on", expected a boolean at line 1 column 40)"},
        RefusedCase{"BlockAdsAsNumber", R"({"url":"","shortcut":"","block_ads":0})",
                    "invalid type: integer `0`, expected a boolean at line 1 column 37"},
        RefusedCase{"BlockAdsAsList", R"({"url":"","shortcut":"","block_ads":[true]})",
                    "invalid type: sequence, expected a boolean at line 1 column 37"},
        RefusedCase{
            "SleepAsString", R"({"url":"","shortcut":"","sleep_when_hidden":"5"})",
            R"(invalid type: string "5", expected minutes from 0 to 10080 at line 1 column 47)"},
        RefusedCase{"SleepAsBoolean", R"({"url":"","shortcut":"","sleep_when_hidden":true})",
                    "invalid type: boolean `true`, expected minutes from 0 to 10080 at line 1 "
                    "column 48"},
        RefusedCase{"SleepAsNull", R"({"url":"","shortcut":"","sleep_when_hidden":null})",
                    "invalid type: null, expected minutes from 0 to 10080 at line 1 column 48"},
        RefusedCase{"SleepAsArray", R"({"url":"","shortcut":"","sleep_when_hidden":[5]})",
                    "invalid type: sequence, expected minutes from 0 to 10080 at line 1 column 45"},
        RefusedCase{
            "SleepAsFraction", R"({"url":"","shortcut":"","sleep_when_hidden":1.5})",
            "invalid type: floating point `1.5`, expected minutes from 0 to 10080 at line 1 "
            "column 47"},
        RefusedCase{"SleepNegative", R"({"url":"","shortcut":"","sleep_when_hidden":-5})",
                    "invalid value: integer `-5`, expected minutes from 0 to 10080 at line 1 "
                    "column 46"},
        RefusedCase{"SleepAboveAWeek", R"({"url":"","shortcut":"","sleep_when_hidden":10081})",
                    "invalid value: integer `10081`, expected minutes from 0 to 10080 at line 1 "
                    "column 49"},
        RefusedCase{"SleepHuge",
                    R"({"url":"","shortcut":"","sleep_when_hidden":99999999999999999999999})",
                    "invalid value: integer `99999999999999999999999`, expected minutes from 0 to "
                    "10080 at line 1 column 67"},
        RefusedCase{"SleepLargerThanADouble",
                    R"({"url":"","shortcut":"","sleep_when_hidden":1e999})",
                    "invalid type: floating point `1e999`, expected minutes from 0 to 10080 at "
                    "line 1 column 49"},
        RefusedCase{"DuplicateSleep",
                    R"({"sleep_when_hidden":5,"sleep_when_hidden":5,"url":"","shortcut":""})",
                    "duplicate field `sleep_when_hidden` at line 1 column 42"},
        RefusedCase{"MemoryLimitAsString", R"({"url":"","shortcut":"","memory_limit_mb":"800"})",
                    R"(invalid type: string "800", expected megabytes from 0 to 1048576 at line 1 )"
                    "column 47"},
        RefusedCase{"MemoryLimitAsObject", R"({"url":"","shortcut":"","memory_limit_mb":{}})",
                    "invalid type: map, expected megabytes from 0 to 1048576 at line 1 column 43"},
        RefusedCase{"MemoryLimitNegative", R"({"url":"","shortcut":"","memory_limit_mb":-1})",
                    "invalid value: integer `-1`, expected megabytes from 0 to 1048576 at line 1 "
                    "column 44"},
        RefusedCase{"MemoryLimitHuge", R"({"url":"","shortcut":"","memory_limit_mb":4294967296})",
                    "invalid value: integer `4294967296`, expected megabytes from 0 to 1048576 at "
                    "line 1 column 52"},
        RefusedCase{"MissingUrl", R"({"shortcut":"s"})", "missing field `url` at line 1 column 16"},
        RefusedCase{"MissingShortcut", R"({"url":"u"})",
                    "missing field `shortcut` at line 1 column 11"},
        RefusedCase{"EmptyObject", "{}", "missing field `url` at line 1 column 2"},
        RefusedCase{"NamesAreCaseSensitive", R"({"URL":"u","shortcut":"s"})",
                    "missing field `url` at line 1 column 26"},
        RefusedCase{"EmptyArray", "[]",
                    "invalid length 0, expected struct Config with 2 or 3 elements at line 1 "
                    "column 2"},
        RefusedCase{"ArrayOfOne", R"(["u"])",
                    "invalid length 1, expected struct Config with 2 or 3 elements at line 1 "
                    "column 5"},
        RefusedCase{"ArrayOfFour", R"(["u","s",[],4])",
                    "invalid length 4, expected struct Config with 2 or 3 elements at line 1 "
                    "column 14"},
        RefusedCase{"ArrayWithNumberForUrl", R"([1,"s"])",
                    "invalid type: integer `1`, expected a string at line 1 column 2"},
        RefusedCase{"UrlNumber", R"({"url":1,"shortcut":""})",
                    "invalid type: integer `1`, expected a string at line 1 column 8"},
        RefusedCase{"UrlNull", R"({"url":null,"shortcut":""})",
                    "invalid type: null, expected a string at line 1 column 11"},
        RefusedCase{"ShortcutArray", R"({"url":"","shortcut":["a"]})",
                    "invalid type: sequence, expected a string at line 1 column 22"},
        RefusedCase{"KeysString", R"({"url":"","shortcut":"","keys":"x"})",
                    R"(invalid type: string "x", expected a sequence at line 1 column 34)"},
        RefusedCase{"KeysNull", R"({"url":"","shortcut":"","keys":null})",
                    "invalid type: null, expected a sequence at line 1 column 35"},
        RefusedCase{"KeysObject", R"({"url":"","shortcut":"","keys":{}})",
                    "invalid type: map, expected a sequence at line 1 column 32"},
        RefusedCase{"UrlBeyondADouble", R"({"url":1e999,"shortcut":""})",
                    "invalid type: floating point `1e999`, expected a string at line 1 column 12"},
        RefusedCase{"FourthElementBeyondADouble", R"(["u","s",[],1e999])",
                    "invalid length 4, expected struct Config with 2 or 3 elements at line 1 "
                    "column 18"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each element must be an integer written as such, from 0 to 255. The type is judged by spelling,
// not by value: `17.0` and `1e2` are whole numbers in range, yet both count as floating point and
// are refused. With the first element at column 33, `-1` ends at 34, `1000` at 36 and the 23
// digits of `Huge` at 55. In `LaterElement` the two good codes with their commas and spaces fill
// columns 33 to 40, so `300` ends at 43. A nested array is refused at its opening bracket, 33.
INSTANTIATE_TEST_SUITE_P(
    KeyCodes, ReaderRefuses,
    ::testing::Values(
        RefusedCase{"Negative", kKeysAt + "-1]}",
                    "invalid value: integer `-1`, expected u8 at line 1 column 34"},
        RefusedCase{"Large", kKeysAt + "1000]}",
                    "invalid value: integer `1000`, expected u8 at line 1 column 36"},
        RefusedCase{"Huge", kKeysAt + "99999999999999999999999]}",
                    "invalid value: integer `99999999999999999999999`, expected u8 at line 1 "
                    "column 55"},
        RefusedCase{"Fraction", kKeysAt + "1.5]}",
                    "invalid type: floating point `1.5`, expected u8 at line 1 column 35"},
        RefusedCase{"WholeFraction", kKeysAt + "17.0]}",
                    "invalid type: floating point `17.0`, expected u8 at line 1 column 36"},
        RefusedCase{"Exponent", kKeysAt + "1e2]}",
                    "invalid type: floating point `1e2`, expected u8 at line 1 column 35"},
        RefusedCase{"StringDigits", kKeysAt + R"("17"]})",
                    R"(invalid type: string "17", expected u8 at line 1 column 36)"},
        RefusedCase{"Null", kKeysAt + "null]}",
                    "invalid type: null, expected u8 at line 1 column 36"},
        RefusedCase{"Boolean", kKeysAt + "false]}",
                    "invalid type: boolean `false`, expected u8 at line 1 column 37"},
        RefusedCase{"NestedArray", kKeysAt + "[1]]}",
                    "invalid type: sequence, expected u8 at line 1 column 33"},
        RefusedCase{"LaterElement", kKeysAt + "17, 18, 300]}",
                    "invalid value: integer `300`, expected u8 at line 1 column 43"},
        RefusedCase{"BeyondADouble", kKeysAt + "1e999]}",
                    "invalid type: floating point `1e999`, expected u8 at line 1 column 37"}),
    [](const auto& info) { return std::string(info.param.name); });

// Syntax faults are met before the check for missing members, which waits for the closing brace,
// so a case such as `{"x":+1}` needs no `url` or `shortcut`. After `{"x":` the value starts at
// column 6. A misspelt word or number is reported at the byte that breaks it: in `01` that is the
// 1 at column 7. The record's own brace and 127 arrays may be open together; the 128th array, at 6
// + 127 = 133, is refused. `FarTooDeep` gives the same column for 100,000 brackets, so reading
// stops there instead of nesting on.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ReaderRefuses,
    ::testing::Values(
        RefusedCase{"OpenBrace", "{", "EOF while parsing an object at line 1 column 1"},
        RefusedCase{"OpenBraceNewline", "{\n", "EOF while parsing an object at line 2 column 0"},
        RefusedCase{"NameOnly", R"({"url")", "EOF while parsing an object at line 1 column 6"},
        RefusedCase{"NoValue", R"({"url":)", "EOF while parsing a value at line 1 column 7"},
        RefusedCase{"EndsAfterComma", R"({"url":"",)",
                    "EOF while parsing a value at line 1 column 10"},
        RefusedCase{"EndsAfterValue", R"({"url":"")",
                    "EOF while parsing an object at line 1 column 9"},
        RefusedCase{"TrailingCommaInObject", R"({"url":"",})",
                    "trailing comma at line 1 column 11"},
        RefusedCase{"MissingColon", R"({"url" "x"})", "expected `:` at line 1 column 8"},
        RefusedCase{"MissingComma", R"({"url":"" "x"})", "expected `,` or `}` at line 1 column 11"},
        RefusedCase{"BareName", "{url:1}", "key must be a string at line 1 column 2"},
        RefusedCase{"SingleQuotes", "{'url':''}", "key must be a string at line 1 column 2"},
        RefusedCase{"OpenBracket", "[", "EOF while parsing a list at line 1 column 1"},
        RefusedCase{"TrailingCommaInArray", R"(["a",])", "trailing comma at line 1 column 6"},
        RefusedCase{"MissingCommaInArray", R"(["a" "b"])",
                    "expected `,` or `]` at line 1 column 6"},
        RefusedCase{"UnfinishedString", R"({"url":"abc)",
                    "EOF while parsing a string at line 1 column 11"},
        RefusedCase{"BadLiteral", R"({"x":nul})", "expected `null` at line 1 column 9"},
        RefusedCase{"CutLiteral", R"({"x":tru)", "EOF while parsing a value at line 1 column 8"},
        RefusedCase{"NaN", R"({"x":NaN})", "expected value at line 1 column 6"},
        RefusedCase{"LeadingZero", R"({"x":01})", "invalid number at line 1 column 7"},
        RefusedCase{"LoneMinus", R"({"x":-})", "invalid number at line 1 column 7"},
        RefusedCase{"NoFractionDigits", R"({"x":1.})", "invalid number at line 1 column 8"},
        RefusedCase{"NoExponentDigits", R"({"x":1e})", "invalid number at line 1 column 8"},
        RefusedCase{"PlusSign", R"({"x":+1})", "expected value at line 1 column 6"},
        RefusedCase{"LeadingDot", R"({"x":.5})", "expected value at line 1 column 6"},
        RefusedCase{"TooDeep", R"({"x":)" + std::string(128, '[') + std::string(128, ']') + "}",
                    "recursion limit exceeded at line 1 column 133"},
        RefusedCase{"FarTooDeep", R"({"x":)" + std::string(100'000, '['),
                    "recursion limit exceeded at line 1 column 133"},
        RefusedCase{"AfterANumberBeyondADouble", R"({"url":"","shortcut":"","x":[1e999 2]})",
                    "expected `,` or `]` at line 1 column 36"},
        RefusedCase{"EndsAfterANumberBeyondADouble", R"({"url":"","shortcut":"","x":1e999)",
                    "EOF while parsing an object at line 1 column 33"},
        // A NUL byte is a stray byte like any other, not the end of the text.
        RefusedCase{"NulAfterTheRecord", std::string(R"({"url":"","shortcut":""})") + '\0',
                    "trailing characters at line 1 column 25"},
        RefusedCase{"NulForAName", std::string(R"({"url":"","shortcut":"",)") + '\0' + "}",
                    "key must be a string at line 1 column 25"},
        RefusedCase{"NulForAValue", std::string(R"({"url":)") + '\0' + "}",
                    "expected value at line 1 column 8"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Strings, ReaderRefuses,
    ::testing::Values(
        RefusedCase{"RawTab", "{\"url\":\"a\tb\"}",
                    "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                    "column 10"},
        RefusedCase{"RawNewline", "{\"url\":\"a\nb\"}",
                    "control character (\\u0000-\\u001F) found while parsing a string at line 2 "
                    "column 0"},
        RefusedCase{"UnknownEscape", R"({"url":"\x"})", "invalid escape at line 1 column 10"},
        RefusedCase{"ShortHexEscape", R"({"url":"\u12"})", "invalid escape at line 1 column 13"},
        RefusedCase{"LoneLeadingSurrogate", R"({"url":"\ud800","shortcut":""})",
                    "lone leading surrogate in hex escape at line 1 column 15"},
        RefusedCase{"LeadingSurrogateThenOther", R"({"url":"\ud800\u0041","shortcut":""})",
                    "lone leading surrogate in hex escape at line 1 column 20"},
        RefusedCase{"LoneTrailingSurrogate", R"({"url":"\udc00","shortcut":""})",
                    "lone trailing surrogate in hex escape at line 1 column 14"},
        RefusedCase{"InvalidByte", "{\"url\":\"\xFF\"}",
                    "invalid UTF-8 in string at line 1 column 9"},
        RefusedCase{"OverlongSlash", "{\"url\":\"\xC0\xAF\"}",
                    "invalid UTF-8 in string at line 1 column 9"},
        RefusedCase{"EncodedSurrogate", "{\"url\":\"\xED\xA0\x80\"}",
                    "invalid UTF-8 in string at line 1 column 9"},
        RefusedCase{"AboveUnicode", "{\"url\":\"\xF4\x90\x80\x80\"}",
                    "invalid UTF-8 in string at line 1 column 9"},
        RefusedCase{"CutSequence", "{\"url\":\"\xE4\xB8\"}",
                    "invalid UTF-8 in string at line 1 column 9"},
        RefusedCase{"InvalidByteInIgnoredMember", "{\"x\":\"ok\xFF\"}",
                    "invalid UTF-8 in string at line 1 column 9"},
        RefusedCase{"InvalidByteAfterWordsOfAnotherFault", "{\"url\":\"control character \xFF\"}",
                    "invalid UTF-8 in string at line 1 column 27"}),
    [](const auto& info) { return std::string(info.param.name); });

// A record that has only its `proxy` member besides the two required ones;
// the value starts at column 33.
std::string with_proxy(std::string_view value) {
  // `value` is JSON text and goes in as it is, so a string has to bring its own quotes:
  // `with_proxy("8080")` makes a number. The 32 bytes before the value make columns easy to work
  // out: an error at a value's last byte is at 32 plus its length, so `"Direct"` with its quotes,
  // 8 bytes, gives 40.
  return R"({"url":"","shortcut":"","proxy":)" + std::string{value} + "}";
}

// The proxy is kept as the text that was written, not split into parts. Two schemes with a host
// and port are taken, and the word `direct`; an IPv6 address stands in brackets, which keeps its
// colons apart from the one before the port. 65535 is the highest port. Without the member the
// field is empty, as the last case shows, while an empty string written in the file is refused, so
// the two cannot be mixed up.
INSTANTIATE_TEST_SUITE_P(
    Proxy, ReaderAccepts,
    ::testing::Values(
        AcceptedCase{"ProxyDirect", with_proxy(R"("direct")"), {"", "", {}, false, "direct"}},
        AcceptedCase{"ProxyHttpByAddress",
                     with_proxy(R"("http://127.0.0.1:8080")"),
                     {"", "", {}, false, "http://127.0.0.1:8080"}},
        AcceptedCase{"ProxySocks5ByName",
                     with_proxy(R"("socks5://proxy.example:1080")"),
                     {"", "", {}, false, "socks5://proxy.example:1080"}},
        AcceptedCase{"ProxyHttpToIpv6",
                     with_proxy(R"("http://[::1]:3128")"),
                     {"", "", {}, false, "http://[::1]:3128"}},
        AcceptedCase{"ProxyHighestPort",
                     with_proxy(R"("http://localhost:65535")"),
                     {"", "", {}, false, "http://localhost:65535"}},
        AcceptedCase{
            "NoProxyIsTheDesktops", R"({"url":"","shortcut":""})", {"", "", {}, false, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Proxy, ReaderRefuses,
    ::testing::Values(
        RefusedCase{"ProxyEmpty", with_proxy("\"\""),
                    "invalid value: string \"\", expected \"direct\", http://host:port or "
                    "socks5://host:port at line 1 column 34"},
        RefusedCase{"ProxyDirectInCapitals", with_proxy("\"Direct\""),
                    "invalid value: string \"Direct\", expected \"direct\", http://host:port or "
                    "socks5://host:port at line 1 column 40"},
        RefusedCase{"ProxyFtp", with_proxy("\"ftp://h:21\""),
                    "invalid value: string \"ftp://h:21\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 44"},
        RefusedCase{"ProxyHttps", with_proxy("\"https://h:443\""),
                    "invalid value: string \"https://h:443\", expected \"direct\", "
                    "http://host:port or socks5://host:port at line 1 column 47"},
        RefusedCase{"ProxySocks4", with_proxy("\"socks4://h:1080\""),
                    "invalid value: string \"socks4://h:1080\", expected \"direct\", "
                    "http://host:port or socks5://host:port at line 1 column 49"},
        RefusedCase{"ProxyNoPort", with_proxy("\"http://h\""),
                    "invalid value: string \"http://h\", expected \"direct\", http://host:port or "
                    "socks5://host:port at line 1 column 42"},
        RefusedCase{"ProxyEmptyPort", with_proxy("\"http://h:\""),
                    "invalid value: string \"http://h:\", expected \"direct\", http://host:port or "
                    "socks5://host:port at line 1 column 43"},
        RefusedCase{"ProxyNoHost", with_proxy("\"http://:80\""),
                    "invalid value: string \"http://:80\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 44"},
        RefusedCase{"ProxyPortZero", with_proxy("\"http://h:0\""),
                    "invalid value: string \"http://h:0\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 44"},
        RefusedCase{"ProxyPortTooHigh", with_proxy("\"http://h:65536\""),
                    "invalid value: string \"http://h:65536\", expected \"direct\", "
                    "http://host:port or socks5://host:port at line 1 column 48"},
        RefusedCase{"ProxySlash", with_proxy("\"http://h:80/\""),
                    "invalid value: string \"http://h:80/\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 46"},
        RefusedCase{"ProxyPath", with_proxy("\"http://h:80/path\""),
                    "invalid value: string \"http://h:80/path\", expected \"direct\", "
                    "http://host:port or socks5://host:port at line 1 column 50"},
        RefusedCase{"ProxyLeadingSpace", with_proxy("\" http://h:80\""),
                    "invalid value: string \" http://h:80\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 46"},
        RefusedCase{"ProxySpaceInHost", with_proxy("\"http://h :80\""),
                    "invalid value: string \"http://h :80\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 46"},
        RefusedCase{"ProxySpaceInPort", with_proxy("\"http://h:8 0\""),
                    "invalid value: string \"http://h:8 0\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 46"},
        RefusedCase{"ProxyTab", with_proxy("\"http://h:80\\t\""),
                    "invalid value: string \"http://h:80\\t\", expected \"direct\", "
                    "http://host:port or socks5://host:port at line 1 column 47"},
        RefusedCase{"ProxySchemeInCapitals", with_proxy("\"HTTP://h:80\""),
                    "invalid value: string \"HTTP://h:80\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 45"},
        RefusedCase{"ProxyNegativePort", with_proxy("\"http://h:-1\""),
                    "invalid value: string \"http://h:-1\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 45"},
        RefusedCase{"ProxySignedPort", with_proxy("\"http://h:+80\""),
                    "invalid value: string \"http://h:+80\", expected \"direct\", http://host:port "
                    "or socks5://host:port at line 1 column 46"},
        RefusedCase{"ProxyUserAndPassword", with_proxy("\"http://user:pass@h:80\""),
                    "invalid value: a proxy address with a user name or password, expected one "
                    "without (the settings file is plain text) at line 1 column 55"},
        RefusedCase{"ProxyUserOnly", with_proxy("\"socks5://user@h:1080\""),
                    "invalid value: a proxy address with a user name or password, expected one "
                    "without (the settings file is plain text) at line 1 column 54"},
        RefusedCase{"ProxyAsNumber", with_proxy("8080"),
                    "invalid type: integer `8080`, expected a string at line 1 column 36"},
        RefusedCase{"ProxyAsArray", with_proxy(R"(["direct"])"),
                    "invalid type: sequence, expected a string at line 1 column 33"},
        RefusedCase{"ProxyAsNull", with_proxy("null"),
                    "invalid type: null, expected a string at line 1 column 36"},
        RefusedCase{"DuplicateProxy",
                    R"({"proxy":"direct","proxy":"direct","url":"","shortcut":""})",
                    "duplicate field `proxy` at line 1 column 25"}),
    [](const auto& info) { return std::string(info.param.name); });

// A record that has only its `spell_languages` member besides the two
// required ones; the value starts at column 43.
std::string with_spelling(std::string_view value) {
  // Works like `with_proxy`: the value is JSON text, here behind 42 bytes. A list opens at 43, so
  // its first element starts at 44.
  return R"({"url":"","shortcut":"","spell_languages":)" + std::string{value} + "}";
}

// Builds the expected record around one member. Null and an empty list are different results: null
// means the file has no such member, an empty list that it is there with nothing in it.
Config spelling(std::optional<std::vector<std::string>> languages) {
  // The five values reach up to the proxy; `spell_languages` comes next and is then set by name.
  Config config{"", "", {}, false, ""};
  config.spell_languages = std::move(languages);
  return config;
}

// Tags come back as written and in the order of the file: `en-US` stays before `de-DE`. A tag
// starts with a language such as `de` or `ast` and may go on with a script (`Latn`), a region of
// letters or digits (`RS`, `419`) and a variant (`frami`). `[ ]` has a space to show that
// whitespace in an empty list is no element. The empty list and the absent member are both valid
// but give different records.
INSTANTIATE_TEST_SUITE_P(
    Spelling, ReaderAccepts,
    ::testing::Values(
        AcceptedCase{"SpellTwoLanguages", with_spelling(R"(["en-US","de-DE"])"),
                     spelling(std::vector<std::string>{"en-US", "de-DE"})},
        AcceptedCase{"SpellNoneTicked", with_spelling("[ ]"), spelling(std::vector<std::string>{})},
        AcceptedCase{
            "SpellEveryPartOfATag",
            with_spelling(R"(["de","ast","sr-Latn-RS","es-419","de-DE-frami"])"),
            spelling(std::vector<std::string>{"de", "ast", "sr-Latn-RS", "es-419", "de-DE-frami"})},
        AcceptedCase{"SpellAbsentIsTheLocales", R"({"url":"","shortcut":""})",
                     spelling(std::nullopt)}),
    [](const auto& info) { return std::string(info.param.name); });

// The shared middle of the messages below. It starts with the quote that closes the offending tag
// and ends just before the column number, so a case puts the start of the message and the bare tag
// in front of it and the column, such as `50`, behind it. The tag in front must come without its
// closing quote.
const std::string kNotATag = "\", expected a language tag such as \"en-US\" at line 1 column ";

// A tag needs more than the right shape: `xx-US` and `en-XY` are well formed, yet their language
// and country are not accepted. Case and separator count too, so `en-us` and `en_US` are refused
// rather than converted. A bad tag is reported at its closing quote: `"en-XY"` is 7 bytes from
// column 44 and ends at 50. In `SpellBadAfterGood` the first tag ends at 50, the comma is 51 and
// the second tag runs from 52 to 58; one bad tag refuses the whole record. A value that is an
// object is refused at its brace, 43.
INSTANTIATE_TEST_SUITE_P(
    Spelling, ReaderRefuses,
    ::testing::Values(
        RefusedCase{"SpellAsString", with_spelling(R"("en-US")"),
                    "invalid type: string \"en-US\", expected a sequence at line 1 column 49"},
        RefusedCase{"SpellAsObject", with_spelling(R"({"en-US":true})"),
                    "invalid type: map, expected a sequence at line 1 column 43"},
        RefusedCase{"SpellAsNull", with_spelling("null"),
                    "invalid type: null, expected a sequence at line 1 column 46"},
        RefusedCase{"SpellNumber", with_spelling("[1]"),
                    "invalid type: integer `1`, expected a language tag at line 1 column 44"},
        RefusedCase{"SpellNested", with_spelling(R"([["en-US"]])"),
                    "invalid type: sequence, expected a language tag at line 1 column 44"},
        RefusedCase{"SpellUnknownLanguage", with_spelling(R"(["xx-US"])"),
                    "invalid value: string \"xx-US" + kNotATag + "50"},
        RefusedCase{"SpellUnknownCountry", with_spelling(R"(["en-XY"])"),
                    "invalid value: string \"en-XY" + kNotATag + "50"},
        RefusedCase{"SpellCheckersSpelling", with_spelling(R"(["en_US"])"),
                    "invalid value: string \"en_US" + kNotATag + "50"},
        RefusedCase{"SpellCountryInSmallLetters", with_spelling(R"(["en-us"])"),
                    "invalid value: string \"en-us" + kNotATag + "50"},
        RefusedCase{"SpellEmptyTag", with_spelling(R"([""])"),
                    "invalid value: string \"" + kNotATag + "45"},
        RefusedCase{"SpellTrailingDash", with_spelling(R"(["en-"])"),
                    "invalid value: string \"en-" + kNotATag + "48"},
        RefusedCase{"SpellShortVariant", with_spelling(R"(["de-DE-ab"])"),
                    "invalid value: string \"de-DE-ab" + kNotATag + "53"},
        RefusedCase{"SpellBadAfterGood", with_spelling(R"(["en-US","de_DE"])"),
                    "invalid value: string \"de_DE" + kNotATag + "58"},
        RefusedCase{"DuplicateSpelling",
                    R"({"spell_languages":[],"spell_languages":[],"url":"","shortcut":""})",
                    "duplicate field `spell_languages` at line 1 column 39"}),
    [](const auto& info) { return std::string(info.param.name); });

// The tables see the error as one string. Here the same text as in `MissingUrl` goes through
// `read_config`, whose error has message, line and column as separate fields, and `describe` must
// put them together in the form that `parse_config` gives.
TEST(ReadConfig, KeepsMessageAndPositionApart) {
  auto record = read_config(R"({"shortcut":"s"})");
  ASSERT_FALSE(record.has_value());
  // No position in the message itself, or `describe` would give it twice.
  EXPECT_EQ(record.error().message, "missing field `url`");
  EXPECT_EQ(record.error().line, 1u);
  // The closing brace, where the missing member is noticed: 1 + 10 + 1 + 3 + 1 = 16.
  EXPECT_EQ(record.error().column, 16u);
  EXPECT_EQ(describe(record.error()), "missing field `url` at line 1 column 16");
}

}  // namespace
}  // namespace pelt::settings
