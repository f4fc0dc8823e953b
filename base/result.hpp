#pragma once

#include <expected>
#include <string>

namespace pelt {

// Every fallible operation in Pelt answers with a value: success or the error
// text that the caller shows or passes on unchanged.
using Status = std::expected<void, std::string>;
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

}  // namespace pelt
