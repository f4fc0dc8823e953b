/*
 * Turns a failed page load into what the user is told and when to try again. unreachable_reason
 * sorts the failure or dismisses it, host_for_user shortens the address to a name,
 * unreachable_words puts reason and name into text, and retry_delay spaces the attempts. The
 * functions keep no state, so the caller counts the attempts.
 */
#include "site/reachability.hpp"

#include <algorithm>

#include "settings/site_url.hpp"
#include "url/url.hpp"

namespace pelt::site {

std::optional<Unreachable> unreachable_reason(const platform::LoadFailure& failure,
                                              bool network_available) {
  if (!failure.main_frame || failure.error == platform::LoadError::cancelled)
    return std::nullopt;
  // Only a website's own address fails for its server; the program's
  // policy keeps the view on those anyway.
  if (!settings::check_site_url(failure.address))
    return std::nullopt;
  // Tested before the error itself, because without a network a failed name lookup or a timeout
  // says nothing about the server.
  if (!network_available)
    return Unreachable::offline;
  switch (failure.error) {
    case platform::LoadError::refused:
      return Unreachable::refused;
    case platform::LoadError::host_not_found:
      return Unreachable::host_not_found;
    case platform::LoadError::timed_out:
      return Unreachable::timed_out;
    case platform::LoadError::unreachable:
      return Unreachable::unreachable;
    // Already returned above; listed so that the switch names every error.
    case platform::LoadError::cancelled:
    case platform::LoadError::other:
      break;
  }
  return Unreachable::other;
}

std::chrono::milliseconds retry_delay(std::size_t attempts) {
  std::chrono::milliseconds delay = kFirstRetry;
  // Gives 2, 4, 8, 16 and 32 s for attempts 1 to 5; the sixth reaches 64 and is cut to 60.
  // Stopping at the limit also keeps a large count from overflowing, and 0 attempts gives 2 s like
  // 1.
  for (std::size_t i = 1; i < attempts && delay < kLongestRetry; ++i) delay *= 2;
  return std::min<std::chrono::milliseconds>(delay, kLongestRetry);
}

std::string host_for_user(std::string_view address) {
  auto parsed = url::parse_url(address);
  // Falls back to the whole address so that the heading always has something to name.
  if (!parsed || !parsed->host || parsed->host->empty())
    return std::string{address};
  std::string host = *parsed->host;
  if (parsed->port)
    host += ":" + std::to_string(*parsed->port);
  return host;
}

UnreachableWords unreachable_words(Unreachable reason, std::string_view host) {
  const std::string name{host};
  UnreachableWords words;
  words.heading = "无法打开 " + name;
  switch (reason) {
    case Unreachable::refused:
      words.reason = name + " 拒绝了连接：服务器上没有程序在这个端口接受访问。";
      words.advice = "服务器可能没有运行或正在重启。";
      break;
    case Unreachable::host_not_found:
      words.reason = "找不到服务器 " + name + "：这个名称无法解析为地址。";
      words.advice = "请检查网址是否正确，以及网络和 DNS 是否可用。";
      break;
    case Unreachable::timed_out:
      // Taken from kAnswerWithin so that the text follows the limit when it changes.
      words.reason = name + " 没有回应：连接已建立，但服务器在 " +
                     std::to_string(kAnswerWithin.count()) + " 秒内没有发回任何内容。";
      words.advice = "服务器可能负载过高或已停止响应。";
      break;
    case Unreachable::unreachable:
      words.reason = "无法到达 " + name + "：网络中没有通往这台服务器的路径。";
      words.advice = "请检查网络连接、VPN 或防火墙。";
      break;
    case Unreachable::offline:
      words.reason = "这台电脑没有连接网络，无法访问 " + name + "。";
      words.advice = "网络恢复后，页面会自动重新加载。";
      break;
    case Unreachable::other:
      words.reason = "与 " + name + " 的连接失败。";
      words.advice = "服务器可能出现了问题。";
      break;
  }
  return words;
}

}  // namespace pelt::site
