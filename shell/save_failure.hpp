#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/desktop_services.hpp"

namespace pelt::shell {

// Why a store failed, for the user: a full disk, a read-only folder or a
// folder without the right to write in plain words, with the system's own
// text after them; any other failure in the system's text alone.
std::string save_problem(std::string_view error);

// "无法保存缩放记录 /…/zoom.json：磁盘空间已满（No space left on device
// (os error 28)）": `what` names the record in the program's words, `error`
// is the store's text.
std::string save_failure_text(std::string_view what, const std::filesystem::path& file,
                              std::string_view error);

// Whether a failed store of the run has been put on screen yet: the app's
// state owns the run's one, and every part that stores a file the user
// does not see being written reaches it. Any thread.
struct SaveFailures {
  std::atomic<bool> shown{false};
};

// Puts the first failed store of the run on screen, in a message box that
// keeps no window from being used; later ones only go where the caller
// already writes them (standard error), so a full disk does not bring a
// box at every change. Any thread.
void show_save_failure_once(platform::Dialogs& dialogs, SaveFailures& failures,
                            std::string_view text);

}  // namespace pelt::shell
