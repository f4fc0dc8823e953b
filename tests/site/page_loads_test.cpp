#include "site/page_loads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "shell/labels.hpp"
#include "shell/notice.hpp"
#include "tests/fake/fake_platform.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::site {
namespace {

using namespace std::chrono_literals;
using base::LogicalRect;
using platform::LoadError;
using testing::FakePlatform;

constexpr const char* kSite = "https://nas.home.arpa:8443/";
const std::string kNotice = shell::notice_label(shell::kSiteView);
const std::string kSha(64, 'c');
const std::string kOtherSha(64, 'd');

platform::CertificateFailure refused_certificate(const std::string& sha256 = kSha) {
  platform::CertificateFailure failure;
  failure.address = kSite;
  failure.host = "nas.home.arpa";
  failure.certificate.subject = "CN=nas.home.arpa";
  failure.certificate.issuer = "CN=nas.home.arpa,O=Home";
  failure.certificate.valid_from = std::chrono::system_clock::from_time_t(1'700'000'000);
  failure.certificate.valid_until = std::chrono::system_clock::from_time_t(1'800'000'000);
  failure.certificate.sha256 = sha256;
  failure.certificate.problems = {platform::CertificateProblem::unknown_issuer};
  return failure;
}

class PageLoads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(p.windows.create({.label = "main", .size = {1040, 700}}));
    fake.window("main")->visible = true;
    ASSERT_TRUE(p.views.create({.label = "shell", .window = "main", .bounds = {0, 0, 1040, 40}}));
    platform::WebViewOptions site;
    site.label = shell::kSiteView;
    site.window = shell::kMainWindow;
    site.address = kSite;
    site.bounds = {0, 40, 1040, 660};
    add_load_hooks(site.hooks, p, troubles, site.label, site.window, LoadCare::site);
    ASSERT_TRUE(p.views.create(site));
    hooks = site.hooks;
    fake.clear_log();
  }

  // The page the notice shows now, as its script reads it; null when none is up.
  nlohmann::json notice() {
    const auto* view = fake.view(kNotice);
    if (view == nullptr)
      return nullptr;
    const std::string& script =
        view->scripts_run.empty() ? view->options.scripts.at(0).source : view->scripts_run.back();
    const auto at = script.rfind("pendingNotice=");
    return nlohmann::json::parse(script.substr(at + std::string_view{"pendingNotice="}.size()));
  }

  std::size_t navigations() {
    const auto log = fake.log();
    return std::ranges::count(log, "view.navigate site");
  }

  void fail(LoadError error, bool main_frame = true, const std::string& address = kSite) {
    hooks.loads.failed({address, error, main_frame, "engine's words"});
  }

  testing::TempFolder folder;
  FakePlatform fake;
  platform::Platform p = fake.platform();
  shell::FullScreen full_screen;
  SnapshotSlot snapshot;
  shell::SaveFailures failures;
  LoadTroubles troubles{folder.path(), nullptr, failures, full_screen, snapshot};
  platform::WebViewHooks hooks;
};

TEST_F(PageLoads, AServerThatCannotBeReachedGetsTheProgramsPageOverTheSiteArea) {
  hooks.loads.started(kSite);
  fail(LoadError::refused);

  const auto* view = fake.view(kNotice);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->options.program_page);
  EXPECT_EQ(view->options.window, "main");
  EXPECT_EQ(view->bounds, (LogicalRect{0, 40, 1040, 660}));
  const auto page = notice();
  EXPECT_EQ(page["kind"], "unreachable");
  EXPECT_EQ(page["heading"], "无法打开 nas.home.arpa:8443");
  EXPECT_NE(page["paragraphs"][0].get<std::string>().find("拒绝了连接"), std::string::npos);
  EXPECT_EQ(page["buttons"],
            nlohmann::json::parse(R"([{"action":"retry","label":"重试","primary":true}])"));
  EXPECT_EQ(page["reload"], "retry");
  EXPECT_EQ(page["countdown"], 2000);
  EXPECT_EQ(fake.log().back(), "view.focus " + kNotice);
  // The bar keeps the window's own buttons: the notice is not over it.
  EXPECT_EQ(fake.view("shell")->bounds, (LogicalRect{0, 0, 1040, 40}));
}

