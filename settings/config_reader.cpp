#include "settings/config_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "settings/config_writer.hpp"

namespace pelt::settings {
namespace {

// Deep enough for any hand-edited file, shallow enough that the recursive
// reader can never exhaust the stack.
constexpr int kMaxDepth = 128;

template <class T>
using Read = std::expected<T, ReadError>;
using Step = std::expected<void, ReadError>;

bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A number token as written; its value is worked out only where a key code
// is expected.
struct NumberToken {
  std::string_view text;
  bool integer = true;  // no fraction and no exponent
};

// Recursive-descent reader over the raw bytes. Errors carry the offset up to
// which the input counts as read; the line and column come from that offset.
class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}

  Read<Config> config() {
    skip_whitespace();
    Read<Config> record = [&]() -> Read<Config> {
      if (at_end())
        return fail_here("EOF while parsing a value");
      if (peek() == '{')
        return config_object();
      if (peek() == '[')
        return config_array();
      return invalid_type("struct Config");
    }();
    if (!record)
      return record;
    skip_whitespace();
    if (!at_end())
      return fail_at_peek("trailing characters");
    return record;
  }

 private:
  std::string_view input_;
  std::size_t pos_ = 0;
  int depth_ = 0;

  bool at_end() const { return pos_ >= input_.size(); }
  char peek() const { return input_[pos_]; }

  void skip_whitespace() {
    while (!at_end() && is_whitespace(peek())) ++pos_;
  }

  ReadError error_at(std::size_t offset, std::string message) const {
    const std::string_view read = input_.substr(0, offset);
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
    const std::size_t line_start =
        read.rfind('\n') == std::string_view::npos ? 0 : read.rfind('\n') + 1;
    return ReadError{std::move(message), line, offset - line_start};
  }

  // An error about what has been read so far.
  std::unexpected<ReadError> fail_here(std::string message) const {
    return std::unexpected(error_at(pos_, std::move(message)));
  }

  // An error about the byte at the read position, which counts as read.
  std::unexpected<ReadError> fail_at_peek(std::string message) const {
    return std::unexpected(error_at(std::min(pos_ + 1, input_.size()), std::move(message)));
  }

  Step enter_nesting() {
    if (depth_ >= kMaxDepth)
      return fail_at_peek("recursion limit exceeded");
    ++depth_;
    ++pos_;  // the opening bracket or brace
    return {};
  }

  // ---- Tokens ----

