/*
 * Checks the path from a failed page load to what the user is told about it. The tests call the
 * functions directly with plain values, so no fake platform is involved. First comes the decision
 * whether a failure counts as the site being unreachable, then the wait before another try, then
 * the host name and the sentences built from the reason. The last test covers the texts for
 * certificates: fingerprint, names, dates and problem.
 */
#include "site/reachability.hpp"

#include <gtest/gtest.h>

#include "site/certificate_words.hpp"

namespace pelt::site {
namespace {

using namespace std::chrono_literals;
using platform::LoadError;

// The rows also fix which test wins when several apply. Being offline overrides the error for a
// failed page, so `refused` without a network gives `offline`, but a cancelled load or a failed
// frame stays `nullopt` even without a network.
TEST(Reachability, OnlyAFailureOfTheServerForThePageItselfCounts) {
  struct Case {
    const char* what;
    platform::LoadFailure failure;
    bool network;
    // `nullopt` means the failure does not count against the site at all; `Unreachable::other`
    // does count, as a failure without a closer reason.
    std::optional<Unreachable> expected;
  };
  const std::string site = "https://nas.home.arpa:8443/";
  const Case cases[] = {
      {"refused", {site, LoadError::refused, true}, true, Unreachable::refused},
      {"a name that does not resolve",
       {site, LoadError::host_not_found, true},
       true,
       Unreachable::host_not_found},
      {"a timeout", {site, LoadError::timed_out, true}, true, Unreachable::timed_out},
      {"no route", {site, LoadError::unreachable, true}, true, Unreachable::unreachable},
      {"a broken connection", {site, LoadError::other, true}, true, Unreachable::other},
      // Whatever failed, a machine without a network is offline.
      {"refused while offline", {site, LoadError::refused, true}, false, Unreachable::offline},
      {"a name while offline",
       {site, LoadError::host_not_found, true},
       false,
       Unreachable::offline},
      // A load stopped or replaced, a download, the program's policy.
      {"cancelled", {site, LoadError::cancelled, true}, true, std::nullopt},
      {"cancelled while offline", {site, LoadError::cancelled, true}, false, std::nullopt},
      // A frame or a part of the page never replaces the page.
      {"a frame", {site, LoadError::refused, false}, true, std::nullopt},
      {"a frame while offline", {site, LoadError::host_not_found, false}, false, std::nullopt},
      // Nothing but a website's address is the server's.
      {"the program's page",
       {"pelt://app.pelt.localhost/index.html", LoadError::other, true},
       true,
       std::nullopt},
      {"a file", {"file:///etc/passwd", LoadError::other, true}, true, std::nullopt},
      {"about:blank", {"about:blank", LoadError::other, true}, true, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unreachable_reason(c.failure, c.network), c.expected) << c.what;
}

TEST(Reachability, TriesAgainSoonThenLessOftenUpToAMinute) {
  // The wait doubles from 2 s: 2 attempts give 4 s, 5 give 32 s, and 6 would give 64 s, so the
  // limit of 60 s applies. No attempts and one attempt give the same wait. The row of 1000 checks
  // that a very large count still lands on the limit instead of overflowing the doubling.
  const std::pair<std::size_t, std::chrono::milliseconds> steps[] = {
      {0, 2s}, {1, 2s}, {2, 4s}, {3, 8s}, {4, 16s}, {5, 32s}, {6, 60s}, {7, 60s}, {1000, 60s},
  };
  for (const auto& [attempts, delay] : steps) EXPECT_EQ(retry_delay(attempts), delay) << attempts;
  // Each try waits at least as long as the one before.
  for (std::size_t attempts = 1; attempts < 64; ++attempts)
    EXPECT_LE(retry_delay(attempts), retry_delay(attempts + 1)) << attempts;
}

TEST(Reachability, NamesTheHostAsTheUserKnowsIt) {
  // The port stays because it is part of what the user typed to reach this server; the path and
  // the query are dropped.
  EXPECT_EQ(host_for_user("https://nas.home.arpa:8443/admin?x=1"), "nas.home.arpa:8443");
  // 443 is the default port of https, so it tells the user nothing and is left out.
  EXPECT_EQ(host_for_user("https://example.com:443/"), "example.com");
  EXPECT_EQ(host_for_user("http://127.0.0.1:8080/"), "127.0.0.1:8080");
  // An IPv6 address keeps its brackets, without which the colon before the port would look like
  // part of the address.
  EXPECT_EQ(host_for_user("https://[::1]:9/"), "[::1]:9");
  // An address without a host comes back whole rather than as an empty name.
  EXPECT_EQ(host_for_user("about:blank"), "about:blank");
}

TEST(Reachability, EveryReasonNamesTheHostInPlainWords) {
  for (const auto reason :
       {Unreachable::refused, Unreachable::host_not_found, Unreachable::timed_out,
        Unreachable::unreachable, Unreachable::offline, Unreachable::other}) {
    const UnreachableWords words = unreachable_words(reason, "nas.home.arpa:8443");
    EXPECT_EQ(words.heading, "无法打开 nas.home.arpa:8443");
    EXPECT_NE(words.reason.find("nas.home.arpa:8443"), std::string::npos) << words.reason;
    EXPECT_FALSE(words.advice.empty());
  }
  EXPECT_NE(unreachable_words(Unreachable::refused, "h").reason.find("拒绝了连接"),
            std::string::npos);
  // The sentence holds the number 30 as text, so changing the wording or the number means changing
  // this check too.
  EXPECT_NE(unreachable_words(Unreachable::timed_out, "h").reason.find("30 秒内没有发回"),
            std::string::npos);
  EXPECT_NE(unreachable_words(Unreachable::offline, "h").reason.find("没有连接网络"),
            std::string::npos);
}

TEST(CertificateWords, ShowFingerprintNamesAndDatesAsPeopleReadThem) {
  EXPECT_EQ(fingerprint_for_user("f6e933d6"), "F6:E9:33:D6");
  // 64 digits make 32 pairs with 31 colons between them: 64 + 31 = 95.
  EXPECT_EQ(fingerprint_for_user(std::string(64, 'a')).size(), 95u);
  EXPECT_EQ(name_for_user("CN=Home Lab CA,O=Home"), "Home Lab CA（CN=Home Lab CA,O=Home）");
  // The CN is found wherever it stands in the name, here after a comma and a space; a name without
  // one is given as it is.
  EXPECT_EQ(name_for_user("O=Home, CN=nas"), "nas（O=Home, CN=nas）");
  EXPECT_EQ(name_for_user("O=Home"), "O=Home");
  EXPECT_EQ(name_for_user(""), "未知");
  EXPECT_EQ(validity_for_user(std::nullopt, std::nullopt), "未知 至 未知");
  const auto noon = std::chrono::system_clock::from_time_t(1'800'000'000);  // 2027-01-15 08:00 UTC
  // Only the year and the month are compared, because 08:00 UTC on the 15th is still the 14th in
  // zones more than eight hours behind.
  EXPECT_EQ(validity_for_user(noon, std::nullopt).substr(0, 8), "2027-01-");
  EXPECT_NE(problem_words(platform::CertificateProblem::bad_identity, "nas").find("nas"),
            std::string::npos);
}

}  // namespace
}  // namespace pelt::site