TEST_F(PageLoads, NothingButAFailureOfThePageItselfReplacesThePage) {
  hooks.loads.started(kSite);
  // A load that was stopped or replaced: a download, the program's own
  // navigation policy, a new load.
  fail(LoadError::cancelled);
  // A frame's server is the frame's business.
  fail(LoadError::refused, false);
  fail(LoadError::host_not_found, false);
  // Nothing but a website's address fails for a server.
  fail(LoadError::other, true, "pelt://app.pelt.localhost/index.html");
  fake.network_available = false;
  fail(LoadError::cancelled);
  EXPECT_EQ(fake.view(kNotice), nullptr);
  EXPECT_EQ(fake.delayed(), 1u);  // only the wait for an answer
}

TEST_F(PageLoads, TriesAgainByItselfLessAndLessOftenWhileTheWindowIsShown) {
  fail(LoadError::refused);
  const std::chrono::milliseconds expected[] = {2s, 4s, 8s, 16s, 32s, 60s, 60s};
  for (const auto delay : expected) {
    EXPECT_EQ(notice()["countdown"], delay.count());
    fake.clear_log();
    fake.advance(delay - 1ms);
    EXPECT_EQ(navigations(), 0u) << delay.count();
    fake.advance(1ms);
    ASSERT_EQ(navigations(), 1u) << delay.count();
    EXPECT_EQ(fake.view("site")->address, kSite);
    EXPECT_TRUE(notice()["waiting"]);
    hooks.loads.started(kSite);
    fail(LoadError::refused);
  }
  // The page comes back: the notice goes, and the keyboard with it.
  hooks.loads.started(kSite);
  fake.clear_log();
  hooks.loads.connection(kSite, std::nullopt);
  EXPECT_EQ(fake.view(kNotice), nullptr);
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"view.close " + kNotice, "view.focus site",
                                                  "view.eval shell"}));
  fake.clear_log();
  fake.advance(120s);
  EXPECT_EQ(navigations(), 0u);
}

TEST_F(PageLoads, WhileTheWindowIsAwayATryWaitsForItsReturn) {
  fake.window("main")->visible = false;
  fail(LoadError::host_not_found);
  EXPECT_EQ(notice()["note"], "窗口再次显示时会自动重试。");
  EXPECT_TRUE(notice()["countdown"].is_null());
  fake.advance(10min);
  EXPECT_EQ(navigations(), 0u);
  fake.window("main")->visible = true;
  troubles.window_back();
  EXPECT_EQ(navigations(), 1u);
  // Back without a try due, nothing more happens.
  fake.clear_log();
  troubles.window_back();
  EXPECT_EQ(navigations(), 0u);
}

TEST_F(PageLoads, TheNetworkComingBackTriesAtOnceEvenWhileHidden) {
  fake.network_available = false;
  fake.window("main")->visible = false;
  fail(LoadError::host_not_found);
  EXPECT_NE(notice()["paragraphs"][0].get<std::string>().find("没有连接网络"), std::string::npos);
  fake.network_available = true;
  troubles.network_changed(true);
  EXPECT_EQ(navigations(), 1u);
  EXPECT_TRUE(notice()["waiting"]);
  // A network going away while nothing is wrong changes nothing.
  hooks.loads.connection(kSite, std::nullopt);
  fake.clear_log();
  troubles.network_changed(false);
  troubles.network_changed(true);
  EXPECT_EQ(navigations(), 0u);
  EXPECT_EQ(fake.view(kNotice), nullptr);
}

TEST_F(PageLoads, TheRetryButtonAndF5TryAtOnce) {
  fail(LoadError::unreachable);
  fake.clear_log();
  EXPECT_TRUE(troubles.notices().press(kNotice, "retry"));
  EXPECT_EQ(navigations(), 1u);
  // Only the notice's own page presses its buttons.
  EXPECT_FALSE(troubles.notices().press("shell", "retry"));
  EXPECT_FALSE(troubles.notices().press("notice-elsewhere", "retry"));
}

TEST_F(PageLoads, AServerThatAcceptsAndNeverAnswersEndsInTheNoticeNotASpinner) {
  hooks.loads.started(kSite);
  fake.advance(kAnswerWithin - 1ms);
  EXPECT_EQ(fake.view(kNotice), nullptr);
  fake.clear_log();
  fake.advance(1ms);
  EXPECT_EQ(fake.log().front(), "view.stop site");
  // The stop the program made is reported as a cancelled load: no news.
  fail(LoadError::cancelled);
  EXPECT_EQ(notice()["kind"], "unreachable");
  EXPECT_NE(notice()["paragraphs"][0].get<std::string>().find("没有回应"), std::string::npos);
}

