/*
 * Translates filter lists in EasyList's syntax into the JSON content rules the engine compiles.
 * Each line goes through convert_filter_line, which sets aside comments and forms that cannot be
 * carried, then passes hiding rules to convert_hiding and the rest to convert_network; both give
 * finished JSON objects or a reason for skipping. FilterConverter gathers these over any number of
 * add_list calls, with exceptions apart from the other rules. finish then cuts the rules into
 * parts and closes each with the exceptions; it moves the result out, so it has to be the last
 * call.
 */
#include "site/filter_rules.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/json_text.hpp"

namespace pelt::site {
namespace {

// The scheme and any names before the anchored host: "||example.com" is the
// host example.com or any name under it.
constexpr std::string_view kHostAnchor = "^[^:]+://+([^/:]*\\.)?";
// What "^" stands for: one character that cannot be part of a name or a
// path word. The engine's patterns have no alternation, so the end of the
// address, which "^" also matches, is left out.
constexpr std::string_view kSeparator = "[^a-zA-Z0-9_.%-]";

// The reason is also the key FilterConverter counts under, so the same cause needs the same
// wording everywhere.
FilterLine skipped(std::string reason) {
  FilterLine line;
  line.kind = FilterLine::Kind::skipped;
  line.reason = std::move(reason);
  return line;
}

// The space (0x20) is refused too, not just control and non-ASCII bytes.
bool is_ascii_printable(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f;
  });
}

// Changes ASCII letters only, whatever the locale; bytes of a UTF-8 name pass through untouched.
std::string lower(std::string_view text) {
  std::string out{text};
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Gives one part more than there are separators, empty ones included: "a||b" by "|" is "a", "",
// "b". The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(by, start);
    // When no separator is left, `end` is npos and the count is huge; substr clips it to the end
    // of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return parts;
}

// The names a rule is limited to: pages on these (and under them), or on
// any but these. The engine takes one kind or the other, not both.
struct Domains {
  std::vector<std::string> only;
  std::vector<std::string> except;
};

// Expects a name already in lower case; an upper-case letter makes it unusable, as does any
// non-ASCII one.
bool is_domain_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.back() != '.' &&
         std::ranges::all_of(name, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
         });
}

// Reads "a.com|~b.com" (or "a.com,~b.com" for hiding rules); an error says
// why the rule cannot be carried.
std::optional<std::string> read_domains(std::string_view text, char by, Domains& domains) {
  // A fault in one entry refuses the whole rule, since dropping the entry would change which pages
  // it covers. `domains` may be half filled by then, so the caller must discard it. The "*" put
  // before each name makes the engine match the name and those under it: "Example.com" becomes
  // "*example.com".
  for (std::string_view entry : split(text, by)) {
    const bool negated = entry.starts_with('~');
    if (negated)
      entry.remove_prefix(1);
    const std::string name = lower(entry);
    if (name.ends_with(".*"))
      return "domain with any ending";
    if (!is_domain_name(name))
      return "unusable domain";
    (negated ? domains.except : domains.only).push_back("*" + name);
  }
  // Tested after the loop because the two kinds may come in any order: "a.com|~b.com" fills both
  // lists and is refused here.
  if (!domains.only.empty() && !domains.except.empty())
    return "domains both named and excluded";
  return std::nullopt;
}

// Writes a leading comma, so the object must already hold a member. An empty list writes nothing,
// which leaves that condition out of the rule instead of giving the engine an empty array.
void append_list(std::string& out, std::string_view member, const std::vector<std::string>& items) {
  if (items.empty())
    return;
  out += ",\"";
  out += member;
  out += "\":[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += ',';
    out += base::json_quote(items[i]);
  }
  out += ']';
}

// ---- Element hiding: "domains##selector" ----

// Selectors of other blockers' own making, which no page's style sheet
// understands.
constexpr std::array<std::string_view, 22> kProceduralSelectors = {
    ":-abp-",         ":has-text(",      ":contains(",     ":xpath(",        ":matches-css",
    ":upward(",       ":remove(",        ":style(",        ":min-text-",     ":watch-attr(",
    ":others(",       ":matches-path(",  ":matches-attr(", ":if(",           ":if-not(",
    ":nth-ancestor(", ":matches-media(", ":remove-attr(",  ":remove-class(", ":matches-prop(",
    ":spath(",        ":shadow-",
};

