#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/temp_name.hpp"
#include "browser/hand_offs.hpp"
#include "browser/staging.hpp"
#include "platform/platform.hpp"
#include "platform/web_views.hpp"

namespace pelt::browser {

// The registry as the application keeps it: reached only under `mutex`,
// which is the program's only lock of its own.
struct DownloadRegistry {
  std::mutex mutex;
  Downloads downloads;           // guarded by mutex
  base::SystemNameRandom names;  // guarded by mutex
};

// Everything the site view's download hooks work with; one for the run.
struct DownloadService {
  explicit DownloadService(platform::Platform platform, HandOffLimits limits = {})
      : platform(platform), hand_offs(platform, limits) {}

  platform::Platform platform;
  DownloadRegistry registry;
  HandOffs hand_offs;  // declared last: its threads end before the registry goes
};

// A download is about to start (UI thread): stages it in a private folder
// of the run's staging folder and points `destination` at the file
// `payload` there. A failure cancels the download after the notice
// "无法准备下载文件：…", shown without holding the registry's lock.
platform::DownloadDecision stage_download(DownloadService& service, const std::string& address,
                                          std::string& destination);

// A download has ended (UI thread): takes its staged file out of the
// registry and, on success, hands it to the default browser on a thread of
// its own; a failed download's folder is deleted at once, without a word.
void finish_download(DownloadService& service, const std::string& address,
                     const std::optional<std::string>& final_path, bool success);

// The run's end: ends every hand-off, then empties the registry, which
// deletes the staging folder with everything in it.
void close_downloads(DownloadService& service);

// The site view's hooks for downloads.
void add_download_hooks(platform::WebViewHooks& hooks, DownloadService& service);

}  // namespace pelt::browser
