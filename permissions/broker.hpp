#pragma once

// Websites' permission requests (notifications, microphone, camera, screen,
// location): the user is asked once per site and kind, in the program's own
// dialog, and the answer is remembered.
//
// One dialog at a time. Requests that ask the same site for the same thing
// wait for the one answer; others queue behind it. A dialog is shown only
// while the user can see the shell window and no other dialog is up; a
// request made while the window is hidden waits until it comes back (its
// focus calls present_waiting()). Nothing is ever answered without the user,
// and nothing here blocks: the engine waits for each answer on its own.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/dialogs.hpp"
#include "permissions/notification_gate.hpp"
#include "permissions/permission_file.hpp"
#include "platform/page_requests.hpp"
#include "platform/platform.hpp"
#include "shell/save_failure.hpp"

namespace pelt::permissions {

// What the dialog's page answers.
enum class PromptAnswer {
  allow,    // 允许: remembered
  deny,     // 拒绝: remembered
  dismiss,  // Escape: denied this time, asked again next time
};

std::optional<PromptAnswer> prompt_answer_from(std::string_view name);

// Where the broker says what went wrong with the file.
using LogSink = std::function<void(std::string_view line)>;
void log_to_stderr(std::string_view line);

// Lives on the UI thread: every member runs there. Its dialog is one of the
// overlay's, shown through `dialogs`.
class PermissionBroker {
 public:
  PermissionBroker(platform::Platform& platform, frame::Dialogs& dialogs,
                   LogSink log = log_to_stderr);

  // Takes the answers remembered in `folder`'s file and gives the engine
  // those about notifications. A file that cannot be used is left as it is
  // and logged; the user is asked again.
  void start(const std::filesystem::path& folder);

  // A website's request: answered at once when remembered, else asked.
  void request(const platform::PermissionRequest& request, platform::PermissionAnswer answer);

  // What a site would get without asking, for the engine's permission
  // queries; none for pages that are not websites.
  std::optional<platform::PermissionState> state(std::string_view origin,
                                                 platform::PermissionKind kind) const;

  // The user can see the shell window again (it took the focus): the next
  // waiting request may be shown. A dialog of ours that another dialog
  // (the close confirmation after Alt+F4, the tray's settings) replaced
  // and that is gone now counts as closed: denied, nothing remembered.
  void present_waiting();

  // The user's answer to dialog `id`. Returns the file state to write when
  // the answer is to be remembered. An answer to a dialog no longer shown
  // changes nothing.
  std::optional<PermissionWrite> answer(std::uint64_t id, PromptAnswer answer);

  // The user allowed `origin` `kind` outside the dialog (the bar's 允许 on
  // a blocked window): remembered as the dialog's 允许 would be. Returns
  // the file state to write.
  PermissionWrite grant(const std::string& origin, platform::PermissionKind kind);

  // Forgets every remembered answer; the file is to be removed.
  PermissionWrite forget();

  // Requests waiting for the user, the one on screen included, counted once
  // per dialog they share.
  std::size_t dialogs_waiting() const { return queue_.size(); }
  // The dialog on screen, if any.
  std::optional<std::uint64_t> shown() const;

 private:
  struct Dialog {
    std::uint64_t id = 0;
    std::string origin;
    std::string host;
    std::vector<platform::PermissionKind> kinds;
    std::vector<platform::PermissionAnswer> answers;
  };

  std::optional<bool> remembered(const std::string& origin,
                                 const std::vector<platform::PermissionKind>& kinds) const;
  bool window_in_view(bool overlay_is_ours) const;
  bool overlay_visible() const;
  void present_next(bool overlay_is_ours);
  Status present(const Dialog& dialog);
  void tell_engine();

  platform::Platform& platform_;
  frame::Dialogs& dialogs_;
  LogSink log_;
  PermissionTable table_;
  std::deque<Dialog> queue_;  // the front one is on screen when `on_screen_`
  bool on_screen_ = false;
  std::uint64_t next_id_ = 1;
  std::uint64_t generation_ = 0;
};

}  // namespace pelt::permissions

namespace pelt::permissions {

inline constexpr std::string_view kNoPermissionService = "网站权限服务未启动";

// The broker and the file it is written to, as the program keeps them.
struct PermissionService {
  PermissionService(platform::Platform& platform, frame::Dialogs& dialogs,
                    shell::SaveFailures& save_failures, std::filesystem::path folder,
                    LogSink log = log_to_stderr)
      : broker(platform, dialogs, log),
        file(std::move(folder)),
        log(std::move(log)),
        boxes(platform.dialogs),
        save_failures(save_failures),
        notifications(platform) {}
  PermissionBroker broker;
  PermissionFile file;
  LogSink log;
  // Where a failed store is shown, once in the run.
  platform::Dialogs& boxes;
  shell::SaveFailures& save_failures;
  NotificationGate notifications;  // how many an allowed site gets shown
};

// Writes a change the broker asked for, off the UI thread. A failure is
// logged, shown on screen (the run's first failed store), and returned in
// the program's words: the answer still holds until the program ends.
Status store_permissions(PermissionService& service, const PermissionWrite& change);

}  // namespace pelt::permissions
