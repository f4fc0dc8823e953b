#pragma once

#include <optional>
#include <string>

#include "app/command_line.hpp"

namespace pelt::app {

// What a start that ends without a window prints, and its exit status.
struct Answer {
  int exit_code = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

// Help, the version, the login entry and a misused option are answered
// here, before the instance guard, the toolkit or any window: they neither
// open nor wake anything. No answer: the start runs the program.
std::optional<Answer> answer_command_line(const CommandLine& line);

}  // namespace pelt::app
