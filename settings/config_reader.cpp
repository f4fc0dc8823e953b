#include "settings/config_reader.hpp"

#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json_text.hpp"
#include "settings/language_tag.hpp"
#include "settings/proxy_address.hpp"
#include "settings/syntax_error.hpp"

namespace pelt::settings {
namespace {

// Deep enough for any hand-edited file; a text nested deeper is refused
// where it goes past the limit.
constexpr std::size_t kMaxDepth = 128;

// ---- The record's rules, value by value in the order the text has them ----

enum class Field {
  url,
  shortcut,
  keys,
  keep_site_links,
  proxy,
  spell_languages,
  block_ads,
  sleep_when_hidden,
  memory_limit_mb,
  other
};

Field field_named(std::string_view name) {
  if (name == "url")
    return Field::url;
  if (name == "shortcut")
    return Field::shortcut;
  if (name == "keys")
    return Field::keys;
  if (name == "keep_site_links")
    return Field::keep_site_links;
  if (name == "proxy")
    return Field::proxy;
  if (name == "spell_languages")
    return Field::spell_languages;
  if (name == "block_ads")
    return Field::block_ads;
  if (name == "sleep_when_hidden")
    return Field::sleep_when_hidden;
  if (name == "memory_limit_mb")
    return Field::memory_limit_mb;
  return Field::other;
}

// The older form, an array: url, shortcut[, keys].
Field field_at(std::size_t index) {
  constexpr Field kFields[] = {Field::url, Field::shortcut, Field::keys};
  return index < std::size(kFields) ? kFields[index] : Field::other;
}

// What a value must be where it stands.
enum class Want {
  record,
  text,
  boolean,
  keys,
  key_code,
  proxy,
  languages,
  language,
  amount,
  anything
};

Want want_of(Field field) {
  switch (field) {
    case Field::url:
    case Field::shortcut:
      return Want::text;
    case Field::keys:
      return Want::keys;
    case Field::keep_site_links:
    case Field::block_ads:
      return Want::boolean;
    case Field::proxy:
      return Want::proxy;
    case Field::spell_languages:
      return Want::languages;
    case Field::sleep_when_hidden:
    case Field::memory_limit_mb:
      return Want::amount;
    case Field::other:
      break;
  }
  return Want::anything;
}

// An array or object being read.
struct Nest {
  enum class Role { record, keys, languages, other } role;
  bool object;
  std::size_t values = 0;      // an array's elements so far
  Field field = Field::other;  // an object's member being read
};

// A value other than an array or object.
struct Scalar {
  enum class Kind { null, boolean, number, string } kind;
  bool truth = false;
  std::string_view text;  // a number as written, a string's value
};

bool is_integer(std::string_view number) {
  return number.find_first_of(".eE") == std::string_view::npos;
}

std::string describe(const Scalar& value) {
  switch (value.kind) {
    case Scalar::Kind::null:
      return "null";
    case Scalar::Kind::boolean:
      return value.truth ? "boolean `true`" : "boolean `false`";
    case Scalar::Kind::number:
      return std::string{is_integer(value.text) ? "integer `" : "floating point `"} +
             std::string{value.text} + "`";
    case Scalar::Kind::string:
      return "string " + base::json_quote(value.text);
  }
  return "value";
}

using Fault = std::optional<std::string>;

Fault invalid_type(std::string_view what, std::string_view expected) {
  return "invalid type: " + std::string{what} + ", expected " + std::string{expected};
}

// The settings record's rules. Each step takes the next thing the text
// holds and answers what is wrong with it, if anything; the first fault
// ends the reading.
class RecordRules {
 public:
  Fault scalar(const Scalar& value) {
    const auto [want, field] = next_value();
    switch (want) {
      case Want::anything:
        return {};
      case Want::record:
        return invalid_type(describe(value), "struct Config");
      case Want::text:
        if (value.kind != Scalar::Kind::string)
          return invalid_type(describe(value), "a string");
        (field == Field::url ? url_ : shortcut_) = std::string{value.text};
        return {};
      case Want::boolean:
        if (value.kind != Scalar::Kind::boolean)
          return invalid_type(describe(value), "a boolean");
        (field == Field::block_ads ? block_ads_ : keep_site_links_) = value.truth;
        return {};
      case Want::proxy:
        if (value.kind != Scalar::Kind::string)
          return invalid_type(describe(value), "a string");
        if (auto fault = proxy_fault(value.text))
          return fault;
        proxy_ = std::string{value.text};
        return {};
      case Want::amount:
        if (value.kind != Scalar::Kind::number)
          return invalid_type(describe(value), amount_expected(field));
        return amount(field, value.text);
      case Want::languages:
      case Want::keys:
        return invalid_type(describe(value), "a sequence");
      case Want::language:
        if (value.kind != Scalar::Kind::string)
          return invalid_type(describe(value), "a language tag");
        if (auto fault = language_tag_fault(value.text))
          return fault;
        tags_.emplace_back(value.text);
        return {};
      case Want::key_code:
        if (value.kind != Scalar::Kind::number)
          return invalid_type(describe(value), "u8");
        return key_code(value.text);
    }
    return {};
  }

