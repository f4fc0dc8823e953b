#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/application.hpp"
#include "app/apps.hpp"
#include "app/command_line.hpp"
#include "app/command_line_answer.hpp"
#include "app/commands.hpp"
#include "platform/gtk/gtk_runtime.hpp"

namespace {

int print(const pelt::app::Answer& answer) {
  std::fputs(answer.out.c_str(), stdout);
  std::fputs(answer.err.c_str(), stderr);
  return std::fflush(stdout) == 0 ? answer.exit_code : 1;
}

bool ask_on_terminal(const std::string& question) {
  std::fputs(question.c_str(), stdout);
  std::fflush(stdout);
  std::string reply;
  if (!std::getline(std::cin, reply))
    return false;
  return reply == "y" || reply == "Y" || reply == "yes" || reply == "是";
}

// Asks a running app to quit through its own instance guard, then waits
// for its lock: the guard that takes it keeps the app from starting again
// while its folders go.
pelt::Status end_running_app(std::string_view id,
                             std::unique_ptr<pelt::platform::Runtime>& holder) {
  using namespace std::chrono_literals;
  auto asking = pelt::platform::gtk::make_runtime();
  auto role = asking->claim_instance(id, pelt::platform::HandOver::quit);
  if (!role)
    return pelt::fail(role.error());
  if (*role == pelt::platform::InstanceRole::primary) {
    holder = std::move(asking);
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto waiting = pelt::platform::gtk::make_runtime();
    auto claimed = waiting->claim_instance(id, pelt::platform::HandOver::quiet);
    if (!claimed)
      return pelt::fail(claimed.error());
    if (*claimed == pelt::platform::InstanceRole::primary) {
      holder = std::move(waiting);
      return {};
    }
    std::this_thread::sleep_for(100ms);
  }
  return pelt::fail("它在 20 秒内没有退出");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const pelt::app::CommandLine line = pelt::app::parse_command_line(args);
  // The app this start is comes first: every folder, name and entry below
  // is that app's. A wrong identifier or name ends the start here, with
  // nothing made or started.
  std::string made;
  if (const auto refused = pelt::app::choose_app(line, made))
    return print(*refused);
  if (!made.empty()) {
    std::fputs(made.c_str(), stdout);
    std::fflush(stdout);
  }
  // Questions about the program and the login entry are answered before
  // the toolkit starts: they open no window and wake no running instance.
  if (const auto answer = pelt::app::answer_command_line(line))
    return print(*answer);
  if (line.request == pelt::app::Request::remove_app) {
    auto folders = pelt::app::user_app_folders();
    if (!folders)
      return print({1, {}, "pelt: " + folders.error() + "\n"});
    std::unique_ptr<pelt::platform::Runtime> holder;
    return print(pelt::app::remove_app(
        *folders, line.app, line.yes, ask_on_terminal,
        [&holder](std::string_view id) { return end_running_app(id, holder); }));
  }
  // Every other start either becomes the running instance or hands over to
  // it.
  auto runtime = pelt::platform::gtk::make_runtime();
  return pelt::app::run_application(*runtime, pelt::app::command_table(), line.start);
}
