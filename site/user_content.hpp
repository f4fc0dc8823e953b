#pragma once

// The user's own style and script for their site: `user.css` and `user.js`
// in the configuration folder, given to the site view for the pages of the
// saved site only, and read again whenever the view loads a page of its own
// or is reloaded, so that an edit shows at the next load.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/web_views.hpp"

namespace pelt::site {

inline constexpr std::string_view kUserStyleFile = "user.css";
inline constexpr std::string_view kUserScriptFile = "user.js";
// Neither file is read beyond this: a larger one is refused.
inline constexpr std::size_t kUserFileLimit = 1024 * 1024;

// The address patterns (platform::UserContent::allowed) of the site of
// `saved`: its scheme with its registrable domain and every name under it,
// or the host alone for one without a domain (an IP address, "localhost").
// None for an address that has no site.
std::vector<std::string> user_content_patterns(std::string_view saved);

// What the two files hold, and a line for each that could not be used
// (missing files are no problem: they are simply empty).
struct UserFiles {
  std::string style;
  std::string script;
  std::vector<std::string> problems;
};
UserFiles read_user_files(const std::filesystem::path& folder);

// What the site view's user content is made from, kept across views for
// the run. On the UI thread.
struct UserContentState {
  // Where the files are; empty: the settings folder.
  std::filesystem::path folder;
  // The saved site's address, whose site gets the content.
  std::string saved;
  // What the view was last given.
  std::optional<platform::UserContent> given;
  // Problems already said: each is said once in the run, on standard error
  // (or to `report`) and in the settings form.
  std::set<std::string> reported;
  std::set<std::string> shown_in_form;
  // Where a new problem is said; empty: standard error.
  std::function<void(const std::string& text)> report;
};

// Reads the files afresh for `state.saved`, saying any new problem.
platform::UserContent current_user_content(UserContentState& state);

// Gives the site view the current content when it differs from what it was
// last given. On the UI thread.
Status refresh_user_content(platform::Platform& platform, UserContentState& state);

}  // namespace pelt::site