  Fault open(bool object) {
    const std::string_view kind = object ? "map" : "sequence";
    switch (next_value().want) {
      case Want::record:
        return enter(Nest::Role::record, object);
      case Want::keys:
        if (object)
          return invalid_type(kind, "a sequence");
        codes_.clear();
        return enter(Nest::Role::keys, object);
      case Want::languages:
        if (object)
          return invalid_type(kind, "a sequence");
        tags_.clear();
        return enter(Nest::Role::languages, object);
      case Want::language:
        return invalid_type(kind, "a language tag");
      case Want::anything:
        return enter(Nest::Role::other, object);
      case Want::text:
      case Want::proxy:
        return invalid_type(kind, "a string");
      case Want::boolean:
        return invalid_type(kind, "a boolean");
      case Want::key_code:
        return invalid_type(kind, "u8");
      case Want::amount:
        return invalid_type(kind, amount_expected(nests_.back().field));
    }
    return {};
  }

  // A member's name, refused where it stands when the record has it already.
  Fault name(std::string_view name) {
    Nest& nest = nests_.back();
    nest.field = nest.role == Nest::Role::record ? field_named(name) : Field::other;
    if (given(nest.field))
      return "duplicate field `" + std::string{name} + "`";
    return {};
  }

  Fault close() {
    const Nest nest = nests_.back();
    nests_.pop_back();
    if (nest.role == Nest::Role::keys)
      keys_ = std::move(codes_);
    if (nest.role == Nest::Role::languages)
      spell_languages_ = std::move(tags_);
    if (nest.role != Nest::Role::record)
      return {};
    if (!nest.object && (nest.values < 2 || nest.values > 3)) {
      return "invalid length " + std::to_string(nest.values) +
             ", expected struct Config with 2 or 3 elements";
    }
    if (!url_)
      return "missing field `url`";
    if (!shortcut_)
      return "missing field `shortcut`";
    return {};
  }

  bool nested() const { return !nests_.empty(); }
  bool in_object() const { return nests_.back().object; }

  // The arrays and objects open now, as a text that opens them again, and
  // how many steps that text takes.
  std::pair<std::string, std::size_t> nesting() const {
    std::string text;
    std::size_t steps = 0;
    for (const Nest& nest : nests_) {
      text += nest.object ? "{\"\":" : "[";
      steps += nest.object ? 2 : 1;
    }
    return {text, steps};
  }

  Config record() && {
    return Config{std::move(*url_),
                  std::move(*shortcut_),
                  std::move(keys_).value_or(std::vector<std::uint8_t>{}),
                  keep_site_links_.value_or(false),
                  std::move(proxy_).value_or(std::string{}),
                  std::move(spell_languages_),
                  block_ads_.value_or(false),
                  sleep_when_hidden_.value_or(0),
                  memory_limit_mb_.value_or(0)};
  }

 private:
  std::vector<Nest> nests_;
  std::optional<std::string> url_;
  std::optional<std::string> shortcut_;
  std::optional<std::vector<std::uint8_t>> keys_;
  std::optional<bool> keep_site_links_;
  std::optional<std::string> proxy_;
  std::optional<std::vector<std::string>> spell_languages_;
  std::optional<bool> block_ads_;
  std::optional<std::uint32_t> sleep_when_hidden_;
  std::optional<std::uint32_t> memory_limit_mb_;
  std::vector<std::uint8_t> codes_;  // the key codes being read
  std::vector<std::string> tags_;    // the language tags being read

  struct Place {
    Want want;
    Field field;
  };

  // Where the value that begins now stands.
  Place next_value() {
    if (nests_.empty())
      return {Want::record, Field::other};
    Nest& nest = nests_.back();
    if (!nest.object)
      ++nest.values;
    switch (nest.role) {
      case Nest::Role::record: {
        const Field field = nest.object ? nest.field : field_at(nest.values - 1);
        return {want_of(field), field};
      }
      case Nest::Role::keys:
        return {Want::key_code, Field::other};
      case Nest::Role::languages:
        return {Want::language, Field::other};
      case Nest::Role::other:
        break;
    }
    return {Want::anything, Field::other};
  }

  bool given(Field field) const {
    switch (field) {
      case Field::url:
        return url_.has_value();
      case Field::shortcut:
        return shortcut_.has_value();
      case Field::keys:
        return keys_.has_value();
      case Field::keep_site_links:
        return keep_site_links_.has_value();
      case Field::proxy:
        return proxy_.has_value();
      case Field::spell_languages:
        return spell_languages_.has_value();
      case Field::block_ads:
        return block_ads_.has_value();
      case Field::sleep_when_hidden:
        return sleep_when_hidden_.has_value();
      case Field::memory_limit_mb:
        return memory_limit_mb_.has_value();
      case Field::other:
        break;
    }
    return false;
  }

