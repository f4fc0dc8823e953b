#pragma once

#include <span>
#include <string_view>

namespace pelt {

// A file compiled into the program (see cmake/Embed.cmake).
struct EmbeddedFile {
  std::string_view path;  // relative, e.g. "index.html"
  std::span<const unsigned char> bytes;

  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
};

}  // namespace pelt
