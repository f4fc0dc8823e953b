/*
 * Turns a parsed command line into the text and exit status of a start that ends at once, or into
 * no answer when the start has to go on. The request picks the branch, and each branch builds its
 * Answer through the small helpers, so results go to standard output with status 0 and errors to
 * standard error with a nonzero one. The login entry branches take their app from
 * base::current_app() and not from the command line, so an app named by --app must be current
 * before the call.
 */
#include "app/command_line_answer.hpp"

#include "app/apps.hpp"
#include "app/autostart.hpp"
#include "base/folders.hpp"

namespace pelt::app {
namespace {

Answer printed(std::string text) {
  return Answer{0, std::move(text), {}};
}

Answer refused(int exit_code, std::string text) {
  return Answer{exit_code, {}, std::move(text)};
}

// `what` brings its own closing punctuation, as the error is appended directly.
Answer failed(std::string_view what, const std::string& error) {
  return refused(1, std::string{what} + error + "\n");
}

Answer switch_autostart_on() {
  constexpr std::string_view kFailed = "无法开启登录时启动：";
  auto folder = app::autostart_folder();
  if (!folder)
    return failed(kFailed, folder.error());
  // The entry starts this very program, wherever it was started from.
  auto program = base::executable_path();
  if (!program)
    return failed(kFailed, program.error());
  auto file = app::enable_autostart(*folder, *program);
  if (!file)
    return failed(kFailed, file.error());
  const base::AppIdentity& app = base::current_app();
  const std::string who = app.is_default() ? std::string{"青舟"} : "「" + app.name + "」";
  return printed("已开启登录时启动：登录后" + who + "将在后台启动（" + file->string() + "）\n");
}

Answer switch_autostart_off() {
  constexpr std::string_view kFailed = "无法关闭登录时启动：";
  auto folder = app::autostart_folder();
  if (!folder)
    return failed(kFailed, folder.error());
  // Worked out before the removal because all three outcomes below name the file.
  const std::string file = (*folder / app::autostart_file_name(base::current_app())).string();
  auto removed = app::disable_autostart(*folder);
  if (!removed)
    return failed(kFailed, removed.error() + "（" + file + "）");
  // Nothing to remove still counts as success, with status 0, so switching off twice is no error.
  if (*removed == app::AutostartRemoval::absent)
    return printed("登录时启动本来就没有开启（" + file + " 不存在）\n");
  return printed("已关闭登录时启动：已删除 " + file + "\n");
}

}  // namespace

// An empty result does not by itself mean "run": remove_app gives it too, so the caller has to
// look at line.request.
std::optional<Answer> answer_command_line(const CommandLine& line) {
  switch (line.request) {
    case Request::run:
      return std::nullopt;
    case Request::help:
      return printed(usage_text());
    case Request::version:
      return printed(version_text());
    case Request::autostart:
      return line.autostart == AutostartChange::on ? switch_autostart_on() : switch_autostart_off();
    case Request::misuse:
      return refused(kMisuseExit, "pelt: " + line.problem + "\n用 pelt --help 查看用法。\n");
    case Request::list_apps: {
      auto folders = user_app_folders();
      if (!folders)
        return failed("无法列出应用：", folders.error());
      return printed(apps_listing(*folders));
    }
    case Request::new_app:     // made by choose_app, then run
    case Request::remove_app:  // needs the instance guard: main() answers it
      return std::nullopt;
  }
  // Reached only by a value that matches no case; without a default label, compilers can warn
  // about an enumerator left out above.
  return std::nullopt;
}

}  // namespace pelt::app
