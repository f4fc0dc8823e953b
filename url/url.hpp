#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pelt::url {

// A URL as the WHATWG URL Standard's basic URL parser leaves it, every
// component already in its serialized (percent-encoded, ASCII host) form.
struct Url {
  std::string scheme;  // lower case, without the ':'
  std::string username;
  std::string password;
  // The serialized host: a domain in ASCII, an IPv4 address in dotted
  // decimal, an IPv6 address in brackets, an opaque host, or empty.
  // Absent for URLs such as "mailto:x" or "foo:/x".
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;  // absent when missing or the scheme's default
  // With `opaque_path` the path is the single string `path[0]` ("mailto:x"
  // has the opaque path "x"); otherwise a list of segments.
  std::vector<std::string> path;
  bool opaque_path = false;
  std::optional<std::string> query;     // without the '?'
  std::optional<std::string> fragment;  // without the '#'

  // True for http, https, ws, wss, ftp and file.
  bool special() const;
  // The whole URL serialized; parse_url(href()) gives back the same URL.
  std::string href() const;
  // "scheme://host[:port]" for http(s), ws(s) and ftp (and blob URLs wrapping
  // one of those), "null" for every other URL.
  std::string origin() const;
  std::string pathname() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// Parses `input` as an absolute URL, without a base URL.
//
// `input` is taken as UTF-8. Bytes that are not valid UTF-8 are read as
// U+FFFD REPLACEMENT CHARACTER, one for each maximal invalid subsequence
// (what a browser's TextDecoder makes of the same bytes), so the result is
// the URL a browser would parse from the decoded string.
//
// Failure is a short English text such as "invalid URL" or "invalid port".
pelt::Result<Url> parse_url(std::string_view input);

// The default port of a special scheme, or nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace pelt::url