TEST_F(PageLoads, AnAnswerInTimeStopsTheWait) {
  hooks.loads.started(kSite);
  hooks.loads.connection(kSite, std::nullopt);
  // A later load has a wait of its own; the first one's ends with nothing.
  fake.advance(kAnswerWithin / 2);
  hooks.loads.started(kSite);
  fake.advance(kAnswerWithin / 2);
  EXPECT_EQ(fake.view(kNotice), nullptr);
  fake.advance(kAnswerWithin / 2);
  EXPECT_NE(fake.view(kNotice), nullptr);
}

TEST_F(PageLoads, ARefusedCertificateShowsWhatIsWrongAndTrustsItOnlyWhenAsked) {
  hooks.loads.certificate_refused(refused_certificate());
  const auto page = notice();
  EXPECT_EQ(page["kind"], "certificate");
  EXPECT_EQ(page["heading"], "nas.home.arpa:8443 的证书不受信任");
  std::map<std::string, std::string> facts;
  for (const auto& fact : page["facts"]) facts[fact["name"]] = fact["value"];
  EXPECT_NE(facts["问题"].find("颁发者不受系统信任"), std::string::npos);
  EXPECT_EQ(facts["颁发者"], "nas.home.arpa（CN=nas.home.arpa,O=Home）");
  EXPECT_EQ(facts["SHA-256 指纹"].substr(0, 6), "CC:CC:");
  EXPECT_NE(facts["有效期"].find(" 至 "), std::string::npos);
  // Trusting it is a deliberate choice, never the stressed one that has
  // the keyboard.
  ASSERT_EQ(page["buttons"].size(), 2u);
  EXPECT_EQ(page["buttons"][0]["label"], "仍然访问此服务器");
  EXPECT_FALSE(page["buttons"][0]["primary"]);
  EXPECT_EQ(page["buttons"][1]["action"], "retry");
  EXPECT_TRUE(page["buttons"][1]["primary"]);
  EXPECT_TRUE(fake.allowed_certificates().empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / kTrustFileName));

  fake.clear_log();
  ASSERT_TRUE(troubles.notices().press(kNotice, "trust"));
  EXPECT_EQ(fake.allowed_certificates(),
            (std::vector<std::pair<std::string, std::string>>{{"nas.home.arpa", kSha}}));
  EXPECT_EQ(navigations(), 1u);
  EXPECT_EQ(load_trusted_certificates(folder.path()).table,
            (TrustedCertificates{{"nas.home.arpa", kSha}}));
  // The page comes, on the certificate the user trusted: the bar says so.
  fake.clear_log();
  platform::Certificate shown = refused_certificate().certificate;
  hooks.loads.connection(kSite, shown);
  EXPECT_EQ(fake.view(kNotice), nullptr);
  const auto& scripts = fake.view("shell")->scripts_run;
  ASSERT_FALSE(scripts.empty());
  EXPECT_NE(scripts.back().find("showConnection({\"text\":\"已手动信任的证书\"})"),
            std::string::npos)
      << scripts.back();
  // A page on a certificate the system trusts says nothing more.
  shown.problems.clear();
  hooks.loads.connection(kSite, shown);
  EXPECT_NE(fake.view("shell")->scripts_run.back().find("showConnection(null)"), std::string::npos);
}

TEST_F(PageLoads, ARememberedCertificateGoesStraightInButOnlyOnce) {
  ASSERT_TRUE(troubles.trust().write(*troubles.trust().trust("nas.home.arpa", kSha)));
  hooks.loads.certificate_refused(refused_certificate());
  EXPECT_EQ(fake.view(kNotice), nullptr);
  EXPECT_EQ(fake.allowed_certificates(),
            (std::vector<std::pair<std::string, std::string>>{{"nas.home.arpa", kSha}}));
  EXPECT_EQ(navigations(), 1u);
  // Refused again all the same: the user is asked rather than a loop.
  hooks.loads.certificate_refused(refused_certificate());
  EXPECT_EQ(notice()["kind"], "certificate");
  EXPECT_EQ(navigations(), 1u);
}

