#pragma once

// Ad and tracker lists in the format EasyList and EasyPrivacy are written in
// (one filter a line) turned into the web engine's content-blocking rules:
// JSON arrays of {"trigger": …, "action": …} objects. A line the rule format
// cannot carry is skipped and counted with the reason; nothing here touches
// the engine, so the whole conversion runs on any thread.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelt::site {

// The engine compiles at most this many rules into one filter.
inline constexpr std::size_t kEngineRuleLimit = 150000;
// Longer lines are no filter anyone wrote by hand: skipped unread.
inline constexpr std::size_t kLongestFilterLine = 4096;
// The most filters one conversion makes (kEngineRuleLimit rules each); rules
// beyond are skipped, so a runaway list cannot take the memory.
inline constexpr std::size_t kMostFilterParts = 8;

// One rule in the engine's format, as JSON text.
struct FilterRule {
  std::string json;
  // An exception (ignore-previous-rules): it lifts only rules before it in
  // its own filter.
  bool exception = false;
};

// What became of one line.
struct FilterLine {
  enum class Kind { rules, skipped, comment } kind = Kind::comment;
  std::vector<FilterRule> rules;  // Kind::rules: one or two
  std::string reason;             // Kind::skipped: why, in a few words
};

// Converts one line of a list (without its line break).
FilterLine convert_filter_line(std::string_view line);

struct FilterConversion {
  // JSON arrays, each at most the limit's rules: block and hiding rules,
  // then every exception (repeated in each part, as they lift rules of
  // their own part only).
  std::vector<std::string> parts;
  std::size_t lines = 0;    // every line read, comments included
  std::size_t kept = 0;     // lines that became rules
  std::size_t skipped = 0;  // lines that did not
  std::map<std::string, std::size_t> skipped_by_reason;
};

// Converts whole lists, in order, into parts of at most `limit` rules.
class FilterConverter {
 public:
  explicit FilterConverter(std::size_t limit = kEngineRuleLimit) : limit_(limit) {}
  void add_list(std::string_view text);
  FilterConversion finish() &&;

 private:
  void skip(const std::string& reason);

  std::size_t limit_;
  FilterConversion result_;
  std::vector<std::string> rules_;
  std::vector<std::string> exceptions_;
};

}  // namespace pelt::site
