/*
 * Builds the desktop entry that starts a further app and stores it in the user's applications
 * folder. write_app_entry() chooses the icon, has app_entry() compose the text and replaces the
 * file; rewrite_app_entry() does the same for the running app, but only where an entry exists
 * already.
 */
#include "app/app_entry.hpp"

#include "app/autostart.hpp"
#include "base/atomic_file.hpp"
#include "base/folders.hpp"

namespace pelt::app {

namespace fs = std::filesystem;

Result<fs::path> applications_folder() {
  auto home = base::data_home();
  if (!home)
    return home;
  return *home / "applications";
}

Result<std::string> app_entry(const fs::path& executable, const base::AppIdentity& app,
                              const std::string& icon) {
  // The login entry's rules for the program's path hold here too.
  auto login = autostart_entry(executable, app);
  // Only the check matters here; the login entry's text is dropped.
  if (!login)
    return fail(login.error());
  // Exec takes the path as a quoted command argument, while TryExec below takes it as a plain
  // string value, so the two are escaped differently.
  auto program = exec_argument(executable.string());
  if (!program)
    return program;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         string_value(app.name) +
         "\n"
         "Comment=A web app of Pelt\n"
         "Comment[zh_CN]=青舟网页应用\n"
         "Exec=" +
         *program + " --app " + app.id +
         " %U\n"
         "TryExec=" +
         string_value(executable.string()) + "\nIcon=" + string_value(icon) +
         "\n"
         "Terminal=false\n"
         "Categories=Network;\n"
         "StartupNotify=true\n"
         "StartupWMClass=" +
         app.id + "\n";
}

Result<fs::path> write_app_entry(const fs::path& folder, const fs::path& executable,
                                 const base::AppIdentity& app, const fs::path& data_folder) {
  std::error_code error;
  const fs::path own = data_folder / kAppIconFile;
  // With the error code, a failed lookup does not throw but counts as no icon file, and the
  // installed mark is named.
  const std::string icon = fs::is_regular_file(own, error) ? own.string() : std::string{kMarkIcon};
  auto entry = app_entry(executable, app, icon);
  if (!entry)
    return fail(entry.error());
  // The id is file name, --app argument and window class alike: for the id "mail", the file is
  // mail.desktop and the class is mail.
  const std::string name = app.id + ".desktop";
  if (auto stored = base::replace_file(folder, name, *entry); !stored)
    return fail(stored.error());
  return folder / name;
}

Status rewrite_app_entry(const base::AppIdentity& app) {
  if (app.is_default())
    return {};
  auto folder = applications_folder();
  auto data = base::data_home();
  auto program = base::executable_path();
  if (!folder || !data || !program)
    return fail(!folder ? folder.error() : !data ? data.error() : program.error());
  std::error_code error;
  // A failed check also counts as absent, and nothing is written.
  if (!fs::exists(*folder / (app.id + ".desktop"), error))
    return {};
  if (auto written = write_app_entry(*folder, *program, app, *data / app.id); !written)
    return fail(written.error());
  return {};
}

}  // namespace pelt::app