FilterLine convert_hiding(std::string_view domains_text, std::string_view selector) {
  if (selector.starts_with("+js("))
    return skipped("scriptlet");
  if (selector.starts_with('^'))
    return skipped("HTML filtering");
  if (selector.empty())
    return skipped("broken line");
  // A token counts wherever it stands in the selector, because the engine would be handed the
  // selector as a whole.
  for (std::string_view token : kProceduralSelectors) {
    if (selector.find(token) != std::string_view::npos)
      return skipped("procedural element hiding");
  }
  Domains domains;
  if (!domains_text.empty()) {
    if (auto fault = read_domains(domains_text, ',', domains))
      return skipped(*fault);
  }
  // The address pattern matches everything: a hiding rule is limited by its domains alone, and one
  // without domains holds on every page.
  std::string json = "{\"trigger\":{\"url-filter\":\".*\"";
  append_list(json, "if-domain", domains.only);
  append_list(json, "unless-domain", domains.except);
  json += "},\"action\":{\"type\":\"css-display-none\",\"selector\":";
  // Quoted through json_quote because selectors often hold quotation marks of their own, as in
  // a[href="x"].
  json += base::json_quote(selector);
  json += "}}";
  FilterLine line;
  line.kind = FilterLine::Kind::rules;
  line.rules.push_back(FilterRule{std::move(json), false});
  return line;
}

// ---- Network rules: "[@@]pattern[$options]" ----

enum Type : unsigned {
  image = 1U << 0,
  script = 1U << 1,
  style_sheet = 1U << 2,
  font = 1U << 3,
  media = 1U << 4,
  raw = 1U << 5,       // requests of a page's own script, pings, sockets
  sub_frame = 1U << 6  // a document in a frame of the page
};
constexpr unsigned kAllTypes = image | script | style_sheet | font | media | raw | sub_frame;

// Several words share a bit where the engine's types are coarser. Excluding one of them excludes
// all that share it: "~ping" also takes out xhr and websocket.
std::optional<unsigned> type_named(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, unsigned>, 16> kTypes = {{
      {"image", image},
      {"script", script},
      {"stylesheet", style_sheet},
      {"css", style_sheet},
      {"font", font},
      {"media", media},
      {"xmlhttprequest", raw},
      {"xhr", raw},
      {"ping", raw},
      {"websocket", raw},
      {"other", raw},
      {"beacon", raw},
      {"fetch", raw},
      {"subdocument", sub_frame},
      {"frame", sub_frame},
      {"object", media},
  }};
  for (const auto& [word, bit] : kTypes) {
    if (word == name)
      return bit;
  }
  return std::nullopt;
}

// Options the engine's rules have no way to say: what they ask is more
// than blocking or letting a request through.
constexpr std::array<std::string_view, 34> kUnsupportedOptions = {
    "redirect",  "redirect-rule", "csp",      "removeparam",   "rewrite",     "replace",
    "header",    "permissions",   "cname",    "denyallow",     "to",          "method",
    "badfilter", "popunder",      "popup",    "genericblock",  "generichide", "elemhide",
    "ehide",     "ghide",         "shide",    "specifichide",  "document",    "doc",
    "all",       "empty",         "mp4",      "inline-script", "inline-font", "webrtc",
    "sitekey",   "urltransform",  "strict1p", "strict3p",
};

// What one rule's options add up to. An unset `third_party` means requests of either party;
// `excluded` is subtracted from `types` later, in convert_network, so the order of the options
// does not matter.
struct Options {
  unsigned types = 0;     // named types; 0: every type
  unsigned excluded = 0;  // ~type
  std::optional<bool> third_party;
  bool match_case = false;
  Domains domains;
};

