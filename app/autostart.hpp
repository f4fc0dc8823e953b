#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/app_identity.hpp"
#include "base/result.hpp"

namespace pelt::app {

// The login entry: an XDG autostart desktop entry under the program's own
// desktop id, so a session lists it beside the installed entry.
inline constexpr std::string_view kAutostartFileName = "app.ferrow.desktop.desktop";

// An app's login entry: "<identifier>.desktop" (kAutostartFileName for
// the default app).
std::string autostart_file_name(const base::AppIdentity& app);

// `text` as a desktop entry's string or locale string value: backslashes,
// line breaks, tabs and spaces escaped (a reader would trim spaces at
// either end).
std::string string_value(std::string_view text);

// What the entry passes to the program: start in the tray.
inline constexpr std::string_view kBackgroundOption = "--background";

// $XDG_CONFIG_HOME/autostart, by default ~/.config/autostart.
Result<std::filesystem::path> autostart_folder();

// `argument` as one argument of a desktop entry's Exec line, exactly as it
// is written in the file: quoted where it holds a character the launcher
// would read otherwise, with '%' doubled and backslashes escaped for the
// file. Control characters and malformed UTF-8 are refused: no entry could
// say them so that every launcher reads them back the same.
Result<std::string> exec_argument(std::string_view argument);

// The entry's text: `executable` started with --background. Refused when
// the path cannot be written into an entry (see exec_argument), holds a '%'
// (which GLib-based sessions cannot start), or is not absolute, since a
// login session's search path is not the shell's.
// A further app's entry carries its name and starts `--app <id>`.
Result<std::string> autostart_entry(const std::filesystem::path& executable,
                                    const base::AppIdentity& app = base::current_app());

// Writes the entry into `folder` (created when missing), replacing an
// entry of that name; returns the file's path.
Result<std::filesystem::path> enable_autostart(const std::filesystem::path& folder,
                                               const std::filesystem::path& executable,
                                               const base::AppIdentity& app = base::current_app());

enum class AutostartRemoval { removed, absent };

// Removes the entry from `folder`; an entry that is not there is no error.
Result<AutostartRemoval> disable_autostart(const std::filesystem::path& folder,
                                           const base::AppIdentity& app = base::current_app());

}  // namespace pelt::app
