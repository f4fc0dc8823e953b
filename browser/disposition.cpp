/*
 * Builds a download header value by percent-encoding the name's bytes, once they are known to be
 * the UTF-8 that the prefix declares.
 */
#include "browser/disposition.hpp"

#include "base/utf8.hpp"

namespace pelt::browser {
namespace {

// Unlike std::isalnum, this does not vary with the locale.
bool is_ascii_alnum(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

}  // namespace

Result<std::string> disposition_value(std::string_view name) {
  if (name.empty() || !base::is_valid_utf8(name))
    return fail("文件名无效");
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string value = "attachment; filename*=UTF-8''";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_alnum(byte)) {
      value += c;
    } else {
      // The dot is encoded too: "é.txt" becomes %C3%A9%2Etxt.
      value += '%';
      value += kHex[byte >> 4];
      value += kHex[byte & 0xF];
    }
  }
  return value;
}

}  // namespace pelt::browser