  // At an opening quotation mark; leaves the position after the closing one.
  Read<std::string> string() {
    std::string out;
    ++pos_;
    for (;;) {
      if (at_end())
        return fail_here("EOF while parsing a string");
      const auto byte = static_cast<std::uint8_t>(peek());
      if (byte == '"') {
        ++pos_;
        return out;
      }
      if (byte == '\\') {
        ++pos_;
        if (auto escaped = escape(out); !escaped)
          return std::unexpected(escaped.error());
        continue;
      }
      if (byte < 0x20) {
        ++pos_;
        return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      const std::size_t length = base::utf8_sequence_length(input_.substr(pos_));
      if (length == 0)
        return fail_at_peek("invalid UTF-8 in string");
      out.append(input_.substr(pos_, length));
      pos_ += length;
    }
  }

  // After a backslash.
  Step escape(std::string& out) {
    if (at_end())
      return fail_here("EOF while parsing a string");
    const char kind = peek();
    ++pos_;
    switch (kind) {
      case '"':
        out += '"';
        return {};
      case '\\':
        out += '\\';
        return {};
      case '/':
        out += '/';
        return {};
      case 'b':
        out += '\b';
        return {};
      case 'f':
        out += '\f';
        return {};
      case 'n':
        out += '\n';
        return {};
      case 'r':
        out += '\r';
        return {};
      case 't':
        out += '\t';
        return {};
      case 'u':
        break;
      default:
        return fail_here("invalid escape");
    }
    auto unit = hex_quad();
    if (!unit)
      return std::unexpected(unit.error());
    std::uint32_t code_point = *unit;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
      return fail_here("lone trailing surrogate in hex escape");
    }
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      if (input_.substr(pos_, 2) != "\\u") {
        if (at_end())
          return fail_here("EOF while parsing a string");
        return fail_at_peek("lone leading surrogate in hex escape");
      }
      pos_ += 2;
      auto low = hex_quad();
      if (!low)
        return std::unexpected(low.error());
      if (*low < 0xDC00 || *low > 0xDFFF)
        return fail_here("lone leading surrogate in hex escape");
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
    }
    base::append_utf8(out, code_point);
    return {};
  }

  Read<std::uint32_t> hex_quad() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end())
        return fail_here("EOF while parsing a string");
      const int digit = hex_value(peek());
      if (digit < 0)
        return fail_at_peek("invalid escape");
      value = value * 16 + static_cast<std::uint32_t>(digit);
      ++pos_;
    }
    return value;
  }

  // At a minus sign or a digit.
  Read<NumberToken> number() {
    const std::size_t start = pos_;
    NumberToken token;
    if (peek() == '-')
      ++pos_;
    if (auto digits = integer_digits(); !digits)
      return std::unexpected(digits.error());
    if (!at_end() && peek() == '.') {
      token.integer = false;
      ++pos_;
      if (auto digits = digit_run(); !digits)
        return std::unexpected(digits.error());
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      token.integer = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-'))
        ++pos_;
      if (auto digits = digit_run(); !digits)
        return std::unexpected(digits.error());
    }
    token.text = input_.substr(start, pos_ - start);
    return token;
  }

  // "0" or a run of digits not starting with 0.
  Step integer_digits() {
    if (at_end())
      return fail_here("EOF while parsing a value");
    if (peek() == '0') {
      ++pos_;
      if (!at_end() && is_digit(peek()))
        return fail_at_peek("invalid number");
      return {};
    }
    return digit_run();
  }

  // One or more digits.
  Step digit_run() {
    if (at_end())
      return fail_here("EOF while parsing a value");
    if (!is_digit(peek()))
      return fail_at_peek("invalid number");
    while (!at_end() && is_digit(peek())) ++pos_;
    return {};
  }

  Step literal(std::string_view word) {
    for (char expected : word) {
      if (at_end())
        return fail_here("EOF while parsing a value");
      if (peek() != expected)
        return fail_at_peek("expected `" + std::string(word) + "`");
      ++pos_;
    }
    return {};
  }

  // ---- Values read over ----

  Step any_value() {
    if (at_end())
      return fail_here("EOF while parsing a value");
    switch (peek()) {
      case '"': {
        auto text = string();
        if (!text)
          return std::unexpected(text.error());
        return {};
      }
      case '{':
        return any_object();
      case '[':
        return any_array();
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        if (peek() == '-' || is_digit(peek())) {
          auto token = number();
          if (!token)
            return std::unexpected(token.error());
          return {};
        }
        return fail_at_peek("expected value");
    }
  }

  Step any_object() {
    if (auto entered = enter_nesting(); !entered)
      return entered;
    return members([&](const std::string&) -> Step {
      if (auto separator = colon(); !separator)
        return separator;
      return any_value();
    });
  }

  Step any_array() {
    if (auto entered = enter_nesting(); !entered)
      return entered;
    return elements([&](std::size_t) { return any_value(); });
  }

  // ---- Structure ----

  // After an opening brace: reads each member's name and calls `on_member`
  // right after it, so that a name can be refused where it stands; the
  // callback goes on with `colon()` and the value.
  template <class OnMember>
  Step members(OnMember on_member) {
    skip_whitespace();
    if (at_end())
      return fail_here("EOF while parsing an object");
    if (peek() != '}') {
      for (;;) {
        if (at_end())
          return fail_here("EOF while parsing a value");
        if (peek() == '}')
          return fail_at_peek("trailing comma");
        if (peek() != '"')
          return fail_at_peek("key must be a string");
        auto name = string();
        if (!name)
          return std::unexpected(name.error());
        if (auto value = on_member(*name); !value)
          return value;
        skip_whitespace();
        if (at_end())
          return fail_here("EOF while parsing an object");
        if (peek() == '}')
          break;
        if (peek() != ',')
          return fail_at_peek("expected `,` or `}`");
        ++pos_;
        skip_whitespace();
      }
    }
    ++pos_;
    --depth_;
    return {};
  }

  // After a member's name: the colon and the whitespace around it.
  Step colon() {
    skip_whitespace();
    if (at_end())
      return fail_here("EOF while parsing an object");
    if (peek() != ':')
      return fail_at_peek("expected `:`");
    ++pos_;
    skip_whitespace();
    return {};
  }

  // After an opening bracket: hands each element, by index, to `on_element`.
  template <class OnElement>
  Step elements(OnElement on_element) {
    skip_whitespace();
    if (at_end())
      return fail_here("EOF while parsing a list");
    if (peek() != ']') {
      for (std::size_t index = 0;; ++index) {
        if (at_end())
          return fail_here("EOF while parsing a value");
        if (peek() == ']')
          return fail_at_peek("trailing comma");
        if (auto value = on_element(index); !value)
          return value;
        skip_whitespace();
        if (at_end())
          return fail_here("EOF while parsing a list");
        if (peek() == ']')
          break;
        if (peek() != ',')
          return fail_at_peek("expected `,` or `]`");
        ++pos_;
        skip_whitespace();
      }
    }
    ++pos_;
    --depth_;
    return {};
  }

  // ---- The record ----

  Read<Config> config_object() {
    if (auto entered = enter_nesting(); !entered)
      return std::unexpected(entered.error());
    std::optional<std::string> url;
    std::optional<std::string> shortcut;
    std::optional<std::vector<std::uint8_t>> keys;
    std::optional<bool> keep_site_links;
    auto read = members([&](const std::string& name) -> Step {
      if (name == "url")
        return known_member(name, url, [&] { return text_value(); });
      if (name == "shortcut")
        return known_member(name, shortcut, [&] { return text_value(); });
      if (name == "keys")
        return known_member(name, keys, [&] { return key_codes(); });
      if (name == "keep_site_links")
        return known_member(name, keep_site_links, [&] { return boolean_value(); });
      if (auto separator = colon(); !separator)
        return separator;
      return any_value();
    });
    if (!read)
      return std::unexpected(read.error());
    if (!url)
      return fail_here("missing field `url`");
    if (!shortcut)
      return fail_here("missing field `shortcut`");
    return Config{std::move(*url), std::move(*shortcut),
                  std::move(keys).value_or(std::vector<std::uint8_t>{}),
                  keep_site_links.value_or(false)};
  }

  // A member of the record: refused at its name when given twice.
  template <class T, class ReadValue>
  Step known_member(const std::string& name, std::optional<T>& slot, ReadValue read_value) {
    if (slot)
      return fail_here("duplicate field `" + name + "`");
    if (auto separator = colon(); !separator)
      return separator;
    auto value = read_value();
    if (!value)
      return std::unexpected(value.error());
    slot = std::move(*value);
    return {};
  }

  Read<Config> config_array() {
    if (auto entered = enter_nesting(); !entered)
      return std::unexpected(entered.error());
    Config record;
    std::size_t count = 0;
    auto read = elements([&](std::size_t index) -> Step {
      count = index + 1;
      if (index == 0)
        return assign(record.url, text_value());
      if (index == 1)
        return assign(record.shortcut, text_value());
      if (index == 2)
        return assign(record.keys, key_codes());

      return any_value();  // counted, then refused below by length
    });
    if (!read)
      return std::unexpected(read.error());
    if (count < 2 || count > 3) {
      return fail_here("invalid length " + std::to_string(count) +
                       ", expected struct Config with 2 or 3 elements");
    }
    return record;
  }

  template <class T, class U>
  static Step assign(T& target, Read<U> value) {
    if (!value)
      return std::unexpected(value.error());
    target = std::move(*value);
    return {};
  }

  Read<std::string> text_value() {
    if (at_end())
      return fail_here("EOF while parsing a value");
    if (peek() == '"')
      return string();
    return invalid_type("a string");
  }

  Read<bool> boolean_value() {
    if (at_end())
      return fail_here("EOF while parsing a value");
    if (peek() == 't' || peek() == 'f') {
      const bool value = peek() == 't';
      if (auto read = literal(value ? "true" : "false"); !read)
        return std::unexpected(read.error());
      return value;
    }
    return invalid_type("a boolean");
  }

  Read<std::vector<std::uint8_t>> key_codes() {
    if (at_end())
      return fail_here("EOF while parsing a value");
    if (peek() != '[')
      return invalid_type("a sequence");
    if (auto entered = enter_nesting(); !entered)
      return std::unexpected(entered.error());
    std::vector<std::uint8_t> codes;
    auto read = elements([&](std::size_t) { return assign_code(codes); });
    if (!read)
      return std::unexpected(read.error());
    return codes;
  }

  Step assign_code(std::vector<std::uint8_t>& codes) {
    if (peek() != '-' && !is_digit(peek()))
      return invalid_type("u8");
    auto token = number();
    if (!token)
      return std::unexpected(token.error());
    const std::string_view text = token->text;
    if (!token->integer) {
      return fail_here("invalid type: floating point `" + std::string(text) + "`, expected u8");
    }
    const bool negative = text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    unsigned value = 0;
    for (char digit : digits.substr(0, 4)) value = value * 10 + static_cast<unsigned>(digit - '0');
    if ((negative && value != 0) || digits.size() > 3 || value > 255) {
      return fail_here("invalid value: integer `" + std::string(text) + "`, expected u8");
    }
    codes.push_back(static_cast<std::uint8_t>(value));
    return {};
  }

  // The value at the position is of the wrong kind: says what it is, after
  // reading it if it is a scalar (so its own syntax errors come first).
  std::unexpected<ReadError> invalid_type(std::string_view expected) {
    const std::string tail = ", expected " + std::string(expected);
    switch (peek()) {
      case '"': {
        auto text = string();
        if (!text)
          return std::unexpected(text.error());
        return fail_here("invalid type: string " + base::json_quote(*text) + tail);
      }
      case '[':
        return fail_at_peek("invalid type: sequence" + tail);
      case '{':
        return fail_at_peek("invalid type: map" + tail);
      case 't':
      case 'f': {
        const std::string_view word = peek() == 't' ? "true" : "false";
        if (auto read = literal(word); !read)
          return std::unexpected(read.error());
        return fail_here("invalid type: boolean `" + std::string(word) + "`" + tail);
      }
      case 'n':
        if (auto read = literal("null"); !read)
          return std::unexpected(read.error());
        return fail_here("invalid type: null" + tail);
      default:
        if (peek() == '-' || is_digit(peek())) {
          auto token = number();
          if (!token)
            return std::unexpected(token.error());
          const char* kind = token->integer ? "integer" : "floating point";
          return fail_here("invalid type: " + std::string(kind) + " `" + std::string(token->text) +
                           "`" + tail);
        }
        return fail_at_peek("expected value");
    }
  }
};

}  // namespace

std::string describe(const ReadError& error) {
  return error.message + " at line " + std::to_string(error.line) + " column " +
         std::to_string(error.column);
}

std::expected<Config, ReadError> read_config(std::string_view json) {
  return Reader(json).config();
}

Result<Config> parse_config(std::string_view json) {
  auto record = read_config(json);
  if (!record)
    return fail(describe(record.error()));
  return *std::move(record);
}

}  // namespace pelt::settings
