/*
 * Puts a parsed Url back into text. The components are stored already encoded, so href and
 * pathname join them with their delimiters and escape nothing.
 */
#include <string>

#include "url/url.hpp"

namespace pelt::url {

bool Url::special() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::string Url::pathname() const {
  if (opaque_path) {
    return path.empty() ? std::string{} : path[0];
  }
  std::string out;
  for (const std::string& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme;
  out += ':';
  if (host) {
    out += "//";
    // A password without a user name is written as ":password@", so the '@' depends on either
    // being set.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    // Without "/." the path "//x" would read back as the host "x".
    out += "/.";
  }
  out += pathname();
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob URL carries the origin of the URL in its path.
    const auto inner = parse_url(pathname());
    // An inner scheme other than http or https gives "null". This check also limits the recursion
    // to one level, since the inner call cannot meet another blob URL.
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) {
      return inner->origin();
    }
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or(std::string{});
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
    return out;
  }
  return "null";
}

}  // namespace pelt::url