// Fills `options` or returns the reason for the first option that cannot be carried. The rule is
// then dropped whole, since a rule without one of its conditions would reach further than its
// writer meant.
std::optional<std::string> read_options(std::string_view text, Options& options) {
  for (std::string_view option : split(text, ',')) {
    const bool negated = option.starts_with('~');
    std::string_view name = negated ? option.substr(1) : option;
    std::string_view value;
    bool has_value = false;
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      has_value = true;
    }
    const std::string word = lower(name);
    if (word == "domain" || word == "from") {
      if (negated || !has_value || value.empty())
        return "broken line";
      if (auto fault = read_domains(value, '|', options.domains))
        return fault;
      continue;
    }
    // Only the domain options may have a value. The lookup merely picks the wording of the reason;
    // the rule is refused either way.
    if (has_value) {
      if (std::ranges::find(kUnsupportedOptions, word) != kUnsupportedOptions.end())
        return "$" + word;
      return "unknown option $" + word;
    }
    if (word == "third-party" || word == "3p") {
      options.third_party = !negated;
    } else if (word == "first-party" || word == "1p") {
      // "first-party" and "~third-party" both store false, "~first-party" stores true. If a rule
      // names several of these, the last one holds.
      options.third_party = negated;
    } else if (word == "match-case") {
      options.match_case = !negated;
    } else if (word == "important") {
      // Kept as a plain rule: an exception can lift it.
    } else if (auto type = type_named(word)) {
      (negated ? options.excluded : options.types) |= *type;
    } else if (std::ranges::find(kUnsupportedOptions, word) != kUnsupportedOptions.end()) {
      return "$" + word;
    } else {
      return "unknown option $" + word;
    }
  }
  return std::nullopt;
}

