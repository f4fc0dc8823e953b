#pragma once

#include <string>
#include <string_view>

namespace pelt::hotkeys {

// What the shortcut service answers; the page and the start-up report show
// these unchanged.
inline constexpr std::string_view kInvalidCombination = "请录制有效的键盘组合";
inline constexpr std::string_view kCombinationTaken = "该组合已被系统保留或被其他程序占用";
inline constexpr std::string_view kServiceClosed = "快捷键服务已关闭";

// Start-up stops with this (and the system's reason) when the service
// cannot run at all.
inline constexpr std::string_view kServiceNotStarted = "无法启动快捷键服务";

// The box shown at start when the saved combination cannot be taken.
inline constexpr std::string_view kReportTitle = "青舟";
inline std::string shortcut_report(std::string_view error) {
  return "唤醒快捷键不可用：" + std::string{error} + "。请在设置中重新录制。";
}

}  // namespace pelt::hotkeys
