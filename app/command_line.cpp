#include "app/command_line.hpp"

#include <optional>

#include "settings/identity.hpp"

namespace pelt::app {
namespace {

constexpr std::string_view kAutostart = "--autostart";

// The value of `--autostart`, from "--autostart=on" or from the next
// argument; `at` moves past a value taken from the next argument.
std::optional<std::string_view> autostart_value(std::span<const std::string_view> args,
                                                std::size_t& at) {
  const std::string_view arg = args[at];
  if (arg.size() > kAutostart.size())
    return arg.substr(kAutostart.size() + 1);
  if (at + 1 < args.size() && args[at + 1] != "--")
    return args[++at];
  return std::nullopt;
}

CommandLine asking(Request request) {
  CommandLine line;
  line.request = request;
  return line;
}

bool is_autostart(std::string_view arg) {
  return arg == kAutostart || (arg.starts_with(kAutostart) && arg[kAutostart.size()] == '=');
}

// `option`'s value: "--option=value", or the next argument unless the
// line ends or "--" ends the options there.
std::optional<std::string_view> value_of(std::string_view option,
                                         std::span<const std::string_view> args, std::size_t& at) {
  const std::string_view arg = args[at];
  if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=')
    return arg.substr(option.size() + 1);
  if (arg == option && at + 1 < args.size() && args[at + 1] != "--")
    return args[++at];
  return std::nullopt;
}

bool is_option(std::string_view option, std::string_view arg) {
  return arg == option ||
         (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
}

CommandLine misused(std::string problem) {
  return CommandLine{.request = Request::misuse, .problem = std::move(problem)};
}

}  // namespace

CommandLine parse_command_line(std::span<const std::string_view> args) {
  // The questions about the program come first: asking for help must not
  // change anything, whatever else the line says.
  for (const std::string_view arg : args) {
    if (arg == "--")
      break;
    if (arg == "--help" || arg == "-h")
      return asking(Request::help);
    if (arg == "--version")
      return asking(Request::version);
  }

  CommandLine line;
  std::optional<StartMode> asked_for_window;
  std::optional<Request> about_apps;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg = args[at];
    if (arg == "--")
      break;
    if (is_option("--app", arg)) {
      const auto id = value_of("--app", args, at);
      if (!id || id->empty())
        return misused("--app 后面要写应用标识（用 pelt --list-apps 查看已有的应用）");
      line.app = *id;
    } else if (is_option("--remove-app", arg)) {
      const auto id = value_of("--remove-app", args, at);
      if (!id || id->empty())
        return misused("--remove-app 后面要写应用标识（用 pelt --list-apps 查看已有的应用）");
      line.app = *id;
      about_apps = Request::remove_app;
    } else if (is_option("--new-app", arg)) {
      const auto name = value_of("--new-app", args, at);
      if (!name)
        return misused("--new-app 后面要写应用名称，可再写网站地址");
      line.new_app_name = *name;
      // The address is the next argument that is not an option.
      if (at + 1 < args.size() && !args[at + 1].starts_with("-"))
        line.new_app_url = args[++at];
      about_apps = Request::new_app;
    } else if (arg == "--list-apps") {
      about_apps = Request::list_apps;
    } else if (arg == "--yes") {
      line.yes = true;
    } else if (arg == "--background") {
      line.start = StartMode::background;
    } else if (arg == "--show") {
      asked_for_window = StartMode::normal;
    } else if (arg == "--toggle") {
      asked_for_window = StartMode::toggle;
    } else if (is_autostart(arg)) {
      const auto value = autostart_value(args, at);
      if (value == "on" || value == "off") {
        line.request = Request::autostart;
        line.autostart = *value == "on" ? AutostartChange::on : AutostartChange::off;
      } else {
        // A wrong value is refused rather than ignored: running the window
        // instead would leave the user guessing whether anything changed.
        return CommandLine{.request = Request::misuse, .problem = "--autostart 只接受 on 或 off"};
      }
    }
  }
  if (asked_for_window)
    line.start = *asked_for_window;
  if (about_apps) {
    // A new app is its own, and the list and the removal name their app
    // themselves: none of them acts on an app named by --app as well.
    if (*about_apps == Request::new_app && !line.app.empty())
      return misused("--new-app 不能与 --app 一起使用");
    if (line.request == Request::autostart)
      return misused("--autostart 只能与 --app 一起使用");
    line.request = *about_apps;
  }
  return line;
}

std::string usage_text() {
  return "用法：pelt [选项]\n"
         "\n"
         "青舟（Pelt）把你选定的一个网站变成桌面应用。不带选项时打开窗口；\n"
         "青舟已在运行时，再次启动只会唤回它的窗口。\n"
         "\n"
         "选项：\n"
         "  --help             显示本帮助并退出\n"
         "  --version          显示版本并退出\n"
         "  --autostart on     登录时在后台启动青舟\n"
         "  --autostart off    登录时不再启动青舟\n"
         "  --background       已保存网站且桌面有托盘时，启动后不显示窗口，\n"
         "                     只留托盘图标，用唤醒快捷键或托盘图标唤回\n"
         "  --toggle           与唤醒快捷键相同：青舟的窗口在最前面时隐藏它，\n"
         "                     否则唤回；青舟未运行时启动并显示窗口\n"
         "  --show             唤回青舟的窗口；青舟未运行时启动并显示窗口\n"
         "\n"
         "多个网站，各自一个应用：\n"
         "  --new-app 名称 [网址]\n"
         "                     新建一个应用（自己的窗口、托盘图标、快捷键、设置和\n"
         "                     浏览数据），在“开始”菜单中添加它，打印它的标识并启动它\n"
         "  --app 标识         启动这个应用，或唤回正在运行的它；与 --toggle、--show、\n"
         "                     --background、--autostart 一起使用时只作用于它\n"
         "  --list-apps        列出所有应用：标识、名称、网站、是否在运行\n"
         "  --remove-app 标识 [--yes]\n"
         "                     结束并删除这个应用：它的菜单项、登录项、设置和浏览数据\n"
         "                     （先在终端确认，--yes 跳过确认）；默认应用不能这样删除\n"
         "\n"
         "在 Wayland 会话中，其他程序在前台时桌面不把按键交给青舟：可在桌面的\n"
         "键盘设置里添加一个自定义快捷键，命令填 pelt --toggle\n"
         "（其他应用填 pelt --app 标识 --toggle）。\n"
         "\n"
         "设置保存在 $XDG_CONFIG_HOME/app.ferrow.desktop/settings.json\n"
         "（默认 ~/.config/app.ferrow.desktop/settings.json）；\n"
         "其他应用的设置在同一处以应用标识命名的文件夹里。\n";
}

std::string version_text() {
  return std::string{kProductName} + " " + std::string{kVersion} + "\n";
}

}  // namespace pelt::app