  Fault enter(Nest::Role role, bool object) {
    if (nests_.size() >= kMaxDepth)
      return "recursion limit exceeded";
    nests_.push_back({.role = role, .object = object, .values = 0, .field = Field::other});
    return {};
  }

  // Key codes are integers 0 to 255 as written: "-0" is 0, "1.0" and "1e2"
  // are floating-point numbers.
  Fault key_code(std::string_view number) {
    if (!is_integer(number))
      return invalid_type("floating point `" + std::string{number} + "`", "u8");
    const bool negative = number.front() == '-';
    const std::string_view digits = negative ? number.substr(1) : number;
    unsigned value = 0;
    for (char digit : digits.substr(0, 4)) value = value * 10 + static_cast<unsigned>(digit - '0');
    if ((negative && value != 0) || digits.size() > 3 || value > 255)
      return "invalid value: integer `" + std::string{number} + "`, expected u8";
    codes_.push_back(static_cast<std::uint8_t>(value));
    return {};
  }

  static std::uint32_t amount_limit(Field field) {
    return field == Field::sleep_when_hidden ? kMaxSleepMinutes : kMaxMemoryLimitMb;
  }

  static std::string amount_expected(Field field) {
    return field == Field::sleep_when_hidden
               ? "minutes from 0 to " + std::to_string(kMaxSleepMinutes)
               : "megabytes from 0 to " + std::to_string(kMaxMemoryLimitMb);
  }

  // Whole numbers as written, within the member's bounds: "-0" is 0, "5.0"
  // and "5e1" are floating-point numbers.
  Fault amount(Field field, std::string_view number) {
    if (!is_integer(number))
      return invalid_type("floating point `" + std::string{number} + "`", amount_expected(field));
    const bool negative = number.front() == '-';
    const std::string_view digits = negative ? number.substr(1) : number;
    std::uint64_t value = 0;
    for (char digit : digits.substr(0, 11)) value = value * 10 + static_cast<unsigned>(digit - '0');
    if ((negative && value != 0) || digits.size() > 10 || value > amount_limit(field)) {
      return "invalid value: integer `" + std::string{number} + "`, expected " +
             amount_expected(field);
    }
    (field == Field::sleep_when_hidden ? sleep_when_hidden_ : memory_limit_mb_) =
        static_cast<std::uint32_t>(value);
    return {};
  }
};

// ---- The text, as nlohmann's parser reads it ----

// What the parser reads: the input from `from`, after `nesting` (a text
// that opens again the arrays and objects open at `from`; empty at first).
// It notes how far into the input the parser has read, and whether it has
// met the end.
struct Reading {
  std::string_view input;
  std::string_view nesting;
  std::size_t from = 0;
  std::size_t read = 0;
  bool ended = false;

  std::size_t size() const { return nesting.size() + input.size() - from; }
  // The input's offset at the parser's position `index`.
  std::size_t offset(std::size_t index) const {
    return index <= nesting.size() ? from : from + index - nesting.size();
  }
};

class ReadingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  ReadingIterator(Reading* reading, std::size_t index) : reading_(reading), index_(index) {}

  // The parser takes a NUL byte outside a string for the end of the text.
  // It gets another control byte instead, which it refuses as the text's
  // rules refuse the NUL: where it stands, inside a string or out.
  char operator*() const {
    const char byte = index_ < reading_->nesting.size()
                          ? reading_->nesting[index_]
                          : reading_->input[reading_->from + index_ - reading_->nesting.size()];
    return byte == '\0' ? '\x01' : byte;
  }
  ReadingIterator& operator++() {
    reading_->read = reading_->offset(++index_);
    return *this;
  }
  // The parser asks before each byte whether it has come to the end.
  bool operator==(const ReadingIterator& other) const {
    const bool end = index_ == other.index_;
    reading_->ended = reading_->ended || end;
    return end;
  }

