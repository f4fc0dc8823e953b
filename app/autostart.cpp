#include "app/autostart.hpp"

#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.hpp"
#include "base/folders.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "settings/identity.hpp"

namespace pelt::app {
namespace {

namespace fs = std::filesystem;

// Characters that make a launcher split, expand or redirect an unquoted
// argument (the desktop entry rules' reserved characters).
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that keep a special meaning inside double quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

Status check_text(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = base::utf8_sequence_length(text);
    if (length == 0)
      return fail("路径不是有效的 UTF-8 文本");
    if (length == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f))
      return fail("路径含有控制字符");
    text.remove_prefix(length);
  }
  return {};
}

}  // namespace

std::string string_value(std::string_view text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\')
      value += "\\\\";
    else if (c == ' ')
      value += "\\s";
    else if (c == '\n')
      value += "\\n";
    else if (c == '\t')
      value += "\\t";
    else if (c == '\r')
      value += "\\r";
    else
      value += c;
  }
  return value;
}

std::string autostart_file_name(const base::AppIdentity& app) {
  return app.id + ".desktop";
}

Result<fs::path> autostart_folder() {
  auto home = base::config_home();
  if (!home)
    return home;
  return *home / "autostart";
}

Result<std::string> exec_argument(std::string_view argument) {
  if (auto checked = check_text(argument); !checked)
    return fail(checked.error());
  const bool quoted =
      argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  // First the Exec line's own quoting, then the file's escaping of every
  // backslash (which a reader undoes before it reads the quotes).
  std::string exec;
  if (quoted)
    exec += '"';
  for (const char c : argument) {
    if (quoted && kEscapedInQuotes.find(c) != std::string_view::npos)
      exec += '\\';
    exec += c;
    if (c == '%')
      exec += '%';
  }
  if (quoted)
    exec += '"';
  std::string written;
  for (const char c : exec) {
    written += c;
    if (c == '\\')
      written += '\\';
  }
  return written;
}

Result<std::string> autostart_entry(const fs::path& executable, const base::AppIdentity& app) {
  if (!executable.is_absolute())
    return fail("程序路径不是绝对路径：" + executable.string());
  // Written as "%%", a '%' is right by the rules, but GLib looks for the
  // program before it undoes the doubling, finds none and skips the entry:
  // GNOME and other GLib-based sessions would never start it.
  if (executable.string().find('%') != std::string::npos)
    return fail("程序路径含有 %，登录会话无法启动它：" + executable.string());
  auto program = exec_argument(executable.string());
  if (!program)
    return program;
  // TryExec lets the session skip the entry once the program is gone (the
  // package removed) instead of failing at every login.
  if (!app.is_default()) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           string_value(app.name) +
           "\n"
           "Comment=Start this web app in the tray at login\n"
           "Comment[zh_CN]=登录时在托盘中启动此网页应用\n"
           "Icon=" +
           std::string{kIdentifier} + "\nTryExec=" + string_value(executable.string()) +
           "\nExec=" + *program + " --app " + app.id + " " + std::string{kBackgroundOption} +
           "\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string{kProductName} +
         "\n"
         "Name[zh_CN]=青舟\n"
         "Comment=Start Pelt in the tray at login\n"
         "Comment[zh_CN]=登录时在托盘中启动青舟\n"
         "Icon=" +
         std::string{kIdentifier} + "\nTryExec=" + string_value(executable.string()) +
         "\nExec=" + *program + " " + std::string{kBackgroundOption} +
         "\n"
         "Terminal=false\n"
         "StartupNotify=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<fs::path> enable_autostart(const fs::path& folder, const fs::path& executable,
                                  const base::AppIdentity& app) {
  auto entry = autostart_entry(executable, app);
  if (!entry)
    return fail(entry.error());
  const std::string name = autostart_file_name(app);
  if (auto stored = base::replace_file(folder, name, *entry); !stored)
    return fail(stored.error());
  return folder / name;
}

Result<AutostartRemoval> disable_autostart(const fs::path& folder, const base::AppIdentity& app) {
  const fs::path file = folder / autostart_file_name(app);
  if (::unlink(file.c_str()) == 0)
    return AutostartRemoval::removed;
  if (errno == ENOENT)
    return AutostartRemoval::absent;
  return fail(base::os_error_text(errno));
}

}  // namespace pelt::app
