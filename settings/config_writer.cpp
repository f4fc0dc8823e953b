#include "settings/config_writer.hpp"

#include <cstdint>

#include "settings/utf8.hpp"

namespace pelt::settings {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(text.substr(i));
      if (length == 0) {
        out += kReplacementCharacter;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace

std::string json_quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string to_pretty_json(const Config& config) {
  std::string out = "{\n  \"url\": ";
  append_quoted(out, config.url);
  out += ",\n  \"shortcut\": ";
  append_quoted(out, config.shortcut);
  out += ",\n  \"keys\": ";
  if (config.keys.empty()) {
    out += "[]";
  } else {
    out += '[';
    for (std::size_t i = 0; i < config.keys.size(); ++i) {
      out += i == 0 ? "\n    " : ",\n    ";
      out += std::to_string(config.keys[i]);
    }
    out += "\n  ]";
  }
  out += "\n}";
  return out;
}

std::string to_compact_json(const Config& config) {
  std::string out = "{\"url\":";
  append_quoted(out, config.url);
  out += ",\"shortcut\":";
  append_quoted(out, config.shortcut);
  out += ",\"keys\":[";
  for (std::size_t i = 0; i < config.keys.size(); ++i) {
    if (i > 0)
      out += ',';
    out += std::to_string(config.keys[i]);
  }
  out += "]}";
  return out;
}

}  // namespace pelt::settings
