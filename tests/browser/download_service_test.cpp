/*
 * Plays the web engine against the download hooks: a start swaps the proposed path for one in a
 * staging folder, the bytes are written there, and a reported end leads to a hand-off to the
 * recorded browser, a clean-up or a notice. The fixture tests then look at what has to remain or
 * vanish: folders in the temp home, pending entries, running hand-offs and message boxes.
 * Hand-offs run beside the test's thread, so their results are awaited or polled before they are
 * checked. The last test goes round the hooks and calls stage_download directly, with dialogs that
 * call back into it.
 */
#include "browser/download_service.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <thread>

#include "tests/browser/hand_off_fixture.hpp"
#include "tests/browser/http_client.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::browser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelt::testing::ScopedVariable;
using pelt::testing::TempFolder;
using pelt::testing::TempHome;
using testing::Connection;
using testing::get_request;
using testing::HandOffDesktop;
using testing::port_of;
using testing::target_of;

// The default address of both start() and finish(), so that an end matches the start it belongs to
// unless a test names another one.
constexpr const char* kAddress = "https://site.example/files/report?id=7";

// Looks one level deep only, and throws when the folder itself does not exist.
std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

// The check runs before the clock is read, so it is tried at least once and a condition that
// already holds returns without sleeping.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 5s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class DownloadHooks : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so hooks_ and service_ are both complete when
  // they are tied together.
  DownloadHooks() : service_(*desktop_.platform) { add_download_hooks(hooks_, service_); }

  // The engine asks to start a download it would save as `proposed`.
  platform::DownloadDecision start(std::string& destination,
                                   const std::string& address = kAddress) {
    // `destination` goes both ways: the engine's proposal on entry, the staged path on return if
    // the answer is proceed.
    return hooks_.downloads.started(address, destination);
  }
  // The engine writes the file and reports the end.
  void finish(const std::string& destination, bool success, const std::string& bytes,
              const std::string& address = kAddress) {
    // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
    // its end is reported below.
    std::ofstream(destination, std::ios::binary) << bytes;
    hooks_.downloads.finished(address, destination, success);
  }

  // The order matters: service_ is built last, from the desktop's platform, and destroyed first,
  // while the desktop and the temp home still exist.
  TempHome home_;
  HandOffDesktop desktop_;
  platform::WebViewHooks hooks_;
  DownloadService service_;
};

TEST_F(DownloadHooks, ACompletedDownloadGoesToTheBrowserUnderTheSitesName) {
  std::string destination = "/home/user/Downloads/季度报告.pdf";
  ASSERT_EQ(start(destination), platform::DownloadDecision::proceed);
  // One `Pelt-` folder holds a `.tmp` folder per download, and the file in it has the fixed name
  // `payload`; the site's name does not become part of the path.
  EXPECT_TRUE(std::regex_match(
      destination, std::regex(home_.temp().string() + R"(/Pelt-\w{6}/\.tmp\w{6}/payload)")))
      << destination;
  const fs::path staging = fs::path{destination}.parent_path().parent_path();

  finish(destination, true, "the file's bytes");
  const std::string address = desktop_.browser.wait_for(0);
  ASSERT_FALSE(address.empty());
  // Checked before the GET, because a completed hand-off deletes the folder. The mask 07777 drops
  // the file type bits and keeps the permissions; a plain create under umask 022 would have left
  // 0644 here.
  struct stat payload {};
  ASSERT_EQ(::stat(destination.c_str(), &payload), 0);
  EXPECT_EQ(payload.st_mode & 07777, 0600u) << "the engine wrote it with the umask";
  Connection connection{port_of(address)};
  connection.send(get_request(target_of(address)));
  const auto reply = connection.receive();
  EXPECT_EQ(reply.body, "the file's bytes");
  // The name comes from the path the engine first proposed, not from `payload` or from the
  // address.
  EXPECT_EQ(reply.header("Content-Disposition"),
            "attachment; filename*=UTF-8''%E5%AD%A3%E5%BA%A6%E6%8A%A5%E5%91%8A%2Epdf");

  // The client can hold the whole reply before the server has cleaned up, so the folder is only
  // looked at once no hand-off runs.
  ASSERT_TRUE(eventually([&] { return service_.hand_offs.running() == 0; }));
  EXPECT_FALSE(fs::exists(fs::path{destination}.parent_path()));
  EXPECT_TRUE(fs::exists(staging)) << "kept for the rest of the run";
  EXPECT_TRUE(desktop_.boxes.boxes().empty());
  EXPECT_TRUE(service_.registry.downloads.pending.empty());
}

TEST_F(DownloadHooks, AFailedDownloadsFolderGoesAtOnceWithoutAWord) {
  std::string destination = "/home/user/Downloads/report.pdf";
  ASSERT_EQ(start(destination), platform::DownloadDecision::proceed);
  finish(destination, false, "half of it");
  // A failed download starts no hand-off, so these checks need no waiting.
  EXPECT_FALSE(fs::exists(fs::path{destination}.parent_path()));
  EXPECT_TRUE(service_.registry.downloads.pending.empty());
  EXPECT_EQ(service_.hand_offs.running(), 0u);
  EXPECT_TRUE(desktop_.browser.opened().empty());
  EXPECT_TRUE(desktop_.boxes.boxes().empty());
}

