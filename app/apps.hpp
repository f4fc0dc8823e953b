#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line_answer.hpp"
#include "base/app_identity.hpp"
#include "base/result.hpp"
#include "platform/platform.hpp"

namespace pelt::app {

// The folders of the user's apps, as the program finds them.
struct AppFolders {
  std::filesystem::path config_home;   // each app's settings: <config_home>/<id>
  std::filesystem::path data_home;     // each app's browsing data: <data_home>/<id>
  std::filesystem::path applications;  // launcher entries: <id>.desktop
  std::filesystem::path autostart;     // login entries: <id>.desktop
  std::filesystem::path runtime_home;  // single-instance locks: <runtime_home>/<id>
};

// The folders of the XDG rules; an error where a home cannot be found.
Result<AppFolders> user_app_folders();

// A further app, made: folders, its name, its settings (its site when
// `url` is given, after the site address test, which runs before anything
// is made; a wake shortcut no other app holds) and its launcher entry
// naming `executable`.
Result<base::AppIdentity> make_app(const AppFolders& folders,
                                   const std::filesystem::path& executable, std::string_view name,
                                   std::string_view url);

// Whether the app's single running instance holds its lock now.
bool app_running(const AppFolders& folders, std::string_view id);

// One line per app: identifier, name, site, 运行中 or 未运行, tab-separated.
std::string apps_listing(const AppFolders& folders);

// How a removal ends a running app: asks it to quit and comes back once
// it has ended (the lock is then this process's until the removal ends),
// or says why it could not.
using EndApp = std::function<Status(std::string_view id)>;
// How a removal asks the user; true to go on.
using Confirm = std::function<bool(const std::string& question)>;

// Removes a further app: ends it, then removes its launcher and login
// entries and its folders. The default app and unknown identifiers are
// refused before anything happens.
Answer remove_app(const AppFolders& folders, std::string_view id, bool yes, const Confirm& confirm,
                  const EndApp& end);

// The settings dialog's new app: made as by `--new-app` (the site is
// required, as in the first-run form), then started as a program of its own
// through `platform`. Answers {"id", "name"} as JSON.
Result<std::string> add_app(platform::Platform& platform, std::string_view name,
                            std::string_view url);

// Resolves --app and --new-app before anything else runs, and makes the
// chosen app this run's (base::use_app). An answer when the start must
// end here: an unknown or malformed identifier, a name or address refused,
// a new app that could not be made. `out` gets what a new app prints.
std::optional<Answer> choose_app(const CommandLine& line, std::string& out);

}  // namespace pelt::app
