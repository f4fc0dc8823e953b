#include "site/user_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/os_error.hpp"
#include "platform/desktop_services.hpp"
#include "settings/settings_file.hpp"

namespace pelt::site {

const std::string_view kUserStyleExample =
    "/* 青舟：你自己的样式，用于已保存网站的每个页面（不用于其他网站）。\n"
    "   保存后按 F5 重新加载网页即可生效；文件不能超过 1 MiB。\n"
    "   例如，去掉下面的注释符号，页面背景变成浅灰色，横幅被隐藏：\n"
    "\n"
    "body { background: #f4f4f4 !important; }\n"
    ".banner { display: none !important; }\n"
    "*/\n";

const std::string_view kUserScriptExample =
    "// 青舟：你自己的脚本，在已保存网站的每个页面解析完成时运行（只在顶层页面），\n"
    "// 可以使用网页自己的变量和函数。保存后按 F5 重新加载网页即可生效；\n"
    "// 文件不能超过 1 MiB。脚本出错不影响网页。\n"
    "// 例如，去掉下面几行开头的 //，按 Alt+T 回到页面顶部：\n"
    "//\n"
    "// document.addEventListener(\"keydown\", (event) => {\n"
    "//   if (event.altKey && event.key === \"t\") window.scrollTo(0, 0);\n"
    "// });\n";

namespace {

Status create_new(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL: whatever is there already, the user's file above all, stays.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST)
      return {};
    return fail(base::os_error_text(errno));
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      // Half an example is no example: the next try writes it whole.
      ::unlink(path.c_str());
      return fail(base::os_error_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0)
    return fail(base::os_error_text(errno));
  return {};
}

bool is_plain_path_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '-' || c == '_' || c == '.' || c == '~';
}

}  // namespace

Status create_user_files(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return fail(error.message());
  if (auto made = create_new(folder / kUserStyleFile, kUserStyleExample); !made)
    return made;
  return create_new(folder / kUserScriptFile, kUserScriptExample);
}

std::string folder_address(const std::filesystem::path& folder) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (unsigned char c : folder.string()) {
    if (is_plain_path_byte(c)) {
      address += static_cast<char>(c);
    } else {
      address += '%';
      address += kHex[c >> 4];
      address += kHex[c & 0xF];
    }
  }
  return address;
}

Status open_user_folder(platform::Platform& platform, const std::filesystem::path& folder) {
  std::filesystem::path where = folder;
  if (where.empty()) {
    auto settings = settings::settings_folder();
    if (!settings)
      return fail(settings.error());
    where = *settings;
  }
  if (auto made = create_user_files(where); !made)
    return fail("无法创建自定义样式文件：" + made.error());
  if (auto opened = platform.desktop.open_with_default_handler(folder_address(where)); !opened)
    return fail("无法打开文件夹 " + where.string() + "：" + opened.error());
  return {};
}

std::vector<std::string> user_file_problems_for_form(UserContentState& state) {
  std::filesystem::path folder = state.folder;
  if (folder.empty())
    folder = settings::settings_folder().value_or(std::filesystem::path{});
  if (folder.empty())
    return {};
  std::vector<std::string> fresh;
  for (auto& problem : read_user_files(folder).problems) {
    if (state.shown_in_form.insert(problem).second)
      fresh.push_back(std::move(problem));
  }
  return fresh;
}

}  // namespace pelt::site
