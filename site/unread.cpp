#include "site/unread.hpp"

namespace pelt::site {

std::optional<Unread> unread_in_title(std::string_view title) {
  while (!title.empty() && title.front() == ' ') title.remove_prefix(1);
  if (title.size() < 3)
    return std::nullopt;
  const char close = title.front() == '(' ? ')' : title.front() == '[' ? ']' : '\0';
  if (close == '\0')
    return std::nullopt;
  title.remove_prefix(1);
  Unread unread;
  std::size_t digits = 0;
  // Summed with a cap, so any length of digits reads without overflow.
  while (digits < title.size() && title[digits] >= '0' && title[digits] <= '9') {
    const std::uint32_t digit = static_cast<std::uint32_t>(title[digits] - '0');
    if (unread.count > (kUnreadLimit - digit) / 10) {
      unread.count = kUnreadLimit;
      unread.more = true;
    } else if (!unread.more) {
      unread.count = unread.count * 10 + digit;
    }
    ++digits;
  }
  if (digits == 0 || unread.count == 0)
    return std::nullopt;
  title.remove_prefix(digits);
  if (title.starts_with('+')) {
    unread.more = true;
    title.remove_prefix(1);
  }
  if (!title.starts_with(close))
    return std::nullopt;
  return unread;
}

}  // namespace pelt::site
