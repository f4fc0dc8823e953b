#pragma once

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

}  // namespace pelt::hotkeys
