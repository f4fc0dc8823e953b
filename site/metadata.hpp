#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/runtime.hpp"

namespace pelt::site {

// How long the `metadata` command waits for the page to answer.
inline constexpr std::chrono::milliseconds kProbeLimit{2000};

// The `metadata` command: the site probe's answer as JSON text, or "null"
// when there is no site view, the probe cannot start, the page does not
// answer within `limit`, or the answer is not JSON. Runs on a worker.
std::string site_metadata(platform::Platform& platform,
                          std::chrono::milliseconds limit = kProbeLimit);

// Runs the probe in `view` and, once it answers, gives the main window the
// page's title. No time limit; failures change nothing. UI thread.
void probe_site(platform::Platform& platform, std::string_view view);

}  // namespace pelt::site
