/*
 * Checks the text of a trace line: time, step and detail parted by single spaces and ended by a
 * newline, with no trailing space when the detail is empty.
 */
#include "base/start_trace.hpp"

#include <gtest/gtest.h>

namespace pelt::base {
namespace {

TEST(StartTrace, LinesNameTheStepAndItsDetail) {
  struct Case {
    long long microseconds;
    std::string_view step;
    std::string_view detail;
    std::string_view line;
  };
  // The second time does not fit in 32 bits.
  const Case cases[] = {
      {0, "gtk-init", "", "pelt-trace 0 gtk-init\n"},
      {15215150383, "load-committed", "site", "pelt-trace 15215150383 load-committed site\n"},
      {42, "title", "shell", "pelt-trace 42 title shell\n"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(start_trace_line(each.microseconds, each.step, each.detail), each.line) << each.step;
  }
}

}  // namespace
}  // namespace pelt::base
