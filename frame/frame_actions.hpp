#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "frame/dialogs.hpp"
#include "platform/platform.hpp"

namespace pelt::frame {

inline constexpr std::string_view kNoShellWindow = "主窗口不可用";
inline constexpr std::string_view kUnknownAction = "未知窗口操作";

// The `frame` command: one window action asked for by a program page in
// `caller_window` (the shell window or the overlay). Answers whether the
// caller's window is maximised afterwards, false for "quit", or the first
// failing step's error. The overlay's dialogs keep their state in
// `dialogs`. One step on the UI thread.
Result<bool> frame_action(platform::Platform& platform, Dialogs& dialogs,
                          std::string_view caller_window, std::string_view action,
                          const std::optional<std::string>& theme);

}  // namespace pelt::frame
