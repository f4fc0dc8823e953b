/*
 * Creates, lists and removes the user's web apps, and picks the app a run works as. Each app is an
 * identifier that names a folder under several homes and a launcher entry, so most functions take
 * an AppFolders and build paths from the id. The command line's choose_app and the settings
 * dialog's add_app both create through make_app, which checks its input before it writes and takes
 * the settings folder back if a later step fails. Removal runs the other way: confirm, end the
 * running app, then delete.
 */
#include "app/apps.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/app_entry.hpp"
#include "app/autostart.hpp"
#include "base/folders.hpp"
#include "base/json_text.hpp"
#include "hotkeys/app_shortcuts.hpp"
#include "platform/desktop_services.hpp"
#include "settings/apps.hpp"
#include "settings/settings_file.hpp"
#include "settings/site_url.hpp"

namespace pelt::app {
namespace {

namespace fs = std::filesystem;

// Fills the third field of Answer and leaves the second, which a successful removal uses, empty:
// refused(1, "x") carries "pelt: x" and a line break.
Answer refused(int exit_code, std::string text) {
  return Answer{exit_code, {}, "pelt: " + std::move(text) + "\n"};
}

// A file that is not there is no error for fs::remove, so an app without a login entry can still
// be removed.
Status remove_file(const fs::path& file) {
  std::error_code error;
  fs::remove(file, error);
  if (error)
    return fail("无法删除 " + file.string() + "：" + error.message());
  return {};
}

Status remove_folder(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  if (error)
    return fail("无法删除 " + folder.string() + "：" + error.message());
  return {};
}

}  // namespace

// The braces fill AppFolders by position. All five members are paths, so a changed order would
// still compile and send files to the wrong folder.
Result<AppFolders> user_app_folders() {
  auto config = base::config_home();
  if (!config)
    return fail(config.error());
  auto data = base::data_home();
  if (!data)
    return fail(data.error());
  auto runtime = base::runtime_home();
  if (!runtime)
    return fail(runtime.error());
  return AppFolders{*config, *data, *data / "applications", *config / "autostart", *runtime};
}

Result<base::AppIdentity> make_app(const AppFolders& folders, const fs::path& executable,
                                   std::string_view name, std::string_view url) {
  // The checked name, not the raw one, goes into the slug, the settings and the entry.
  auto checked_name = settings::check_app_name(name);
  if (!checked_name)
    return fail(checked_name.error());
  std::optional<std::string> site;
  // An empty address means an app without a site yet; add_app refuses that case before it calls
  // here.
  if (!url.empty()) {
    auto checked = settings::check_site_url(url);
    if (!checked)
      return fail(checked.error());
    site = checked->href();
  }
  // The entry's text is checked before any folder exists.
  base::AppIdentity probe{settings::app_id_for(settings::slug_for_name(*checked_name)),
                          *checked_name};
  if (auto entry = app_entry(executable, probe, std::string{kMarkIcon}); !entry)
    return fail(entry.error());

  // From here on the identifier is the one create_app returns; the probe's served only the check
  // above.
  auto app = settings::create_app(folders.config_home, *checked_name);
  if (!app)
    return app;
  const fs::path config_folder = folders.config_home / app->id;
  // Errors are ignored here so that the caller gets the failure that led to the undo, not one from
  // the cleanup.
  const auto undo = [&] {
    std::error_code ignored;
    fs::remove_all(config_folder, ignored);
  };
  // A shortcut of its own, so that it does not clash with the default
  // app's Ctrl+Alt+G.
  settings::Config config = settings::default_config();
  if (site)
    config.url = *site;
  // With no free shortcut the defaults stay. Text and keys describe the same combination and are
  // replaced together.
  if (auto free = hotkeys::free_shortcut(folders.config_home)) {
    config.shortcut = free->text;
    config.keys = free->keys;
  }
  if (auto stored = settings::store_config(config_folder, config); !stored) {
    undo();
    return fail(stored.error());
  }
  auto entry = write_app_entry(folders.applications, executable, *app, folders.data_home / app->id);
  if (!entry) {
    undo();
    return fail(entry.error());
  }
  return app;
}

bool app_running(const AppFolders& folders, std::string_view id) {
  const fs::path lock = folders.runtime_home / std::string{id} / "instance.lock";
  // Opened without O_CREAT, so asking about an app that never ran leaves no lock file behind; a
  // file that cannot be opened counts as not running.
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // A shared lock is refused only while the running instance holds its own.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  // The descriptor is closed by now, which also drops the shared lock if the probe got it. Kept
  // open, it would stand in the way of an instance that wants the lock exclusively.
  return held;
}

std::string apps_listing(const AppFolders& folders) {
  std::string out;
  for (const base::AppIdentity& app : settings::list_apps(folders.config_home)) {
    const auto config = settings::load_app_config(folders.config_home, app.id);
    const std::string name = app.is_default() ? std::string{settings::kDefaultAppName} : app.name;
    // Settings that cannot be loaded leave the site empty, so such an app is listed as 未选网站
    // instead of ending the listing.
    const std::string site = config ? config->url : std::string{};
    out += app.id + "\t" + name + "\t" + (site.empty() ? "（未选网站）" : site) + "\t" +
           (app_running(folders, app.id) ? "运行中" : "未运行") + "\n";
  }
  return out;
}

Answer remove_app(const AppFolders& folders, std::string_view id, bool yes, const Confirm& confirm,
                  const EndApp& end) {
  if (id == base::kDefaultAppId)
    return refused(1, "默认应用 " + std::string{id} + " 不能这样删除");
  auto app = settings::find_app(folders.config_home, id);
  if (!app)
    return refused(kMisuseExit, app.error());
  // With `yes` set the condition stops early and `confirm` is never called.
  if (!yes &&
      !confirm("删除应用「" + app->name + "」（" + app->id + "）及其设置和浏览数据？[y/N] ")) {
    return Answer{1, {}, "未删除。\n"};
  }
  // Called whether or not the app runs, and before any deletion, so a failure here leaves every
  // file in place.
  if (auto ended = end(app->id); !ended)
    return refused(1, "无法结束应用 " + app->id + "：" + ended.error() + "；未删除");
  const std::string file = app->id + ".desktop";
  // All four removals run while the list is built, left to right, before the loop looks at a
  // result. A failure in one therefore does not stop the others, and the first failure in list
  // order is the one reported.
  for (const Status& removed :
       {remove_file(folders.applications / file), remove_file(folders.autostart / file),
        remove_folder(folders.data_home / app->id), remove_folder(folders.config_home / app->id)}) {
    if (!removed)
      return refused(1, removed.error());
  }
  return Answer{0, "已删除应用「" + app->name + "」（" + app->id + "）\n", {}};
}

Result<std::string> add_app(platform::Platform& platform, std::string_view name,
                            std::string_view url) {
  if (settings::trim_white_space(url).empty())
    return fail(std::string{settings::kIncompleteAddress});
  auto folders = user_app_folders();
  if (!folders)
    return fail(folders.error());
  auto program = base::executable_path();
  if (!program)
    return fail(program.error());
  auto app = make_app(*folders, *program, name, url);
  if (!app)
    return fail(app.error());
  // A failed start does not undo the app: it stays on disk, and the message says that it was
  // created.
  if (auto started = platform.desktop.start_program({"--app", app->id}); !started)
    return fail("已创建「" + app->name + "」，但无法启动：" + started.error());
  return "{\"id\":" + base::json_quote(app->id) + ",\"name\":" + base::json_quote(app->name) + "}";
}

std::optional<Answer> choose_app(const CommandLine& line, std::string& out) {
  const bool new_app = line.request == Request::new_app;
  // A removal's identifier is left to remove_app, so the run does not become the app it is about
  // to delete. If both an app and a new app are asked for, the named one wins and nothing is
  // created.
  const bool named = !line.app.empty() && line.request != Request::remove_app;
  if (!new_app && !named)
    return std::nullopt;
  auto folders = user_app_folders();
  if (!folders)
    return refused(1, folders.error());
  if (named) {
    auto app = settings::find_app(folders->config_home, line.app);
    if (!app)
      return refused(kMisuseExit, app.error());
    base::use_app(*app);
    return std::nullopt;
  }
  auto program = base::executable_path();
  if (!program)
    return refused(1, "无法新建应用：" + program.error());
  auto app = make_app(*folders, *program, line.new_app_name, line.new_app_url);
  if (!app)
    return refused(1, "无法新建应用：" + app.error());
  out = app->id + "\n";
  base::use_app(*app);
  return std::nullopt;
}

}  // namespace pelt::app
