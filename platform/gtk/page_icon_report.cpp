#include "platform/gtk/page_icon_report.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace pelt::platform::gtk {
namespace {

Result<std::string> string_member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string())
    return fail(std::string{"the icon report has no string `"} + name + "`");
  return found->get<std::string>();
}

}  // namespace

Result<PageIconLinks> read_icon_report(std::string_view json) {
  const nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  if (!value.is_object())
    return fail("the icon report is not an object");
  const auto links = value.find("links");
  if (links == value.end() || !links->is_array() || links->size() > kMostIconLinks)
    return fail("the icon report's links are not a short list");
  PageIconLinks report;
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

}  // namespace pelt::platform::gtk
