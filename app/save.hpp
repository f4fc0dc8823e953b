#pragma once

#include <string_view>

#include "app/state.hpp"
#include "platform/platform.hpp"
#include "settings/config.hpp"

namespace pelt::app {

inline constexpr std::string_view kNoMainWindow = "主窗口不可用";
inline constexpr std::string_view kNoShellPage = "主界面不可用";

// The `save` command: checks `requested` from a program page, makes its
// shortcut live, stores it and shows its site at once; a step that fails
// puts back what the steps before it changed. Answers the record as stored
// (the address in its normal form), which the calling page applies. From
// the overlay it also hands the shell page that record and closes the
// dialog.
//
// Saves run one at a time (`state.saving`), so the file and the live
// shortcut always come from the same call. Runs on a worker: it waits for
// the shortcut thread and the UI thread.
Result<settings::Config> save(AppState& state, std::string_view caller_view,
                              settings::Config requested);

}  // namespace pelt::app
