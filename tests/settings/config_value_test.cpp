#include "settings/config_value.hpp"

#include <gtest/gtest.h>

#include <string>

#include "settings/config_reader.hpp"

namespace pelt::settings {
namespace {

// A record a page sends is read by the settings file's rules: whatever the
// file reader makes of a text, the value reader makes of the same text's
// value, with the same message less the position.
TEST(ConfigFromJson, ReadsAValueAsTheFileReaderReadsItsText) {
  const std::string cases[] = {
      R"({"url":"https://example.com/","shortcut":"Ctrl+Alt+G","keys":[17,18,71]})",
      R"({"url":"","shortcut":"Ctrl+Alt+G"})",
      R"({"shortcut":"Ctrl+Alt+G","url":"x","extra":{"deep":[1,2]}})",
      R"(["https://example.com/","Alt+K"])",
      R"(["https://example.com/","Alt+K",[18,75]])",
      R"({"url":"x","shortcut":"y","keys":[-0,255]})",
      R"({"url":"x","shortcut":"y","keep_site_links":true})",
      R"({"url":"x","shortcut":"y","keep_site_links":"yes"})",
      R"({"url":"x","shortcut":"y","proxy":"direct"})",
      R"({"url":"x","shortcut":"y","proxy":"http://127.0.0.1:3128"})",
      R"({"url":"x","shortcut":"y","proxy":"http://user:secret@127.0.0.1:3128"})",
      R"({"url":"x","shortcut":"y","proxy":"ftp://127.0.0.1:21"})",
      R"({"url":"x","shortcut":"y","proxy":["direct"]})",
      R"({"url":"x","shortcut":"y","spell_languages":["en-US","de-DE"]})",
      R"({"url":"x","shortcut":"y","spell_languages":[]})",
      R"({"url":"x","shortcut":"y","spell_languages":["xx-XX"]})",
      R"({"url":"x","shortcut":"y","spell_languages":"en-US"})",
      R"({"shortcut":"Ctrl+Alt+G"})",
      R"({"url":"x"})",
      R"({"url":5,"shortcut":"y"})",
      R"({"url":"x","shortcut":null})",
      R"({"url":"x","shortcut":["y"]})",
      R"({"url":"x","shortcut":{"a":1}})",
      R"({"url":"x","shortcut":true})",
      R"({"url":"x","shortcut":"y","keys":"17"})",
      R"({"url":"x","shortcut":"y","keys":[256]})",
      R"({"url":"x","shortcut":"y","keys":[-1]})",
      R"({"url":"x","shortcut":"y","keys":[1.5]})",
      R"({"url":"x","shortcut":"y","keys":["a"]})",
      R"(["x"])",
      R"(["x","y",[],"z"])",
      R"(null)",
      R"("text")",
      R"(42)",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const auto from_text = read_config(text);
    const auto from_value = config_from_json(nlohmann::json::parse(text));
    ASSERT_EQ(from_value.has_value(), from_text.has_value())
        << (from_value ? std::string{"read"} : from_value.error());
    if (from_text)
      EXPECT_EQ(*from_value, *from_text);
    else
      EXPECT_EQ(from_value.error(), from_text.error().message);
  }
}

}  // namespace
}  // namespace pelt::settings
