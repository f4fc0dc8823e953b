// The basic URL parser of the URL Standard, without a base URL and without a
// state override. It walks the input's UTF-8 bytes rather than code points:
// every state branches on ASCII characters only, and every percent-encode set
// contains all bytes >= 0x80, so encoding byte by byte gives the same result
// as encoding each code point's UTF-8 form.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "url/ascii.hpp"
#include "url/host.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace pelt::url {
namespace {

// The states of Parser::step. The scheme picks the route: "file" goes through the kFile states,
// other special schemes through the slash states into kAuthority, and the rest into
// kPathOrAuthority or kOpaquePath.
enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Lies outside the 0 to 255 that Parser::at gives for a byte, so a NUL in the input is not taken
// for the end.
constexpr int kEof = -1;
// One past the largest port. port_value_ sticks here, so a long run of digits cannot overflow it.
constexpr std::uint32_t kPortOutOfRange = 65536;

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

bool is_c0_control_or_space(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // trimmed as controls.
  return static_cast<unsigned char>(c) <= 0x20;
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go
// everywhere.
std::string preprocess(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) {
    input.remove_prefix(1);
  }
  while (!input.empty() && is_c0_control_or_space(input.back())) {
    input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// The form with ':' is the one stored in a path, because the kPath state rewrites a leading "C|"
// to "C:" for file URLs.
bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && text[1] == ':';
}

bool is_single_dot_segment(std::string_view segment) {
  // '%' is in no encode set, so an escaped dot reaches the buffer as it was written and has to be
  // matched here too.
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) {
    url.path.pop_back();
  }
}

// A state machine for a single parse: run feeds characters to step, which collects text in
// buffer_, fills url_ and may move pointer_ to skip or reread input. run moves url_ out at the
// end, so an instance cannot be used twice. States expect an empty buffer_ on entry, except that
// kFileHost hands a drive letter to kPath.
class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  pelt::Result<Url> run();

 private:
  int at(std::ptrdiff_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= input_.size()) {
      return kEof;
    }
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(index)]);
  }
  // The text after the current character, used for lookahead. The view points into input_, which
  // must not change while it is in use.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next >= input_.size() ? std::string_view{} : std::string_view(input_).substr(next);
  }
  bool special() const { return is_special_scheme(url_.scheme); }
  // c is '/' or, for special URLs, '\'.
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }

  pelt::Status step(int c);
  // Parses the buffered host into the URL and moves on to `next`.
  pelt::Status take_host(State next);

  std::string input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::kSchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  // While set, a ':' belongs to the IPv6 address and does not start the port.
  bool inside_brackets_ = false;
  // Stays set across several '@' signs, so once the password has begun, later text goes there as
  // well.
  bool password_token_seen_ = false;
  bool port_digits_ = false;
  std::uint32_t port_value_ = 0;
  Url url_;
};

pelt::Result<Url> Parser::run() {
  for (;; ++pointer_) {
    const int c = at(pointer_);
    if (auto status = step(c); !status) {
      return std::unexpected(std::move(status.error()));
    }
    // The test comes after step so that the current state gets to see kEof. A step that moves
    // pointer_ back at the end keeps the loop running, and the next state sees kEof too.
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) {
      break;
    }
  }
  return std::move(url_);
}

// The caller sets pointer_ beforehand: left on the ':' for a port, or moved back by one so that
// kPathStart rereads the delimiter.
pelt::Status Parser::take_host(State next) {
  auto host = parse_host(buffer_, special() ? HostKind::kSpecial : HostKind::kOpaque);
  if (!host) {
    return std::unexpected(std::move(host.error()));
  }
  url_.host = std::move(*host);
  buffer_.clear();
  state_ = next;
  return {};
}

