/*
 * Picks which icon link of a page to fetch, and tells what kind of picture a file holds. Choosing
 * turns each fetchable link into one number, built from its declared sizes, its type and its
 * address, and keeps the link with the lowest. The kind is told from the bytes alone, by a
 * function that is handed out together with the fetch limits. No state is kept between calls, so
 * the order of calls does not matter.
 */
#include "site/page_icon_policy.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace pelt::site {
namespace {

using platform::IconLink;

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case: a capital in it
// would match nothing.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i])
      return false;
  }
  return true;
}

// The address's path (before any query or fragment) ends in ".svg".
bool svg_address(std::string_view address) {
  // A data address has no file name to look at, so the media type after its five-character scheme
  // decides.
  if (starts_with_ascii_nocase(address, "data:"))
    return starts_with_ascii_nocase(address.substr(5), "image/svg+xml");
  address = address.substr(0, address.find_first_of("?#"));
  return address.size() >= 4 &&
         starts_with_ascii_nocase(address.substr(address.size() - 4), ".svg");
}

// The largest side named in a `sizes` attribute ("16x16 32x32"), 0 for
// "any", or nothing when it names no size.
std::optional<int> declared_size(std::string_view sizes) {
  // Stays empty until a word proves usable, which keeps "no size" apart from the 0 that means
  // "any".
  std::optional<int> largest;
  std::size_t at = 0;
  while (at < sizes.size()) {
    const std::size_t end = std::min(sizes.find_first_of(" \t\n\f\r", at), sizes.size());
    const std::string_view word = sizes.substr(at, end - at);
    at = end + 1;
    // Wins over sizes read before it: "16x16 any" gives 0.
    if (word.size() == 3 && starts_with_ascii_nocase(word, "any"))
      return 0;
    const std::size_t x = word.find_first_of("xX");
    int width = 0;
    int height = 0;
    if (x == std::string_view::npos || x == 0 || x + 1 == word.size())
      continue;
    const auto w = std::from_chars(word.data(), word.data() + x, width);
    const auto h = std::from_chars(word.data() + x + 1, word.data() + word.size(), height);
    // Both numbers must be read to their last digit, and one too large for an int fails too. Zero
    // is refused so that "0x0" cannot pass for "any".
    if (w.ec != std::errc{} || w.ptr != word.data() + x || h.ec != std::errc{} ||
        h.ptr != word.data() + word.size() || width <= 0 || height <= 0)
      continue;
    largest = std::max(largest.value_or(0), std::max(width, height));
  }
  return largest;
}

// Lower is better; see choose_page_icon.
long rank(const IconLink& link) {
  // Ranks fall into four bands 1 << 32 apart, wider than the int distances added inside them, so
  // bands never mix. With 64 wanted, 128 lands in band one plus 128, 48 in band two plus 16 and 32
  // in band two plus 32: 128 wins, then 48.
  constexpr int kWanted = kIconSizes[std::size(kIconSizes) - 1];
  const auto size = declared_size(link.sizes);
  const bool scalable =
      (link.type.size() == 13 && starts_with_ascii_nocase(link.type, "image/svg+xml")) ||
      svg_address(link.address) || size == 0;
  if (scalable)
    return 0;
  if (!size)
    return 3L << 32;
  if (*size >= kWanted)
    return (1L << 32) + *size;
  return (2L << 32) + (kWanted - *size);
}

// Whether `bytes` hold `text` starting at one of the offsets `from` to `to`.
bool holds_at(std::span<const std::uint8_t> bytes, std::string_view text, std::size_t from,
              std::size_t to = 0) {
  to = std::max(from, to);
  for (std::size_t at = from; at <= to && at + text.size() <= bytes.size(); ++at) {
    // A plain char may be signed: without the cast, 0x89 would be negative and never equal its
    // byte.
    if (std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }))
      return true;
  }
  return false;
}

bool byte_is(std::span<const std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
  return at < bytes.size() && bytes[at] == value;
}

}  // namespace

bool fetchable_icon_address(std::string_view address) {
  return starts_with_ascii_nocase(address, "https://") ||
         starts_with_ascii_nocase(address, "http://") || starts_with_ascii_nocase(address, "data:");
}

std::string choose_page_icon(const platform::PageIconLinks& links) {
  const IconLink* best = nullptr;
  long best_rank = 0;
  for (const IconLink& link : links.links) {
    if (!fetchable_icon_address(link.address))
      continue;
    const long this_rank = rank(link);
    // Less-or-equal, not less, is what lets the last of several equals win.
    if (best == nullptr || this_rank <= best_rank) {
      best = &link;
      best_rank = this_rank;
    }
  }
  if (best != nullptr)
    return best->address;
  return fetchable_icon_address(links.fallback) ? links.fallback : std::string{};
}

std::string icon_kind(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (holds_at(bytes, "\x89PNG"sv, 0))
    return "image/png";
  if (holds_at(bytes, "\xff\xd8"sv, 0))
    return "image/jpeg";
  if (holds_at(bytes, "GIF8"sv, 0))
    return "image/gif";
  // The sv suffix keeps the zero bytes: without it the text would end at the first one and match
  // any file. Byte 5 is the high half of the image count, so it is zero for up to 255 images.
  if (holds_at(bytes, "\0\0\1\0"sv, 0) && byte_is(bytes, 5, 0))
    return "image/vnd.microsoft.icon";
  // "BM", then either the two reserved zero bytes of the file header or
  // one of the usual sizes of the header after it.
  if (holds_at(bytes, "BM"sv, 0) &&
      ((byte_is(bytes, 6, 0) && byte_is(bytes, 7, 0)) || byte_is(bytes, 14, 12) ||
       byte_is(bytes, 14, 64) || byte_is(bytes, 14, 40)))
    return "image/bmp";
  if (holds_at(bytes, "<!DOCTYPE svg"sv, 0, 256) || holds_at(bytes, "<svg"sv, 0, 256) ||
      holds_at(bytes, "<!-- Created with Inkscape"sv, 0))
    return "image/svg+xml";
  return {};
}

// The schemes must stay in step with the prefixes fetchable_icon_address accepts, or a chosen icon
// could fall outside the limits.
platform::IconLimits page_icon_limits() {
  return platform::IconLimits{
      .schemes = {"http", "https", "data"},
      .largest_file = kLargestIconFile,
      .timeout = kIconFetchTimeout,
      .largest_side = kLargestPageIcon,
      .sizes = {std::begin(kIconSizes), std::end(kIconSizes)},
      .kind_of = icon_kind,
  };
}

}  // namespace pelt::site
