#include "frame/leave.hpp"

#include <utility>

#include "frame/overlay.hpp"
#include "frame/site_dialogs.hpp"
#include "platform/event_loop.hpp"
#include "platform/ui_thread.hpp"
#include "platform/web_views.hpp"
#include "shell/labels.hpp"

namespace pelt::frame {
namespace {

using shell::kMainWindow;

void settle(Dialogs& dialogs, bool leave) {
  auto answer = std::exchange(dialogs.leave_answer, nullptr);
  if (answer)
    answer(leave);
}

}  // namespace

void ask_leave_question(platform::Platform& platform, Dialogs& dialogs,
                        std::function<void(bool leave)> answer) {
  platform::require_ui_thread(platform.loop);
  settle(dialogs, false);
  // The question may come while the window waits in the tray (quitting from
  // the tray's menu): the user must see what they are asked about.
  if (platform.windows.exists(kMainWindow)) {
    (void)platform.windows.show(kMainWindow);
    (void)platform.windows.unminimise(kMainWindow);
  }
  if (auto shown = show_overlay(platform, dialogs, {"leave", std::nullopt, std::nullopt}); !shown) {
    // No dialog to ask in: the page keeps the user's work.
    answer(false);
    return;
  }
  dialogs.leave_answer = std::move(answer);
}

void answer_leave_question(platform::Platform& platform, Dialogs& dialogs, bool leave) {
  platform::require_ui_thread(platform.loop);
  if (!dialogs.leave_answer)
    return;
  auto answer = std::exchange(dialogs.leave_answer, nullptr);
  (void)dismiss_overlay(platform, dialogs);
  answer(leave);
}

void drop_leave_question(Dialogs& dialogs) {
  settle(dialogs, false);
}

void quit(platform::Platform& platform, Dialogs& dialogs) {
  platform::require_ui_thread(platform.loop);
  if (!platform.views.exists(shell::kSiteView)) {
    platform.loop.request_exit(0);
    return;
  }
  // The close confirmation that led here goes; the question may take its
  // place. A window waiting in the tray stays there unless the page asks.
  if (auto up = platform.windows.is_visible(shell::kOverlayWindow); up && *up)
    (void)dismiss_overlay(platform, dialogs);
  // The site's own dialogs are answered 取消 while the page decides, so a
  // page that opens them without end cannot keep the program from quitting.
  hold_site_dialogs(dialogs, true);
  auto asked = platform.views.ask_to_leave(shell::kSiteView, kLeavePatience,
                                           [&platform, &dialogs](bool leave) {
                                             if (leave) {
                                               platform.loop.request_exit(0);
                                               return;
                                             }
                                             hold_site_dialogs(dialogs, false);
                                           });
  if (!asked)
    platform.loop.request_exit(0);
}

}  // namespace pelt::frame
