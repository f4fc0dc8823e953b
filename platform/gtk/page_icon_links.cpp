#include "platform/gtk/page_icon_links.hpp"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

namespace pelt::platform::gtk {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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
  if (starts_with_ascii_nocase(address, "data:"))
    return starts_with_ascii_nocase(address.substr(5), "image/svg+xml");
  address = address.substr(0, address.find_first_of("?#"));
  return address.size() >= 4 &&
         starts_with_ascii_nocase(address.substr(address.size() - 4), ".svg");
}

// The largest side named in a `sizes` attribute ("16x16 32x32"), 0 for
// "any", or nothing when it names no size.
std::optional<int> declared_size(std::string_view sizes) {
  std::optional<int> largest;
  std::size_t at = 0;
  while (at < sizes.size()) {
    const std::size_t end = std::min(sizes.find_first_of(" \t\n\f\r", at), sizes.size());
    const std::string_view word = sizes.substr(at, end - at);
    at = end + 1;
    if (word.size() == 3 && starts_with_ascii_nocase(word, "any"))
      return 0;
    const std::size_t x = word.find_first_of("xX");
    int width = 0;
    int height = 0;
    if (x == std::string_view::npos || x == 0 || x + 1 == word.size())
      continue;
    const auto w = std::from_chars(word.data(), word.data() + x, width);
    const auto h = std::from_chars(word.data() + x + 1, word.data() + word.size(), height);
    if (w.ec != std::errc{} || w.ptr != word.data() + x || h.ec != std::errc{} ||
        h.ptr != word.data() + word.size() || width <= 0 || height <= 0)
      continue;
    largest = std::max(largest.value_or(0), std::max(width, height));
  }
  return largest;
}

// Lower is better; see choose_page_icon.
long rank(const IconLink& link) {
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

Result<std::string> string_member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string())
    return fail(std::string{"the icon report has no string `"} + name + "`");
  return found->get<std::string>();
}

}  // namespace

Result<IconReport> read_icon_report(std::string_view json) {
  const nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  if (!value.is_object())
    return fail("the icon report is not an object");
  const auto links = value.find("links");
  if (links == value.end() || !links->is_array() || links->size() > kMostIconLinks)
    return fail("the icon report's links are not a short list");
  IconReport report;
  auto fallback = string_member(value, "fallback");
  if (!fallback)
    return std::unexpected(fallback.error());
  report.fallback = std::move(*fallback);
  for (const auto& item : *links) {
    if (!item.is_object())
      return fail("an icon link is not an object");
    auto address = string_member(item, "address");
    auto sizes = string_member(item, "sizes");
    auto type = string_member(item, "type");
    if (!address || !sizes || !type)
      return fail("an icon link lacks its address, sizes or type");
    if (address->size() > kLongestIconAddress)
      return fail("an icon link's address is too long");
    report.links.push_back({std::move(*address), std::move(*sizes), std::move(*type)});
  }
  if (report.fallback.size() > kLongestIconAddress)
    return fail("the icon report's fallback is too long");
  return report;
}

bool fetchable_icon_address(std::string_view address) {
  return starts_with_ascii_nocase(address, "https://") ||
         starts_with_ascii_nocase(address, "http://") || starts_with_ascii_nocase(address, "data:");
}

std::string choose_page_icon(const IconReport& report) {
  const IconLink* best = nullptr;
  long best_rank = 0;
  for (const IconLink& link : report.links) {
    if (!fetchable_icon_address(link.address))
      continue;
    const long this_rank = rank(link);
    if (best == nullptr || this_rank <= best_rank) {
      best = &link;
      best_rank = this_rank;
    }
  }
  if (best != nullptr)
    return best->address;
  return fetchable_icon_address(report.fallback) ? report.fallback : std::string{};
}

}  // namespace pelt::platform::gtk
