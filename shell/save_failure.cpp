#include "shell/save_failure.hpp"

#include <atomic>
#include <cerrno>

#include "base/os_error.hpp"

namespace pelt::shell {

std::string save_problem(std::string_view error) {
  std::string_view words;
  switch (base::os_error_number(error).value_or(0)) {
    case ENOSPC:
      words = "磁盘空间已满";
      break;
    case EDQUOT:
      words = "已用完磁盘配额";
      break;
    case EROFS:
      words = "文件夹是只读的";
      break;
    case EACCES:
    case EPERM:
      words = "没有写入这个文件夹的权限";
      break;
    default:
      return std::string{error};
  }
  return std::string{words} + "（" + std::string{error} + "）";
}

std::string save_failure_text(std::string_view what, const std::filesystem::path& file,
                              std::string_view error) {
  return "无法保存" + std::string{what} + " " + file.string() + "：" + save_problem(error);
}

void show_save_failure_once(platform::Dialogs& dialogs, SaveFailures& failures,
                            std::string_view text) {
  if (failures.shown.exchange(true))
    return;
  dialogs.post_message_box("青舟",
                           std::string{text} + "\n\n青舟照常运行，但这项更改在退出后不会保留。");
}

}  // namespace pelt::shell
