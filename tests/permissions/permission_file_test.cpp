/*
 * Checks how a table of per-site permission decisions becomes JSON text, comes back from it, and
 * is kept on disk. Formatting and parsing are exercised in memory; loading and storing run in a
 * temporary folder made afresh by each test that needs one. Parsing answers with a table or an
 * error text, while loading always yields a table, empty when the file can't be used, with the
 * reason beside it. Writes carry a number that decides which state is the newest.
 */
#include "permissions/permission_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_home.hpp"

namespace pelt::permissions {
namespace {

using platform::PermissionKind;
using testing::TempFolder;

std::string read_text(const std::filesystem::path& path) {
  // A file that can't be opened reads as an empty string, so a missing file fails the comparisons
  // below instead of throwing.
  std::ifstream in{path};
  return {std::istreambuf_iterator<char>{in}, {}};
}

TEST(PermissionFile, WritesWhatItReadsBack) {
  PermissionTable table;
  table["https://chat.example.com"][PermissionKind::notifications] = Decision::allow;
  table["https://chat.example.com"][PermissionKind::microphone] = Decision::deny;
  table["http://127.0.0.1:8080"][PermissionKind::camera] = Decision::allow;
  const std::string text = format_permissions(table);
  // Origins are written sorted, not as inserted: the http one was added last yet comes first,
  // since ':' sorts before the 's' of https. Kinds within a site are not alphabetical, as
  // notifications precedes microphone.
  EXPECT_EQ(text,
            "{\n"
            "  \"http://127.0.0.1:8080\": {\n"
            "    \"camera\": \"allow\"\n"
            "  },\n"
            "  \"https://chat.example.com\": {\n"
            "    \"notifications\": \"allow\",\n"
            "    \"microphone\": \"deny\"\n"
            "  }\n"
            "}\n");
  EXPECT_EQ(parse_permissions(text), table);
  // An empty object is a valid table with no sites, whereas empty text is refused as not being
  // JSON.
  EXPECT_EQ(parse_permissions("{}"), PermissionTable{});
}

TEST(PermissionFile, RefusesTheWholeFileForAnyFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The rows go from the outside in: syntax, the root value, the origin, the site's value, the
  // kind, the decision. Origins are checked even when their object is empty, and each error quotes
  // the offending key.
  const Case cases[] = {
      {"", "内容不是有效的 JSON"},
      {"{\"https://a.example\": {\"camera\": \"allow\"}", "内容不是有效的 JSON"},
      {"[]", "内容不是一个 JSON 对象"},
      {"\"allow\"", "内容不是一个 JSON 对象"},
      // Only the one form the program writes names an origin.
      {"{\"https://A.example\": {}}", "“https://A.example” 不是网站的来源"},
      {"{\"https://a.example/\": {}}", "“https://a.example/” 不是网站的来源"},
      {"{\"https://a.example:443\": {}}", "“https://a.example:443” 不是网站的来源"},
      {"{\"file:///home\": {}}", "“file:///home” 不是网站的来源"},
      {"{\"pelt://app.pelt.localhost\": {}}", "“pelt://app.pelt.localhost” 不是网站的来源"},
      {"{\"\": {}}", "“” 不是网站的来源"},
      {"{\"https://a.example\": \"allow\"}", "“https://a.example” 的权限不是一个 JSON 对象"},
      {"{\"https://a.example\": {\"usb\": \"allow\"}}",
       "“https://a.example” 的 “usb” 不是已知的权限"},
      {"{\"https://a.example\": {\"camera\": true}}",
       "“https://a.example” 的 “camera” 既不是 allow 也不是 deny"},
      {"{\"https://a.example\": {\"camera\": \"Allow\"}}",
       "“https://a.example” 的 “camera” 既不是 allow 也不是 deny"},
      // One bad entry spoils the good ones before it.
      {"{\"https://a.example\": {\"camera\": \"allow\"}, \"https://b.example\": {\"x\": \"deny\"}}",
       "“https://b.example” 的 “x” 不是已知的权限"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_permissions(c.text);
    // Stops at a text wrongly accepted, because there would be no error to read from it.
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(PermissionFile, SiteOriginsAreHttpAndHttpsPagesOnly) {
  EXPECT_EQ(site_origin("https://chat.example.com"), "https://chat.example.com");
  // Upper case and the default port are normalised here, while the parser refuses a key spelled
  // that way. An address must therefore pass through site_origin before it can match a key in the
  // table.
  EXPECT_EQ(site_origin("https://CHAT.example.com:443"), "https://chat.example.com");
  EXPECT_EQ(site_origin("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
  for (const char* other : {"", "null", "file:///tmp/a.html", "data:text/html,x", "about:blank",
                            "pelt://app.pelt.localhost", "ftp://example.com"}) {
    EXPECT_EQ(site_origin(other), std::nullopt) << other;
  }
}

TEST(PermissionFile, LoadsNothingFromAMissingFileAndSaysWhyAnUnusableOneIsIgnored) {
  TempFolder folder;
  const auto file = folder.path() / kPermissionsFileName;
  auto missing = load_permissions(folder.path());
  EXPECT_TRUE(missing.table.empty());
  EXPECT_EQ(missing.ignored, std::nullopt);

  // The unnamed stream closes at the end of the statement, so the text is on disk before the load.
  std::ofstream{file} << R"({"https://a.example": {"camera": "allow"}})";
  auto good = load_permissions(folder.path());
  EXPECT_EQ(good.ignored, std::nullopt);
  EXPECT_EQ(good.table.at("https://a.example").at(PermissionKind::camera), Decision::allow);

  // Opening truncates, so this unfinished JSON replaces the good content.
  std::ofstream{file} << "{\"https://a.example\": {\"camera\": ";
  auto corrupt = load_permissions(folder.path());
  EXPECT_TRUE(corrupt.table.empty());
  EXPECT_EQ(corrupt.ignored, "内容不是有效的 JSON");

  // Something that cannot be read at all (even by root): a folder.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  auto unreadable = load_permissions(folder.path());
  EXPECT_TRUE(unreadable.table.empty());
  ASSERT_TRUE(unreadable.ignored);
  EXPECT_TRUE(unreadable.ignored->starts_with("无法读取：")) << *unreadable.ignored;
}

TEST(PermissionFile, WritesTheNewestStateOnlyAndRemovesTheFileToForget) {
  TempFolder folder;
  const auto file = folder.path() / "data" / kPermissionsFileName;
  // Nothing here creates the data folder, so the first write has to.
  PermissionFile store{folder.path() / "data"};
  ASSERT_TRUE(store.write({2, "{\"second\": 1}\n"}));
  EXPECT_EQ(read_text(file), "{\"second\": 1}\n");
  // A write overtaken by a newer one is skipped, not written over it.
  ASSERT_TRUE(store.write({1, "{\"first\": 1}\n"}));
  // The skipped write still reported success: 1 is below the 2 already written, so the text stays.
  EXPECT_EQ(read_text(file), "{\"second\": 1}\n");
  // Exactly owner read and write (0600) is required, leaving group and others no access.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // No text means remove the file; 3 is above 2, so the removal is not skipped as overtaken.
  ASSERT_TRUE(store.write({3, std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(store.write({4, std::nullopt})) << "nothing to remove is no fault";
}

}  // namespace
}  // namespace pelt::permissions
