/*
 * Writes an errno value as text and reads the number back from such text, so errors passed as
 * strings can still be told apart. Both directions depend on kOpen and the closing parenthesis.
 */
#include "base/os_error.hpp"

#include <charconv>
#include <cstring>

namespace pelt::base {
namespace {

constexpr std::string_view kOpen = " (os error ";

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r, which may answer with a static text instead of the buffer.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + std::string{kOpen} + std::to_string(error_number) + ")";
}

std::optional<int> os_error_number(std::string_view text) {
  const std::size_t open = text.rfind(kOpen);
  if (open == std::string_view::npos || !text.ends_with(')'))
    return std::nullopt;
  // The text ends in ')' but kOpen ends in a space, so the subtraction cannot wrap.
  const std::string_view digits =
      text.substr(open + kOpen.size(), text.size() - open - kOpen.size() - 1);
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // "13x" is refused, as is a number too large for int.
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return number;
}

}  // namespace pelt::base