TEST_F(PageLoads, ACertificateThatChangedAsksAgainAndSaysSo) {
  ASSERT_TRUE(troubles.trust().write(*troubles.trust().trust("nas.home.arpa", kSha)));
  hooks.loads.certificate_refused(refused_certificate(kOtherSha));
  EXPECT_EQ(notice()["heading"], "nas.home.arpa:8443 的证书已更改");
  EXPECT_TRUE(fake.allowed_certificates().empty());
  // Trusting the new one replaces the old.
  ASSERT_TRUE(troubles.notices().press(kNotice, "trust"));
  EXPECT_EQ(load_trusted_certificates(folder.path()).table,
            (TrustedCertificates{{"nas.home.arpa", kOtherSha}}));
}

TEST_F(PageLoads, ATrustThatCannotBeKeptIsSaidOnScreenOnceAndStillHolds) {
  testing::TempFolder other;
  const auto blocked = other.path() / "not-a-folder";
  std::ofstream{blocked} << "a file where the data folder should be";
  LoadTroubles unkept{blocked, nullptr, failures, full_screen, snapshot};
  platform::WebViewHooks popup;
  ASSERT_TRUE(p.windows.create({.label = "popup-1"}));
  ASSERT_TRUE(p.views.create({.label = "popup-1", .window = "popup-1"}));
  add_load_hooks(popup, p, unkept, "popup-1", "popup-1", LoadCare::certificates);
  for (int i = 0; i < 2; ++i) {
    popup.loads.certificate_refused(refused_certificate(i == 0 ? kSha : kOtherSha));
    ASSERT_TRUE(unkept.notices().press("notice-popup-1", "trust"));
  }
  const auto boxes = fake.message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].second.find("无法保存证书信任记录"), std::string::npos) << boxes[0].second;
  // The engine lets the certificate in all the same, for this run.
  EXPECT_EQ(fake.allowed_certificates().size(), 2u);
  EXPECT_EQ(unkept.trust().verdict("nas.home.arpa", kOtherSha), CertificateVerdict::trusted);
}

TEST_F(PageLoads, ForgettingTheCertificatesAsksAgainNextTime) {
  ASSERT_TRUE(troubles.trust().write(*troubles.trust().trust("nas.home.arpa", kSha)));
  troubles.keep(p, troubles.trust().forget());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / kTrustFileName));
  hooks.loads.certificate_refused(refused_certificate());
  EXPECT_EQ(notice()["kind"], "certificate");
  EXPECT_TRUE(fake.allowed_certificates().empty());
}

TEST_F(PageLoads, ABadTrustFileIsSaidOnTheCertificatePage) {
  testing::TempFolder other;
  std::ofstream{other.path() / kTrustFileName} << "{\"nas.home.arpa\": 1}";
  LoadTroubles broken{other.path(), nullptr, failures, full_screen, snapshot};
  platform::WebViewHooks popup;
  ASSERT_TRUE(p.windows.create({.label = "popup-1"}));
  ASSERT_TRUE(p.views.create({.label = "popup-1", .window = "popup-1"}));
  add_load_hooks(popup, p, broken, "popup-1", "popup-1", LoadCare::certificates);
  popup.loads.certificate_refused(refused_certificate());
  const auto* view = fake.view("notice-popup-1");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->options.window, "popup-1");
  EXPECT_NE(view->options.scripts[0].source.find("证书信任文件无法读取"), std::string::npos);
  // A popup's server that cannot be reached is the engine's to show.
  EXPECT_FALSE(popup.loads.failed);
}

TEST_F(PageLoads, ConnectionStatesForTheBars) {
  ASSERT_TRUE(troubles.trust().write(*troubles.trust().trust("nas.home.arpa", kSha)));
  platform::Certificate good;
  good.sha256 = kOtherSha;
  platform::Certificate trusted = refused_certificate().certificate;
  platform::Certificate refused = refused_certificate(kOtherSha).certificate;
  auto& trust = troubles.trust();
  EXPECT_EQ(connection_state("http://nas.home.arpa/", std::nullopt, trust), ConnectionState::plain);
  EXPECT_EQ(connection_state(kSite, good, trust), ConnectionState::verified);
  EXPECT_EQ(connection_state(kSite, trusted, trust), ConnectionState::trusted_manually);
  EXPECT_EQ(connection_state(kSite, refused, trust), ConnectionState::refused);
  EXPECT_EQ(connection_state("https://other.home.arpa/", trusted, trust), ConnectionState::refused);
  EXPECT_EQ(connection_state(kSite, std::nullopt, trust), ConnectionState::refused);
}

}  // namespace
}  // namespace pelt::site
