#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelt::site {

// The most a count says; longer numbers read as this many "or more".
inline constexpr std::uint32_t kUnreadLimit = 999'999;

// How many unread items a site says it holds.
struct Unread {
  std::uint32_t count = 0;  // at least 1
  bool more = false;        // "(N+)": at least `count`
  bool operator==(const Unread&) const = default;
};

// The unread count sites put at the front of their title: "(3) Inbox",
// "[12] Chat", "(99+) Mail". The number is ASCII digits in round or square
// brackets, after nothing but spaces; a zero count, a count elsewhere in the
// title ("Inbox (3)") or any other figure is no count. Any thread.
std::optional<Unread> unread_in_title(std::string_view title);

}  // namespace pelt::site
