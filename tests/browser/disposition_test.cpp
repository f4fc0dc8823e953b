#include "browser/disposition.hpp"

#include <gtest/gtest.h>

namespace pelt::browser {
namespace {

TEST(DispositionValue, EscapesEveryByteButLettersAndDigits) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      // Four Chinese characters: three escapes each, then the dot; pdf stays.
      {"季度报告.pdf", "attachment; filename*=UTF-8''%E5%AD%A3%E5%BA%A6%E6%8A%A5%E5%91%8A%2Epdf"},
      {"a b-c_d.TXT", "attachment; filename*=UTF-8''a%20b%2Dc%5Fd%2ETXT"},
      {"Report2024", "attachment; filename*=UTF-8''Report2024"},
      // Nothing a name holds can end the header or start another one.
      {"x\r\nSet-Cookie: a=b;\"'%",
       "attachment; filename*=UTF-8''x%0D%0ASet%2DCookie%3A%20a%3Db%3B%22%27%25"},
      {"download", "attachment; filename*=UTF-8''download"},
  };
  for (const auto& c : cases) {
    auto value = disposition_value(c.name);
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(*value, c.value) << c.name;
  }
}

TEST(DispositionValue, RefusesNamesThatAreNotText) {
  for (std::string_view name :
       {std::string_view{}, std::string_view{"bad\xFF.bin"}, std::string_view{"\xED\xA0\x80"}}) {
    auto value = disposition_value(name);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error(), "文件名无效");
  }
}

}  // namespace
}  // namespace pelt::browser
