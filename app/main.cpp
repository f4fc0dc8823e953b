#include <cstdio>
#include <string_view>
#include <vector>

#include "app/application.hpp"
#include "app/command_line.hpp"
#include "app/command_line_answer.hpp"
#include "app/commands.hpp"
#include "platform/gtk/gtk_runtime.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const pelt::app::CommandLine line = pelt::app::parse_command_line(args);
  // Questions about the program and the login entry are answered before
  // the toolkit starts: they open no window and wake no running instance.
  if (const auto answer = pelt::app::answer_command_line(line)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return std::fflush(stdout) == 0 ? answer->exit_code : 1;
  }
  // Every other start either becomes the running instance or hands over to
  // it.
  auto runtime = pelt::platform::gtk::make_runtime();
  return pelt::app::run_application(*runtime, pelt::app::command_table(), line.start);
}
