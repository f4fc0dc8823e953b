#include "settings/syntax_error.hpp"

#include <algorithm>
#include <cstdint>

namespace pelt::settings {
namespace {

bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_continuation(char c) {
  return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

// Where the UTF-8 sequence lies whose byte at `bad` (the end of the text
// for a sequence cut short) the parser refused: the preceding bytes are
// well-formed, so it begins at a lead byte before `bad` whose sequence
// would have reached it, or else at `bad` itself.
std::size_t sequence_start(std::string_view text, std::size_t bad) {
  std::size_t lead = bad;
  while (lead > 0 && bad - lead < 3 && is_continuation(text[lead - 1])) --lead;
  if (lead == 0)
    return bad;
  const auto byte = static_cast<std::uint8_t>(text[lead - 1]);
  const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
  return length > bad - (lead - 1) ? lead - 1 : bad;
}

class Account {
 public:
  Account(std::string_view text, std::size_t failed_at, std::string_view parser_message)
      : text_(text), failed_at_(failed_at), parser_message_(parser_message) {}

  ReadError after(ReadLast last, std::size_t read_to) const {
    std::size_t at = skip_whitespace(read_to);
    switch (last) {
      case ReadLast::nothing:
        return value_at(at);
      case ReadLast::object_opening:
        if (at == text_.size())
          return at_end("EOF while parsing an object");
        return name_at(at);
      case ReadLast::array_opening:
        if (at == text_.size())
          return at_end("EOF while parsing a list");
        return value_at(at);
      case ReadLast::member_name:
        if (at == text_.size())
          return at_end("EOF while parsing an object");
        if (text_[at] != ':')
          return at_byte(at, "expected `:`");
        return value_at(skip_whitespace(at + 1));
      case ReadLast::value_in_object:
        if (at == text_.size())
          return at_end("EOF while parsing an object");
        if (text_[at] != ',')
          return at_byte(at, "expected `,` or `}`");
        at = skip_whitespace(at + 1);
        if (at == text_.size())
          return at_end("EOF while parsing a value");
        if (text_[at] == '}')
          return at_byte(at, "trailing comma");
        return name_at(at);
      case ReadLast::value_in_array:
        if (at == text_.size())
          return at_end("EOF while parsing a list");
        if (text_[at] != ',')
          return at_byte(at, "expected `,` or `]`");
        at = skip_whitespace(at + 1);
        if (at == text_.size())
          return at_end("EOF while parsing a value");
        if (text_[at] == ']')
          return at_byte(at, "trailing comma");
        return value_at(at);
      case ReadLast::whole_value:
        return at_byte(at, "trailing characters");
    }
    return at_byte(at, "expected value");
  }

 private:
  std::string_view text_;
  std::size_t failed_at_;
  std::string_view parser_message_;

  std::size_t skip_whitespace(std::size_t at) const {
    while (at < text_.size() && is_whitespace(text_[at])) ++at;
    return at;
  }

  bool parser_says(std::string_view words) const {
    return parser_message_.find(words) != std::string_view::npos;
  }

  bool past_end() const { return failed_at_ > text_.size(); }

  ReadError at_end(std::string message) const {
    return read_error_at(text_, text_.size(), std::move(message));
  }
  // About the byte at `at`, which counts as read.
  ReadError at_byte(std::size_t at, std::string message) const {
    return read_error_at(text_, std::min(at + 1, text_.size()), std::move(message));
  }
  // About what the parser had read when it stopped.
  ReadError where_parser_stopped(std::string message) const {
    return read_error_at(text_, std::min(failed_at_, text_.size()), std::move(message));
  }

  // A name was to begin at `at`.
  ReadError name_at(std::size_t at) const {
    if (text_[at] != '"')
      return at_byte(at, "key must be a string");
    return in_string();
  }

  // A value was to begin at `at`: the parser stopped inside it (a whole
  // value it would have read).
  ReadError value_at(std::size_t at) const {
    if (at == text_.size())
      return at_end("EOF while parsing a value");
    const char first = text_[at];
    if (first == '"')
      return in_string();
    if (first == 't' || first == 'f' || first == 'n') {
      if (past_end())
        return at_end("EOF while parsing a value");
      const std::string word = first == 't' ? "true" : first == 'f' ? "false" : "null";
      return where_parser_stopped("expected `" + word + "`");
    }
    if (first == '-' || is_digit(first)) {
      if (past_end())
        return at_end("EOF while parsing a value");
      return where_parser_stopped("invalid number");
    }
    return at_byte(at, "expected value");
  }

  // The parser stopped inside a string; its message says at what.
  ReadError in_string() const {
    if (parser_says("missing closing quote"))
      return at_end("EOF while parsing a string");
    if (parser_says("control character"))
      return where_parser_stopped(
          "control character (\\u0000-\\u001F) found while parsing a string");
    if (parser_says("ill-formed UTF-8"))
      return at_byte(sequence_start(text_, failed_at_ - 1), "invalid UTF-8 in string");
    if (parser_says("must follow U+D800"))
      return where_parser_stopped("lone trailing surrogate in hex escape");
    if (parser_says("must be followed by U+DC00"))
      return lone_leading_surrogate();
    // A bad escape, or a \u without four hex digits.
    if (past_end())
      return at_end("EOF while parsing a string");
    return where_parser_stopped("invalid escape");
  }

  // A \uD800-\uDBFF escape not followed by a trailing one: the parser read
  // the byte after it (not a backslash), or a backslash and the byte after
  // that (not `u`), or a whole \u escape of something else. The fault shows
  // at the byte after the leading half, or at the end of the other escape.
  ReadError lone_leading_surrogate() const {
    const char marker = text_[failed_at_ - 6];
    const char* message = "lone leading surrogate in hex escape";
    if (marker == 'u') {  // the leading half ends right before the byte read
      if (past_end())
        return at_end("EOF while parsing a string");
      return where_parser_stopped(message);
    }
    if (marker == '\\')  // another whole escape followed it
      return where_parser_stopped(message);
    return read_error_at(text_, failed_at_ - 1, message);  // a backslash without `u`
  }
};

}  // namespace

ReadError read_error_at(std::string_view text, std::size_t offset, std::string message) {
  const std::string_view read = text.substr(0, offset);
  const std::size_t newline = read.rfind('\n');
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  return ReadError{std::move(message),
                   1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n')),
                   offset - line_start};
}

ReadError syntax_error(std::string_view text, ReadLast last, std::size_t read_to,
                       std::size_t failed_at, std::string_view parser_message) {
  // The parser's own words end where it quotes the text it read.
  const std::string_view words = parser_message.substr(0, parser_message.find("; last read:"));
  return Account{text, failed_at, words}.after(last, read_to);
}

}  // namespace pelt::settings
