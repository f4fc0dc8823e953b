/*
 * Puts the facts of a refused certificate into Chinese text for the user. The functions share no
 * state and each returns a new string; a date or name that is absent or cannot be formatted
 * becomes a fixed word, so callers have no error to handle. Only the dates depend on the machine,
 * through its local time zone.
 */
#include "site/certificate_words.hpp"

#include <cctype>
#include <ctime>

namespace pelt::site {

std::string problem_words(platform::CertificateProblem problem, std::string_view host) {
  using platform::CertificateProblem;
  const std::string name{host};
  switch (problem) {
    case CertificateProblem::unknown_issuer:
      return "证书的颁发者不受系统信任（例如自签名证书或私有证书颁发机构）。";
    case CertificateProblem::bad_identity:
      return "证书不是颁发给 " + name + " 的：证书中的名称与服务器地址不符。";
    case CertificateProblem::not_yet_valid:
      return "证书尚未生效。";
    case CertificateProblem::expired:
      return "证书已过期。";
    case CertificateProblem::revoked:
      return "证书已被颁发者吊销。";
    case CertificateProblem::insecure:
      return "证书使用了不安全的算法或密钥。";
    case CertificateProblem::other:
      break;
  }
  // Reached for `other`, and for a value outside the enumeration.
  return "证书无法验证。";
}

std::string fingerprint_for_user(std::string_view sha256) {
  std::string text;
  for (std::size_t i = 0; i < sha256.size(); ++i) {
    // A colon goes before every even position but the first: "abcd12" becomes "AB:CD:12".
    if (i > 0 && i % 2 == 0)
      text += ':';
    // toupper is undefined for negative values, which a plain char can hold, hence the cast.
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(sha256[i])));
  }
  return text;
}

namespace {

std::string date_for_user(std::optional<std::chrono::system_clock::time_point> when) {
  if (!when)
    return "未知";
  const std::time_t seconds = std::chrono::system_clock::to_time_t(*when);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr)
    return "未知";
  char text[32];
  // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified,
  // so it must not be returned.
  if (std::strftime(text, sizeof text, "%Y-%m-%d", &local) == 0)
    return "未知";
  return text;
}

}  // namespace

std::string validity_for_user(std::optional<std::chrono::system_clock::time_point> from,
                              std::optional<std::chrono::system_clock::time_point> until) {
  return date_for_user(from) + " 至 " + date_for_user(until);
}

std::string name_for_user(std::string_view distinguished_name) {
  if (distinguished_name.empty())
    return "未知";
  // The common name is the part a person recognises; the whole name
  // follows, since anyone can call a certificate anything.
  std::string_view rest = distinguished_name;
  while (!rest.empty()) {
    const auto end = rest.find(',');
    // At the last part `end` is npos and substr takes all that is left. "O=Home, CN=Lab" gives
    // "O=Home", then " CN=Lab", whose leading space is dropped before the test.
    std::string_view part = rest.substr(0, end);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.starts_with("CN=") && part.size() > 3 && part.substr(3) != distinguished_name)
      return std::string{part.substr(3)} + "（" + std::string{distinguished_name} + "）";
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  return std::string{distinguished_name};
}

}  // namespace pelt::site
