#pragma once

#include <string>
#include <string_view>

namespace pelt::base {

// An opt-in trace of where the start's time goes: with PELT_TRACE_START=1 in
// the environment, each step writes one line to standard error, stamped in
// microseconds on the monotonic clock, the clock the start-up benchmark's
// window watches use too. Without it a step costs one test of a flag.
void trace_start(std::string_view step, std::string_view detail = {});

// The line a step writes: "pelt-trace <microseconds> <step>[ <detail>]".
std::string start_trace_line(long long microseconds, std::string_view step,
                             std::string_view detail);

}  // namespace pelt::base