pelt::Status Parser::step(int c) {
  // A NUL byte also gives '\0', so tests for the end of input must look at c and not at ch.
  const char ch = c == kEof ? '\0' : static_cast<char>(c);
  switch (state_) {
    case State::kSchemeStart:
      if (c != kEof && is_ascii_alpha(ch)) {
        buffer_ += to_ascii_lower(ch);
        state_ = State::kScheme;
        return {};
      }
      // No scheme, and without a base URL there is nothing to resolve against.
      return pelt::fail("invalid URL");

    case State::kScheme:
      if (c != kEof && (is_ascii_alphanumeric(ch) || ch == '+' || ch == '-' || ch == '.')) {
        buffer_ += to_ascii_lower(ch);
        return {};
      }
      if (c == ':') {
        url_.scheme = std::move(buffer_);
        // A moved-from string has unspecified contents; clearing it gives the next state an empty
        // buffer.
        buffer_.clear();
        if (url_.scheme == "file") {
          state_ = State::kFile;
        } else if (special()) {
          state_ = State::kSpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
          state_ = State::kPathOrAuthority;
          // Skips the first '/', so kPathOrAuthority looks at the character after it.
          ++pointer_;
        } else {
          url_.opaque_path = true;
          // kOpaquePath appends to path[0], so that element has to exist before the state is
          // entered.
          url_.path.assign(1, std::string{});
          state_ = State::kOpaquePath;
        }
        return {};
      }
      return pelt::fail("invalid URL");

    case State::kSpecialAuthoritySlashes:
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining().starts_with('/')) {
        ++pointer_;
      } else {
        --pointer_;
      }
      return {};

    case State::kSpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state_ = State::kAuthority;
        --pointer_;
      }
      return {};

    case State::kPathOrAuthority:
      if (c == '/') {
        state_ = State::kAuthority;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return {};

    case State::kAuthority:
      if (c == '@') {
        // An earlier '@' turned out to be part of the credentials, so it is put back in escaped
        // form: "a@b@h" gives the user name "a%40b". The '%' is not in the userinfo set and is not
        // encoded again.
        if (at_sign_seen_) {
          buffer_.insert(0, "%40");
        }
        at_sign_seen_ = true;
        for (const char b : buffer_) {
          // The first ':' separates user name and password and is dropped; later ones are encoded
          // into the password.
          if (b == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          std::string& target = password_token_seen_ ? url_.password : url_.username;
          append_percent_encoded(target, std::string_view(&b, 1), EncodeSet::kUserinfo);
        }
        buffer_.clear();
        return {};
      }
      if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (at_sign_seen_ && buffer_.empty()) {
          return pelt::fail("missing host");
        }
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::kHost;
        return {};
      }
      buffer_ += ch;
      return {};

    case State::kHost:
      if (c == ':' && !inside_brackets_) {
        if (buffer_.empty()) {
          return pelt::fail("missing host");
        }
        return take_host(State::kPort);
      }
      if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        --pointer_;
        if (special() && buffer_.empty()) {
          return pelt::fail("missing host");
        }
        return take_host(State::kPathStart);
      }
      if (c == '[') {
        inside_brackets_ = true;
      } else if (c == ']') {
        inside_brackets_ = false;
      }
      buffer_ += ch;
      return {};

    case State::kPort:
      if (c != kEof && is_ascii_digit(ch)) {
        // Leading zeros are allowed, so the digits are not counted; the value
        // is capped once it is out of range.
        port_digits_ = true;
        port_value_ = std::min<std::uint32_t>(
            port_value_ * 10 + static_cast<std::uint32_t>(ch - '0'), kPortOutOfRange);
        return {};
      }
      if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
        if (port_digits_) {
          // The range check has to come before the cast to 16 bits, which would wrap 65536 to 0.
          if (port_value_ > 65535) {
            return pelt::fail("invalid port");
          }
          if (default_port(url_.scheme) == port_value_) {
            url_.port.reset();
          } else {
            url_.port = static_cast<std::uint16_t>(port_value_);
          }
        }
        state_ = State::kPathStart;
        --pointer_;
        return {};
      }
      return pelt::fail("invalid port");

    case State::kFile:
      url_.scheme = "file";
      // The host is present but empty, which makes href write the "//" even for "file:/x".
      url_.host = std::string{};
      if (c == '/' || c == '\\') {
        state_ = State::kFileSlash;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return {};

    case State::kFileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::kFileHost;
      } else {
        state_ = State::kPath;
        --pointer_;
      }
      return {};

    case State::kFileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
          // "file://C:/x": the drive letter is the path's first segment, and
          // the buffer carries it into the path state.
          state_ = State::kPath;
        } else if (buffer_.empty()) {
          url_.host = std::string{};
          state_ = State::kPathStart;
        } else {
          auto host = parse_host(buffer_, HostKind::kSpecial);
          if (!host) {
            return std::unexpected(std::move(host.error()));
          }
          if (*host == "localhost") {
            host->clear();
          }
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::kPathStart;
        }
        return {};
      }
      buffer_ += ch;
      return {};

    case State::kPathStart:
      if (special()) {
        state_ = State::kPath;
        if (c != '/' && c != '\\') {
          --pointer_;
        }
      } else if (c == '?') {
        url_.query = std::string{};
        state_ = State::kQuery;
      } else if (c == '#') {
        url_.fragment = std::string{};
        state_ = State::kFragment;
      } else if (c != kEof) {
        state_ = State::kPath;
        if (c != '/') {
          --pointer_;
        }
      }
      return {};

    case State::kPath:
      if (c == kEof || is_slash(c) || c == '?' || c == '#') {
        const bool slash = is_slash(c);
        // A dot segment at the end of the path leaves an empty segment behind, so "/a/b/.."
        // becomes "/a/" with its slash. When a slash follows, the next segment supplies that and
        // nothing is added.
        if (is_double_dot_segment(buffer_)) {
          shorten_path(url_);
          if (!slash) {
            url_.path.emplace_back();
          }
        } else if (is_single_dot_segment(buffer_)) {
          if (!slash) {
            url_.path.emplace_back();
          }
        } else {
          if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
            buffer_[1] = ':';
          }
          url_.path.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
          url_.query = std::string{};
          state_ = State::kQuery;
        } else if (c == '#') {
          url_.fragment = std::string{};
          state_ = State::kFragment;
        }
        return {};
      }
      append_percent_encoded(buffer_, std::string_view(&ch, 1), EncodeSet::kPath);
      return {};

    case State::kOpaquePath:
      if (c == '?') {
        url_.query = std::string{};
        state_ = State::kQuery;
      } else if (c == '#') {
        url_.fragment = std::string{};
        state_ = State::kFragment;
      } else if (c == ' ') {
        // A space right before the query or fragment is encoded so that it
        // is not a trailing space of the serialized path (which a later parse
        // would trim away).
        const std::string_view rest = remaining();
        url_.path[0] += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
      } else if (c != kEof) {
        append_percent_encoded(url_.path[0], std::string_view(&ch, 1), EncodeSet::kC0Control);
      }
      return {};

    case State::kQuery:
      if (c == '#') {
        url_.fragment = std::string{};
        state_ = State::kFragment;
      } else if (c != kEof) {
        // Each move into kQuery sets url_.query first, so the dereference is valid. The same holds
        // for kFragment and url_.fragment.
        append_percent_encoded(*url_.query, std::string_view(&ch, 1),
                               special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
      }
      return {};

    case State::kFragment:
      if (c != kEof) {
        // '#' is not in the fragment set, so "#a#b" gives the fragment "a#b".
        append_percent_encoded(*url_.fragment, std::string_view(&ch, 1), EncodeSet::kFragment);
      }
      return {};
  }
  return {};
}

}  // namespace

// "file" is special but has no default port, so it falls through to nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  if (scheme == "ftp") {
    return 21;
  }
  return std::nullopt;
}

pelt::Result<Url> parse_url(std::string_view input) {
  // Invalid bytes are replaced before trimming and parsing, so the state machine works on valid
  // UTF-8.
  return Parser(preprocess(base::to_valid_utf8(input))).run();
}

}  // namespace pelt::url
