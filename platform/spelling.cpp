#include "platform/spelling.hpp"

#include <algorithm>

namespace pelt::platform {
namespace {

bool is_letters(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace

std::vector<std::string> spelling_candidates(std::span<const std::string> locale_names) {
  std::vector<std::string> candidates;
  auto add = [&](std::string name) {
    if (std::ranges::find(candidates, name) == candidates.end())
      candidates.push_back(std::move(name));
  };
  for (std::string_view name : locale_names) {
    name = name.substr(0, name.find_first_of(".@"));
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    // "C" and "POSIX" name no language; anything else odd is left out too.
    if (!is_letters(language) || language.size() > 3 || language == "C")
      continue;
    if (underscore != std::string_view::npos) {
      const std::string_view country = name.substr(underscore + 1);
      if (is_letters(country))
        add(std::string{name});
    }
    add(std::string{language});
  }
  return candidates;
}

}  // namespace pelt::platform
