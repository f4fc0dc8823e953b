#include "site/user_content.hpp"

#include <cerrno>
#include <cstdio>

#include "base/atomic_file.hpp"
#include "base/os_error.hpp"
#include "platform/ui_thread.hpp"
#include "settings/settings_file.hpp"
#include "shell/labels.hpp"
#include "site/same_site.hpp"

namespace pelt::site {
namespace {

std::string read_one(const std::filesystem::path& folder, std::string_view name,
                     std::vector<std::string>& problems) {
  const std::filesystem::path path = folder / name;
  auto bytes = base::read_small_file(path, kUserFileLimit);
  if (bytes)
    return bytes->value_or("");
  if (bytes.error() == base::os_error_text(EFBIG)) {
    problems.push_back(path.string() + " 超过 1 MiB，未使用");
  } else {
    problems.push_back("无法读取 " + path.string() + ": " + bytes.error());
  }
  return {};
}

}  // namespace

std::vector<std::string> user_content_patterns(std::string_view saved) {
  auto site = page_site(saved);
  if (!site)
    return {};
  // The engine matches hosts without their port, as the site does.
  if (site->exact)
    return {site->scheme + "://" + site->domain + "/*"};
  return {site->scheme + "://*." + site->domain + "/*"};
}

UserFiles read_user_files(const std::filesystem::path& folder) {
  UserFiles files;
  files.style = read_one(folder, kUserStyleFile, files.problems);
  files.script = read_one(folder, kUserScriptFile, files.problems);
  return files;
}

platform::UserContent current_user_content(UserContentState& state) {
  std::filesystem::path folder = state.folder;
  if (folder.empty())
    folder = settings::settings_folder().value_or(std::filesystem::path{});
  platform::UserContent content;
  content.allowed = user_content_patterns(state.saved);
  if (folder.empty() || content.allowed.empty())
    return content;
  UserFiles files = read_user_files(folder);
  for (const auto& problem : files.problems) {
    if (!state.reported.insert(problem).second)
      continue;
    if (state.report) {
      state.report(problem);
    } else {
      std::fprintf(stderr, "Pelt: %s\n", problem.c_str());
    }
  }
  content.style = std::move(files.style);
  content.script = std::move(files.script);
  return content;
}

Status refresh_user_content(platform::Platform& platform, UserContentState& state) {
  platform::require_ui_thread(platform.loop);
  platform::UserContent content = current_user_content(state);
  if (state.given == content)
    return {};
  if (auto set = platform.views.set_user_content(shell::kSiteView, content); !set)
    return set;
  state.given = std::move(content);
  return {};
}

}  // namespace pelt::site