TEST_F(DownloadHooks, AnEndThatMatchesNothingStillLowersTheCountAndTellsTheUser) {
  std::string destination = "/home/user/Downloads/report.pdf";
  ASSERT_EQ(start(destination), platform::DownloadDecision::proceed);
  // No final path: the staged download stays unclaimed, and as it was the
  // address's only download it goes with the entry.
  hooks_.downloads.finished(kAddress, std::nullopt, true);
  EXPECT_FALSE(fs::exists(fs::path{destination}.parent_path()));
  EXPECT_TRUE(service_.registry.downloads.pending.empty());
  // An address that never started.
  hooks_.downloads.finished("https://site.example/never", "/x/.tmpABCDEF/payload", true);

  // One notice for each of the two ends above; the wait allows for boxes that arrive after the
  // hooks have returned.
  ASSERT_TRUE(eventually([&] { return desktop_.boxes.boxes().size() == 2; }));
  for (const auto& box : desktop_.boxes.boxes()) {
    EXPECT_EQ(box.title, "Pelt · 浏览器");
    EXPECT_EQ(box.text, "找不到待传给浏览器的文件");
  }
  EXPECT_TRUE(desktop_.browser.opened().empty());
}

TEST_F(DownloadHooks, QuittingWhileAFileWaitsRemovesTheStagingFolder) {
  std::string waiting = "/d/waiting.bin";
  std::string running = "/d/running.bin";
  ASSERT_EQ(start(waiting), platform::DownloadDecision::proceed);
  // This one gets no end report, so closing has to clear a download still being written as well as
  // a finished one being served.
  ASSERT_EQ(start(running, "https://site.example/other"), platform::DownloadDecision::proceed);
  const fs::path staging = fs::path{waiting}.parent_path().parent_path();
  finish(waiting, true, "bytes");
  // Once the browser has been asked, the hand-off is waiting for a request, which is the state the
  // close has to interrupt.
  const std::string address = desktop_.browser.wait_for(0);
  ASSERT_FALSE(address.empty());

  const auto started = std::chrono::steady_clock::now();
  close_downloads(service_);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s)
      << "the hand-off does not wait out its deadline";
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(entries(home_.temp()).empty());
  EXPECT_EQ(service_.hand_offs.running(), 0u);
  EXPECT_TRUE(service_.registry.downloads.pending.empty());
  EXPECT_FALSE(testing::listening(port_of(address)));
  EXPECT_TRUE(desktop_.boxes.boxes().empty()) << "no notice while the program ends";
}

// Message boxes that, like the real modal box, let the engine call the
// hooks again while they are open.
class ReentrantBoxes final : public platform::Dialogs {
 public:
  void message_box(std::string_view, std::string_view text) override {
    texts.emplace_back(text);
    if (!service)
      return;
    // Probes whether the caller released the registry before opening the box. A lock taken here is
    // given back at once, as the nested call below needs it.
    lock_was_free = service->registry.mutex.try_lock();
    if (lock_was_free)
      service->registry.mutex.unlock();
    // A second download arriving from the nested loop must not wait for a
    // lock its own thread holds.
    DownloadService* inner = std::exchange(service, nullptr);
    // `service` is null from here on, so when the nested download fails and comes back into this
    // method it only records its text; otherwise the calls would nest without end.
    std::string destination = "/d/second.bin";
    nested = stage_download(*inner, "https://site.example/second", destination);
  }
  void post_message_box(std::string_view, std::string_view text) override {
    texts.emplace_back(text);
  }
  DownloadService* service = nullptr;
  std::vector<std::string> texts;
  bool lock_was_free = false;
  std::optional<platform::DownloadDecision> nested;
};

TEST(DownloadStaging, AFolderThatCannotBeMadeCancelsWithANoticeShownOutsideTheLock) {
  TempFolder temp;
  const fs::path missing = temp.path() / "missing";
  // A TMPDIR that does not exist makes creating the staging folder fail with error 2, the one
  // quoted in the notice.
  ScopedVariable tmpdir{"TMPDIR", missing.string()};
  pelt::testing::FakePlatform fake;
  ReentrantBoxes boxes;
  auto base = fake.platform();
  platform::Platform platform{base.loop,    base.windows, base.views,  boxes,
                              base.desktop, base.tray,    base.network};
  DownloadService service{platform};
  // Set only after the service is built; until then a box would just record its text.
  boxes.service = &service;

  std::string destination = "/home/user/Downloads/report.pdf";
  EXPECT_EQ(stage_download(service, kAddress, destination), platform::DownloadDecision::cancel);
  // A cancelled start leaves the engine's proposal as it was.
  EXPECT_EQ(destination, "/home/user/Downloads/report.pdf");
  // The outer text is recorded before the nested call, so index 0 belongs to the first download
  // and index 1 to the second.
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_TRUE(std::regex_match(
      boxes.texts[0],
      std::regex("无法准备下载文件：No such file or directory \\(os error 2\\) at path \"" +
                 missing.string() + "/Pelt-\\w{6}\"")))
      << boxes.texts[0];
  EXPECT_TRUE(boxes.lock_was_free);
  EXPECT_EQ(boxes.nested, platform::DownloadDecision::cancel);
  // A failed attempt is not remembered as the staging folder.
  EXPECT_FALSE(service.registry.downloads.staging.has_value());
  EXPECT_TRUE(service.registry.downloads.pending.empty());
  EXPECT_EQ(entries(temp.path()).size(), 0u) << "nothing left behind";
}

}  // namespace
}  // namespace pelt::browser
