#include "site/metadata.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/ui_thread.hpp"
#include "shell/labels.hpp"
#include "site/scripts.hpp"

namespace pelt::site {
namespace {

// A one-shot channel: the first answer is kept, later ones are dropped, and
// an answer after the receiver has given up goes nowhere.
struct OneShot {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<Result<std::string>> answer;
};

}  // namespace

std::string site_metadata(platform::Platform& platform, std::chrono::milliseconds limit) {
  auto channel = std::make_shared<OneShot>();
  auto deliver = [channel](Result<std::string> json) {
    std::lock_guard lock{channel->mutex};
    if (channel->answer)
      return;
    channel->answer = std::move(json);
    channel->arrived.notify_all();
  };
  auto started = platform::run_on_ui(platform.loop, [&]() -> Status {
    if (!platform.views.exists(shell::kSiteView))
      return fail("no site view");
    return platform.views.eval_with_result(shell::kSiteView, probe_script(), deliver);
  });
  if (!started)
    return "null";

  std::unique_lock lock{channel->mutex};
  if (!channel->arrived.wait_for(lock, limit, [&] { return channel->answer.has_value(); }))
    return "null";
  if (!*channel->answer)
    return "null";
  // Pass the engine's value through as it is, once we know it is JSON.
  if (!nlohmann::json::accept(**channel->answer))
    return "null";
  return **channel->answer;
}

void probe_site(platform::Platform& platform, std::string_view view) {
  (void)platform.views.eval_with_result(
      view, probe_script(), [&platform](Result<std::string> json) {
        platform::require_ui_thread(platform.loop);
        if (!json)
          return;
        const auto answer = nlohmann::json::parse(*json, nullptr, /*allow_exceptions=*/false);
        if (!answer.is_object())
          return;
        const auto title = answer.find("title");
        if (title == answer.end() || !title->is_string() ||
            title->get_ref<const std::string&>().empty())
          return;
        // A late answer for a site view that has since been closed must not
        // overwrite the title the window got back then.
        if (!platform.views.exists(shell::kSiteView))
          return;
        (void)platform.windows.set_title(shell::kMainWindow, title->get<std::string>());
      });
}

}  // namespace pelt::site
