/*
 * Formats trace lines and writes them to standard error, if the environment asks for it.
 */
#include "base/start_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace pelt::base {

std::string start_trace_line(long long microseconds, std::string_view step,
                             std::string_view detail) {
  std::string line = "pelt-trace " + std::to_string(microseconds) + " ";
  line += step;
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  line += '\n';
  return line;
}

void trace_start(std::string_view step, std::string_view detail) {
  // The variable is read at the first call and the answer kept for the whole process. Unset, empty
  // and exactly "0" mean off; any other value, even "false", means on.
  static const bool on = [] {
    const char* value = std::getenv("PELT_TRACE_START");
    return value != nullptr && *value != '\0' && std::string_view{value} != "0";
  }();
  if (!on)
    return;
  // steady_clock is CLOCK_MONOTONIC on Linux.
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  const std::string line = start_trace_line(now, step, detail);
  // The line goes out in one call, newline included, so output from other threads cannot split it.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pelt::base
