#include "browser/hand_off.hpp"

#include <string>

#include "browser/disposition.hpp"
#include "browser/launcher.hpp"
#include "browser/token.hpp"
#include "url/url.hpp"

namespace pelt::browser {
namespace {

// Runs the hand-off up to the point where the server goes; answers the
// notice to show, if any. The endpoint is closed when this returns.
std::optional<std::string> hand_off(platform::Platform& platform,
                                    const std::optional<StagedDownload>& staged,
                                    const HandOffLimits& limits, std::stop_token stop) {
  if (!staged)
    return "找不到待传给浏览器的文件";
  auto endpoint = Endpoint::listen();
  if (!endpoint)
    return endpoint.error();
  auto token = new_token();
  if (!token)
    return token.error();

  ServedFile file{staged->payload(), "/" + *token, {}};
  const std::string address =
      "http://127.0.0.1:" + std::to_string((*endpoint)->port()) + file.target;
  if (auto parsed = url::parse_url(address); !parsed)
    return parsed.error();
  auto disposition = disposition_value(staged->name);
  if (!disposition)
    return "文件名无效";
  file.disposition = std::move(*disposition);

  if (stop.stop_requested())
    return std::nullopt;
  if (auto opened = open_in_browser(platform, address); !opened)
    return opened.error();
  const auto deadline = std::chrono::steady_clock::now() + limits.deadline;

  const EndpointOutcome outcome = (*endpoint)->serve(file, deadline, stop, limits.endpoint);
  switch (outcome.end) {
    case EndpointEnd::served:
    case EndpointEnd::stopped:
      return std::nullopt;
    case EndpointEnd::deadline:
      return "默认浏览器未完成文件接收，请重新下载。";
    case EndpointEnd::failed:
      return outcome.error;
  }
  return std::nullopt;
}

}  // namespace

void serve_download(platform::Platform& platform, std::optional<StagedDownload> staged,
                    const HandOffLimits& limits, std::stop_token stop) {
  std::optional<std::string> notice = hand_off(platform, staged, limits, stop);
  staged.reset();  // the file and its folder go before the user hears of it
  if (notice && !stop.stop_requested())
    report_browser_error(platform, *notice);
}

}  // namespace pelt::browser