 private:
  Reading* reading_;
  std::size_t index_;
};

bool is_number_byte(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// nlohmann's parser hands each step of the text to the rules, and says
// where, from how far it has read. A number larger than a double stops the
// parser; where the record does not look at it, reading goes on after it.
class RecordReader {
 public:
  RecordReader(std::string_view input, RecordRules& rules) : input_(input), rules_(rules) {}

  // Reads from `reading`, passing over its first `steps` (its nesting).
  void read_from(Reading& reading, std::size_t steps) {
    reading_ = &reading;
    to_pass_over_ = steps;
    resume_at.reset();
  }

  std::optional<ReadError> error;
  std::optional<std::size_t> resume_at;  // where to read on after a large number

  bool null() { return scalar({.kind = Scalar::Kind::null, .truth = false, .text = {}}); }
  bool boolean(bool value) {
    return scalar({.kind = Scalar::Kind::boolean, .truth = value, .text = {}});
  }
  bool number_integer(nlohmann::json::number_integer_t) { return number(); }
  bool number_unsigned(nlohmann::json::number_unsigned_t) { return number(); }
  bool number_float(nlohmann::json::number_float_t, const std::string&) { return number(); }
  bool string(std::string& value) {
    return scalar({.kind = Scalar::Kind::string, .truth = false, .text = value});
  }
  bool binary(nlohmann::json::binary_t&) { return true; }  // not in JSON text

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    if (passing_over())
      return true;
    return step(rules_.name(name), reading_->read, ReadLast::member_name);
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::json::exception& fault) {
    constexpr int kNumberOverflow = 406;
    if (fault.id == kNumberOverflow) {
      if (!number())
        return false;
      resume_at = read_to_;
      return false;
    }
    error = syntax_error(input_, last_, read_to_, reading_->offset(position), fault.what());
    return false;
  }

 private:
  std::string_view input_;
  RecordRules& rules_;
  Reading* reading_ = nullptr;
  std::size_t to_pass_over_ = 0;
  std::size_t read_to_ = 0;  // the end of the last step
  ReadLast last_ = ReadLast::nothing;

  // The first steps of a reading that goes on after a large number open
  // again what was open and stand in for the number: the rules have had
  // them.
  bool passing_over() {
    if (to_pass_over_ == 0)
      return false;
    --to_pass_over_;
    return true;
  }

  ReadLast after_value() const {
    if (!rules_.nested())
      return ReadLast::whole_value;
    return rules_.in_object() ? ReadLast::value_in_object : ReadLast::value_in_array;
  }

  bool step(Fault fault, std::size_t end, ReadLast last) {
    if (fault) {
      error = read_error_at(input_, end, std::move(*fault));
      return false;
    }
    read_to_ = end;
    last_ = last;
    return true;
  }

  bool scalar(const Scalar& value) {
    if (passing_over())
      return true;
    return step(rules_.scalar(value), reading_->read, after_value());
  }

  bool open(bool object) {
    if (passing_over())
      return true;
    return step(rules_.open(object), reading_->read,
                object ? ReadLast::object_opening : ReadLast::array_opening);
  }

  bool close() {
    if (passing_over())
      return true;
    auto fault = rules_.close();
    return step(std::move(fault), reading_->read, after_value());
  }

  // The parser has read one byte past a number, unless the text ended.
  bool number() {
    if (passing_over())
      return true;
    const std::size_t end = reading_->ended ? reading_->read : reading_->read - 1;
    std::size_t start = end;
    while (start > 0 && is_number_byte(input_[start - 1])) --start;
    // "0" and "-0" stop before a digit that follows, which JSON forbids.
    if (end < input_.size() && input_[end] >= '0' && input_[end] <= '9') {
      error = read_error_at(input_, end + 1, "invalid number");
      return false;
    }
    const Scalar value{
        .kind = Scalar::Kind::number, .truth = false, .text = input_.substr(start, end - start)};
    return step(rules_.scalar(value), end, after_value());
  }
};

}  // namespace

std::string describe(const ReadError& error) {
  return error.message + " at line " + std::to_string(error.line) + " column " +
         std::to_string(error.column);
}

std::expected<Config, ReadError> read_config(std::string_view json) {
  // nlohmann's parser passes over a byte-order mark; the settings file has
  // none, and one is refused like any other stray byte.
  if (json.starts_with('\xEF'))
    return std::unexpected(read_error_at(json, 1, "expected value"));
  RecordRules rules;
  RecordReader reader{json, rules};
  std::string nesting;
  std::size_t steps = 0;
  std::size_t from = 0;
  for (;;) {
    Reading reading{.input = json, .nesting = nesting, .from = from};
    reader.read_from(reading, steps);
    const bool whole = nlohmann::json::sax_parse(
        ReadingIterator{&reading, 0}, ReadingIterator{&reading, reading.size()}, &reader);
    if (reader.error)
      return std::unexpected(*reader.error);
    if (whole)
      return std::move(rules).record();
    if (!reader.resume_at)
      return std::unexpected(read_error_at(json, json.size(), "EOF while parsing a value"));
    // Read on after the large number, with `null` standing in for it.
    from = *reader.resume_at;
    std::tie(nesting, steps) = rules.nesting();
    nesting += "null";
    ++steps;
  }
}

Result<Config> parse_config(std::string_view json) {
  auto record = read_config(json);
  if (!record)
    return fail(describe(record.error()));
  return *std::move(record);
}

}  // namespace pelt::settings
