#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

#include "browser/endpoint.hpp"
#include "browser/staged_download.hpp"
#include "platform/platform.hpp"

namespace pelt::browser {

struct HandOffLimits {
  // How long the browser has, from being asked to open the address, to
  // fetch the file; measured on the monotonic clock.
  std::chrono::steady_clock::duration deadline = 120s;
  EndpointLimits endpoint;
};

// The body of one hand-off thread. Takes the staged download (or nothing,
// when the finished download matched none), serves it once on a one-time
// address on 127.0.0.1 that the default browser is asked to open, then
// stops the server and deletes the download's folder, and only then shows a
// notice when the hand-off failed. The notice never waits for the user.
// A stop request ends the hand-off quietly: the program is going away.
void serve_download(platform::Platform& platform, std::optional<StagedDownload> staged,
                    const HandOffLimits& limits = {}, std::stop_token stop = {});

}  // namespace pelt::browser