// The pattern as the engine's address expression, or why it cannot be one.
std::optional<std::string> url_filter(std::string_view pattern, std::string& out) {
  // A pattern between two slashes is a regular expression, even "/ads/". The size test keeps a
  // lone "/" as a plain pattern.
  if (pattern.size() > 1 && pattern.front() == '/' && pattern.back() == '/')
    return "regular expression";
  if (!is_ascii_printable(pattern) && !pattern.empty())
    return "not plain ASCII";
  bool start_anchor = false;
  bool host_anchor = false;
  bool end_anchor = false;
  if (pattern.starts_with("||")) {
    host_anchor = true;
    pattern.remove_prefix(2);
  } else if (pattern.starts_with('|')) {
    start_anchor = true;
    pattern.remove_prefix(1);
  }
  if (pattern.ends_with('|')) {
    end_anchor = true;
    pattern.remove_suffix(1);
  }
  // An expression without an anchor matches anywhere in the address, so stars at a free end add
  // nothing: "*banner*" is reduced to "banner". Next to an anchor they are kept.
  if (!host_anchor && !start_anchor) {
    while (pattern.starts_with('*')) pattern.remove_prefix(1);
  }
  if (!end_anchor) {
    while (pattern.ends_with('*')) pattern.remove_suffix(1);
  }
  // The anchors are gone by now, so any bar left is a literal one.
  if (pattern.find('|') != std::string_view::npos)
    return "bar inside the pattern";
  if (host_anchor) {
    out += kHostAnchor;
  } else if (start_anchor) {
    out += '^';
  }
  for (char c : pattern) {
    switch (c) {
      case '*':
        out += ".*";
        break;
      case '^':
        out += kSeparator;
        break;
      // These are plain characters in a filter but operators in an expression, so "ad?id=" must
      // become "ad\?id=".
      case '.':
      case '+':
      case '?':
      case '(':
      case ')':
      case '[':
      case ']':
      case '{':
      case '}':
      case '\\':
      case '$':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  if (end_anchor)
    out += '$';
  // An empty pattern, or one of stars alone, ends here. convert_network compares with exactly this
  // text to recognise a rule that matches every address.
  if (out.empty())
    out = ".*";
  return std::nullopt;
}

// Builds one rule object. `types` is passed apart from `options` because convert_network has
// already worked out the exclusions and split off the frames; 0 leaves out "resource-type", which
// the engine takes as every type.
std::string network_rule(const std::string& filter, const Options& options, unsigned types,
                         bool child_frames, bool exception) {
  std::string json = "{\"trigger\":{\"url-filter\":";
  json += base::json_quote(filter);
  if (options.match_case)
    json += ",\"url-filter-is-case-sensitive\":true";
  if (types != 0) {
    std::vector<std::string> names;
    // The engine calls a frame's page "document", the same as a top-level page; the "child-frame"
    // context below is what limits the rule to frames.
    if (types & sub_frame)
      names.emplace_back("document");
    if (types & image)
      names.emplace_back("image");
    if (types & style_sheet)
      names.emplace_back("style-sheet");
    if (types & script)
      names.emplace_back("script");
    if (types & font)
      names.emplace_back("font");
    if (types & media)
      names.emplace_back("media");
    if (types & raw)
      names.emplace_back("raw");
    append_list(json, "resource-type", names);
  }
  if (child_frames)
    json += ",\"load-context\":[\"child-frame\"]";
  if (options.third_party)
    json += *options.third_party ? ",\"load-type\":[\"third-party\"]"
                                 : ",\"load-type\":[\"first-party\"]";
  append_list(json, "if-domain", options.domains.only);
  append_list(json, "unless-domain", options.domains.except);
  // "ignore-previous-rules" lifts only rules that stand before it in the same list, which is why
  // finish puts the exceptions at the end of every part.
  json += exception ? "},\"action\":{\"type\":\"ignore-previous-rules\"}}"
                    : "},\"action\":{\"type\":\"block\"}}";
  return json;
}

FilterLine convert_network(std::string_view text) {
  const bool exception = text.starts_with("@@");
  if (exception)
    text.remove_prefix(2);
  std::string_view pattern = text;
  Options options;
  // A regular expression ("/…/") may hold "$" itself; its options follow
  // the closing slash.
  std::size_t dollar = text.find('$');
  if (text.starts_with('/')) {
    if (const auto closing = text.rfind("/$"); closing != std::string_view::npos && closing > 0) {
      dollar = closing + 1;
    } else if (text.size() > 1 && text.back() == '/') {
      dollar = std::string_view::npos;
    }
  }
  if (dollar != std::string_view::npos) {
    pattern = text.substr(0, dollar);
    if (auto fault = read_options(text.substr(dollar + 1), options))
      return skipped(*fault);
  }
  std::string filter;
  if (auto fault = url_filter(pattern, filter))
    return skipped(*fault);
  unsigned types = options.types;
  // With exclusions alone the start is every type: "$~image" gives 127 & ~1 = 126. With named
  // types the exclusions are taken from those.
  if (options.excluded != 0)
    types = (types == 0 ? kAllTypes : types) & ~options.excluded;
  // "$script,~script" leaves 0, which network_rule would read as every type, so the rule has to
  // stop here.
  if (types == 0 && (options.types != 0 || options.excluded != 0))
    return skipped("no type left");
  // A rule that names nothing at all would take every request of every page.
  const bool limited = options.third_party || !options.domains.only.empty() ||
                       !options.domains.except.empty() || types != 0;
  // `limited` asks whether a party was named, not which one, so a first-party rule counts as
  // limited too. Exceptions may match everything, since they block nothing themselves.
  if (filter == ".*" && !exception && !limited)
    return skipped("matches everything");

  FilterLine line;
  line.kind = FilterLine::Kind::rules;
  // Frames are documents that only count inside a page; the engine says so
  // for the whole rule, so frames get a rule of their own.
  const unsigned others = types & ~static_cast<unsigned>(sub_frame);
  // "$script,subdocument" is 2 | 64 = 66: `others` is 2 and makes the first rule, the frame bit
  // makes the second. "$subdocument" alone makes just the second, and a rule without types just
  // the first.
  if (types == 0 || others != 0)
    line.rules.push_back(
        FilterRule{network_rule(filter, options, others, false, exception), exception});
  if (types & sub_frame)
    line.rules.push_back(
        FilterRule{network_rule(filter, options, sub_frame, true, exception), exception});
  return line;
}

}  // namespace

// Classifies one line. The tests run from the special markers to the plain ones, and whatever
// matches none of them is taken as a network rule.
FilterLine convert_filter_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.empty() || line.starts_with('!') || line.starts_with('['))
    return FilterLine{};
  if (line.size() > kLongestFilterLine)
    return skipped("line too long");
  // Also catches a tab inside the line; those at its ends were trimmed above.
  if (std::ranges::any_of(line, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return skipped("broken line");
  // The longer markers must be tested before "##": with an id selector, as in "a.com#@##ad" or
  // "a.com#?##ad", the line contains "##" as well and would be read as a plain hiding rule.
  if (line.find("#@#") != std::string_view::npos || line.find("#@$#") != std::string_view::npos ||
      line.find("#@?#") != std::string_view::npos)
    return skipped("element-hiding exception");
  if (line.find("#?#") != std::string_view::npos)
    return skipped("procedural element hiding");
  if (line.find("#$#") != std::string_view::npos || line.find("#$?#") != std::string_view::npos)
    return skipped("style injection");
  if (line.find("#%#") != std::string_view::npos)
    return skipped("script injection");
  if (line.find("$$") != std::string_view::npos)
    return skipped("HTML filtering");
  // The first "##" divides the line: "a.com,b.com##.ad" gives the domains "a.com,b.com" and the
  // selector ".ad". With nothing before it the rule has no domain limit.
  if (const auto hash = line.find("##"); hash != std::string_view::npos)
    return convert_hiding(line.substr(0, hash), line.substr(hash + 2));
  return convert_network(line);
}

// The total and the count by reason go up together, here and in finish, so the reasons add up to
// the total.
void FilterConverter::skip(const std::string& reason) {
  ++result_.skipped;
  ++result_.skipped_by_reason[reason];
}

void FilterConverter::add_list(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line break is still read, while a break at the very end does not count
    // as one more empty line.
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++result_.lines;
    FilterLine line = convert_filter_line(raw);
    switch (line.kind) {
      case FilterLine::Kind::comment:
        break;
      case FilterLine::Kind::skipped:
        skip(line.reason);
        break;
      case FilterLine::Kind::rules:
        // Counts the line, not its rules: a line that gives a rule for frames and one for other
        // types adds 1.
        ++result_.kept;
        for (FilterRule& rule : line.rules)
          (rule.exception ? exceptions_ : rules_).push_back(std::move(rule.json));
        break;
    }
  }
}

