#pragma once

#include <span>
#include <string>
#include <string_view>

namespace pelt::app {

// What a start was asked to do.
enum class Request {
  run,         // become the running instance, or wake it
  help,        // print the usage and end
  version,     // print the version and end
  autostart,   // add or remove the login entry and end
  misuse,      // a known option used wrongly: say so and end
  new_app,     // make a further app, then run it
  list_apps,   // print every app and end
  remove_app,  // end a further app, remove its entries and folders, and end
};

enum class StartMode {
  // Shows the window, or wakes the running instance's (--show says so).
  normal,
  // From the login entry: stay in the tray when there is a site to show and
  // a tray to show the icon in, and leave a running instance alone.
  background,
  // --toggle, for the desktop's own shortcut settings: the running
  // instance does what the wake shortcut does; with none running, this
  // start shows the window like a normal one.
  toggle,
};

enum class AutostartChange { on, off };

struct CommandLine {
  Request request = Request::run;
  StartMode start = StartMode::normal;
  AutostartChange autostart = AutostartChange::on;  // with Request::autostart
  std::string problem;                              // with Request::misuse
  // --app ID: the app this start is (its toggle, show, background and
  // login entry); empty for the default app. With Request::remove_app,
  // the app to remove.
  std::string app;
  std::string new_app_name;  // with Request::new_app
  std::string new_app_url;   // with Request::new_app; empty: the first-run form
  bool yes = false;          // --yes: remove without asking
};

// Reads the arguments after the program's name. `--help` and `--version`
// win over everything else, wherever they stand; `--` ends the options.
// `--show` and `--toggle` ask for the window and win over `--background`;
// between the two, the last one counts.
// Arguments the program does not know are ignored, as they always were: a
// start with them runs (or wakes the running instance) like one without.
// `--app ID`, `--new-app NAME [URL]` and `--remove-app ID` take their values
// from the next arguments (or "--app=ID"); a missing value is a misuse.
CommandLine parse_command_line(std::span<const std::string_view> args);

// What --help prints.
std::string usage_text();
// What --version prints: the product name and the build's version.
std::string version_text();

// The exit status of a misused option, as other command-line tools use it.
inline constexpr int kMisuseExit = 2;

}  // namespace pelt::app
