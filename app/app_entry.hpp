#pragma once

#include <filesystem>
#include <string>

#include "base/app_identity.hpp"
#include "base/result.hpp"

namespace pelt::app {

// The icon a further app's launcher entry names while the site has given
// none: Pelt's own mark, as installed.
inline constexpr std::string_view kMarkIcon = "app.ferrow.desktop";
// The site's icon, as the app writes it into its data folder.
inline constexpr std::string_view kAppIconFile = "icon.png";

// $XDG_DATA_HOME/applications, where desktops look for the user's own entries.
Result<std::filesystem::path> applications_folder();

// The launcher entry of a further app: its name, `executable --app <id> %U`
// (the address a launcher passes is read over), `icon` (a file or an icon
// name) and its window class, so that docks match its windows to it.
// Refused as the login entry is for a path no entry can hold.
Result<std::string> app_entry(const std::filesystem::path& executable, const base::AppIdentity& app,
                              const std::string& icon);

// Writes "<id>.desktop" into `folder`, naming the app's own icon when its
// data folder holds one; returns the file's path.
Result<std::filesystem::path> write_app_entry(const std::filesystem::path& folder,
                                              const std::filesystem::path& executable,
                                              const base::AppIdentity& app,
                                              const std::filesystem::path& data_folder);

// The running further app's entry again, once its icon file is there; an
// entry the user removed stays removed.
Status rewrite_app_entry(const base::AppIdentity& app);

}  // namespace pelt::app