// With a limit of 10, 23 rules and 4 exceptions, 5 exceptions would be allowed, so all 4 stay;
// room is 10 - 4 = 6 and parts is (23 + 5) / 6 = 4. The first three parts hold 6 rules and the
// last 5, each followed by the 4 exceptions.
FilterConversion FilterConverter::finish() && {
  // Every part ends with all exceptions, so at most half a part is theirs.
  const std::size_t most_exceptions = std::max<std::size_t>(1, limit_ / 2);
  if (exceptions_.size() > most_exceptions) {
    const std::size_t over = exceptions_.size() - most_exceptions;
    // Drops the exceptions read last, so the order in which lists are added decides which survive.
    exceptions_.resize(most_exceptions);
    // One line can give two rules, so `over` may exceed the lines counted; std::min keeps the
    // unsigned count from wrapping below zero.
    result_.kept -= std::min(result_.kept, over);
    result_.skipped += over;
    result_.skipped_by_reason["over the engine's rule limit"] += over;
  }
  const std::size_t room = std::max<std::size_t>(1, limit_ - exceptions_.size());
  std::size_t parts = (rules_.size() + room - 1) / room;
  if (rules_.empty() && !exceptions_.empty())
    parts = 0;  // exceptions alone lift nothing
  if (parts > kMostFilterParts) {
    // Cannot wrap: more parts than allowed means more rules than the allowed parts have room for.
    const std::size_t over = rules_.size() - kMostFilterParts * room;
    rules_.resize(kMostFilterParts * room);
    result_.kept -= std::min(result_.kept, over);
    result_.skipped += over;
    result_.skipped_by_reason["over the engine's rule limit"] += over;
    parts = kMostFilterParts;
  }
  // Each exception brings its own comma in front. That gives valid JSON because `parts` is rounded
  // up from the number of rules, so every part begins with at least one rule.
  std::string tail;
  for (const std::string& exception : exceptions_) {
    tail += ',';
    tail += exception;
  }
  for (std::size_t part = 0; part < parts; ++part) {
    std::string json = "[";
    const std::size_t first = part * room;
    const std::size_t last = std::min(rules_.size(), first + room);
    for (std::size_t i = first; i < last; ++i) {
      if (i > first)
        json += ',';
      json += rules_[i];
    }
    json += tail;
    json += ']';
    result_.parts.push_back(std::move(json));
  }
  // A member is not moved by a plain return, so without std::move all the parts would be copied.
  return std::move(result_);
}

}  // namespace pelt::site
