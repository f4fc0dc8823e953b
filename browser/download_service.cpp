#include "browser/download_service.hpp"

#include <sys/stat.h>

#include "base/folders.hpp"
#include "browser/launcher.hpp"
#include "platform/ui_thread.hpp"

namespace pelt::browser {

platform::DownloadDecision stage_download(DownloadService& service, const std::string& address,
                                          std::string& destination) {
  platform::require_ui_thread(service.platform.loop);
  Result<std::string> staged = [&] {
    std::lock_guard lock{service.registry.mutex};
    return stage(service.registry.downloads, address, destination, base::temp_folder(),
                 service.registry.names);
  }();
  if (staged) {
    destination = std::move(*staged);
    return platform::DownloadDecision::proceed;
  }
  // The lock is free again: the box runs a nested loop on this thread, in
  // which the engine may call these hooks for other downloads.
  report_browser_error(service.platform, "无法准备下载文件：" + staged.error());
  return platform::DownloadDecision::cancel;
}

void finish_download(DownloadService& service, const std::string& address,
                     const std::optional<std::string>& final_path, bool success) {
  platform::require_ui_thread(service.platform.loop);
  std::optional<StagedDownload> staged;
  {
    std::lock_guard lock{service.registry.mutex};
    staged = claim(service.registry.downloads, address, final_path);
  }
  if (!success)
    return;  // `staged`, if any, takes its folder and the partial file with it
  // The engine writes the file with the process's umask; the site's file is
  // for this user alone, whatever becomes of the folders around it.
  if (staged)
    ::chmod(staged->payload().c_str(), 0600);
  if (auto started = service.hand_offs.start(std::move(staged)); !started)
    report_browser_error(service.platform, started.error());
}

void close_downloads(DownloadService& service) {
  service.hand_offs.stop_all();
  Downloads old;
  {
    std::lock_guard lock{service.registry.mutex};
    std::swap(old, service.registry.downloads);
  }
  // `old` goes here, outside the lock: its folders are deleted, errors ignored.
}

void add_download_hooks(platform::WebViewHooks& hooks, DownloadService& service) {
  hooks.downloads.started = [&service](const std::string& address, std::string& destination) {
    return stage_download(service, address, destination);
  };
  hooks.downloads.finished = [&service](const std::string& address,
                                        std::optional<std::string> final_path, bool success) {
    finish_download(service, address, final_path, success);
  };
}

}  // namespace pelt::browser
