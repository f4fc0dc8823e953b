#pragma once

// The folder of the user's own style and script, as the settings dialog
// shows it: opened in the file manager with two commented examples the
// first time, and the files' problems said once in the form.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/platform.hpp"
#include "site/user_content.hpp"

namespace pelt::site {

// What a new user.css and user.js hold: comments only, with an example each.
extern const std::string_view kUserStyleExample;
extern const std::string_view kUserScriptExample;

// Creates `folder` (and its parents) and in it each of user.css and user.js
// that does not exist yet, with its example. A file that exists, or
// anything else in its place, is left as it is.
Status create_user_files(const std::filesystem::path& folder);

// The file:// address of a local folder, each byte beyond the path's own
// letters percent-encoded.
std::string folder_address(const std::filesystem::path& folder);

// Creates the files as above in the settings folder (or `folder`) and has
// the desktop's default handler (the file manager) open it.
Status open_user_folder(platform::Platform& platform, const std::filesystem::path& folder = {});

// The files' problems as they stand now that the form has not shown yet,
// which it shows now; each once in the run. On the UI thread.
std::vector<std::string> user_file_problems_for_form(UserContentState& state);

}  // namespace pelt::site
