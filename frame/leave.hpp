#pragma once

// The website's leave question and the program's quit. A page that holds
// unsaved work asks, through its beforeunload handler, before it is
// dropped; the question appears as the program's own dialog in the overlay
// ("离开此网站？"), and only 离开 lets the page go.

#include <chrono>
#include <functional>

#include "frame/dialogs.hpp"
#include "platform/platform.hpp"

namespace pelt::frame {

// How long quitting waits for a page that neither lets go nor asks (busy
// or hung) before it ends the program anyway.
inline constexpr std::chrono::milliseconds kLeavePatience{4000};

// Shows the page's question over the window (brought back first if it was
// hidden) and keeps `answer` in `dialogs` until the user answers. A
// question still waiting is answered "stay" first. UI thread.
void ask_leave_question(platform::Platform& platform, Dialogs& dialogs,
                        std::function<void(bool leave)> answer);

// The dialog's answer: closes the dialog and hands the answer on. Nothing
// happens without a question waiting. UI thread.
void answer_leave_question(platform::Platform& platform, Dialogs& dialogs, bool leave);

// The question's page is about to go (another dialog replaces it): the
// page is told "stay", so it never waits for a dialog no longer shown.
// UI thread.
void drop_leave_question(Dialogs& dialogs);

// Quits the program once the website lets go: at once without a website or
// a question, after 离开 when it asks, never after 取消. UI thread.
void quit(platform::Platform& platform, Dialogs& dialogs);

}  // namespace pelt::frame
