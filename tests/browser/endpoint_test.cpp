#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "browser/hand_off.hpp"
#include "tests/browser/hand_off_fixture.hpp"
#include "tests/browser/http_client.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::browser {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelt::testing::TempFolder;
using testing::Connection;
using testing::get_request;
using testing::HandOffDesktop;
using testing::listening;
using testing::port_of;
using testing::target_of;

// The notice for a hand-off whose deadline passed without a complete transfer.
constexpr const char* kLate = "默认浏览器未完成文件接收，请重新下载。";

// Bytes that depend on their position, so that a lost or misplaced stretch shows in a comparison.
// Byte 0 is 0, byte 1 is 31 and byte 4096 is 222; the i / 4096 term shifts the pattern by one at
// each 4 KiB block, so it does not simply repeat every 251 bytes.
std::string file_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 4096) % 251);
  return bytes;
}

// One hand-off on a thread of its own, serving a staged file.
class HandOff {
 public:
  HandOff(std::string name, std::string bytes, HandOffLimits limits = {})
      : bytes_(std::move(bytes)) {
    folder_ = temp_.path() / ".tmpTest01";
    fs::create_directory(folder_);
    // The unnamed stream closes at the semicolon, so the file is complete before the thread
    // starts.
    std::ofstream(folder_ / "payload", std::ios::binary) << bytes_;
    // Written while no other thread runs, since this assignment takes no lock. Each box then
    // records whether the folder was still there when it opened.
    desktop_.boxes.watched = folder_;
    std::optional<StagedDownload> staged{StagedDownload{std::move(name), OwnedFolder{folder_}}};
    // The jthread passes its own stop token as the argument, which is how stop() reaches
    // serve_download. The lambda is mutable because the staged download is moved out of its
    // capture.
    thread_ =
        std::jthread{[this, staged = std::move(staged), limits](std::stop_token stop) mutable {
          // done_ turns true only after this call has returned, so a test that has seen it can
          // look at the boxes and the folder without racing the hand-off.
          serve_download(*desktop_.platform, std::move(staged), limits, stop);
          done_ = true;
        }};
  }

  // The address the default browser was asked to open.
  std::string address() {
    // Blocks until the first address has been opened, or returns empty after the browser's
    // timeout. port() and target() come through here too, so calling either also waits until the
    // hand-off has got that far.
    std::string opened = desktop_.browser.wait_for(0);
    EXPECT_FALSE(opened.empty()) << "the browser was never asked";
    return opened;
  }
  std::uint16_t port() { return port_of(address()); }
  std::string target() { return target_of(address()); }

  bool ended_within(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    // Reads the flag once more, so an end that came during the last sleep still counts.
    return done_;
  }
  bool ended() const { return done_; }
  void stop() { thread_.request_stop(); }

  const std::string& bytes() const { return bytes_; }
  const fs::path& folder() const { return folder_; }
  std::vector<testing::Box> boxes() { return desktop_.boxes.boxes(); }
  HandOffDesktop& desktop() { return desktop_; }

 private:
  TempFolder temp_;
  fs::path folder_;
  std::string bytes_;
  HandOffDesktop desktop_;
  std::atomic<bool> done_{false};
  std::jthread thread_;  // last: joined before the rest goes
};

void expect_file_headers(const testing::Reply& reply, std::size_t size, std::string_view what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(reply.status, 200);
  // Guards the slice of four below. A failed ASSERT leaves only this helper; the calling test goes
  // on.
  ASSERT_GE(reply.headers.size(), 5u);
  // The first four headers must come in exactly this order; Content-Length may stand anywhere
  // after them.
  const std::vector<std::pair<std::string, std::string>> first_four(reply.headers.begin(),
                                                                    reply.headers.begin() + 4);
  EXPECT_EQ(first_four,
            (std::vector<std::pair<std::string, std::string>>{
                {"Content-Disposition",
                 "attachment; filename*=UTF-8''%E5%AD%A3%E5%BA%A6%E6%8A%A5%E5%91%8A%2Epdf"},
                {"Content-Type", "application/octet-stream"},
                {"Cache-Control", "no-store"},
                {"X-Content-Type-Options", "nosniff"}}));
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(size));
}

TEST(HandOffEndpoint, ServesTheFileOnceAtARandomLoopbackAddress) {
  HandOff hand_off{"季度报告.pdf", file_bytes(300 * 1024)};
  const std::string address = hand_off.address();
  // The path is a version 4 UUID: its third group starts with 4 and its fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      address,
      std::regex(
          R"(http://127\.0\.0\.1:[0-9]+/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})")))
      << address;

  Connection connection{port_of(address)};
  connection.send(get_request(target_of(address)));
  const auto reply = connection.receive();
  expect_file_headers(reply, hand_off.bytes().size(), "GET");
  EXPECT_EQ(reply.status_line, "HTTP/1.1 200 OK");
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KiB of binary data.
  EXPECT_TRUE(reply.body == hand_off.bytes());

  ASSERT_TRUE(hand_off.ended_within(5s));
  EXPECT_TRUE(hand_off.boxes().empty()) << "success shows nothing";
  EXPECT_FALSE(fs::exists(hand_off.folder()));
  EXPECT_FALSE(listening(port_of(address))) << "a second GET finds no listener";
}

TEST(HandOffEndpoint, HeadIsAnsweredLikeGetWithoutTheBodyAndDoesNotEndTheHandOff) {
  HandOff hand_off{"季度报告.pdf", file_bytes(4096)};
  Connection connection{hand_off.port()};
  connection.send(get_request(hand_off.target(), "HEAD"));
  // The flag stops the client from waiting for the 4096 bytes that Content-Length announces but a
  // HEAD reply does not carry.
  const auto head = connection.receive(/*head=*/true);
  expect_file_headers(head, 4096, "HEAD");
  // Gives a hand-off that wrongly took the HEAD for the download time to end before the flag is
  // read.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(hand_off.ended());

  // The same connection stays open for the GET that follows.
  connection.send(get_request(hand_off.target()));
  const auto get = connection.receive();
  expect_file_headers(get, 4096, "GET after HEAD");
  EXPECT_EQ(get.headers, head.headers);
  EXPECT_TRUE(get.body == hand_off.bytes());
  ASSERT_TRUE(hand_off.ended_within(5s));
  EXPECT_TRUE(hand_off.boxes().empty());
}

TEST(HandOffEndpoint, EveryOtherRequestGetsAnEmpty404AndTheHandOffGoesOn) {
  HandOff hand_off{"季度报告.pdf", file_bytes(1000)};
  const std::string target = hand_off.target();
  const std::string absolute = "http://127.0.0.1:" + std::to_string(hand_off.port()) + target;
  // Only GET or HEAD with the exact target may match. The 36 zeros are as long as the real id, so
  // length alone is not enough; the absolute form names the right endpoint and is still refused,
  // and `get` fails because methods are case-sensitive.
  const std::string requests[] = {
      get_request(target + "?download=1"),
      get_request(target + "#x"),
      get_request(target + "/"),
      get_request("/"),
      get_request("/" + std::string(36, '0')),
      get_request(absolute),
      get_request(target, "POST", "Content-Length: 3\r\n", "a=b"),
      get_request(target, "PUT", "Content-Length: 0\r\n"),
      get_request(target, "DELETE"),
      get_request(target, "OPTIONS"),
      get_request(target, "get"),
  };
  // Kept open across all the cases, to show that a 404 ends neither the connection nor the
  // hand-off; the fresh connection in the loop shows each request on its own.
  Connection reused{hand_off.port()};
  for (const std::string& request : requests) {
    SCOPED_TRACE(request.substr(0, request.find('\r')));
    Connection connection{hand_off.port()};
    connection.send(request);
    const auto reply = connection.receive();
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_FALSE(reply.header("Content-Disposition").has_value());
    EXPECT_FALSE(reply.header("Content-Type").has_value());

    // Several on one kept-alive connection too.
    reused.send(request);
    // The POST's three body bytes have to be consumed here, or `a=b` would be read as the start of
    // the next request on this connection.
    EXPECT_EQ(reused.receive().status, 404);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(hand_off.ended());

  // After eleven refusals the same connection still gets the file.
  reused.send(get_request(target));
  EXPECT_TRUE(reused.receive().body == hand_off.bytes());
  ASSERT_TRUE(hand_off.ended_within(5s));
  EXPECT_TRUE(hand_off.boxes().empty());
}

TEST(HandOffEndpoint, ABrokenTransferIsServedAgainInFullOnTheRetry) {
  // Bigger than what the loopback's socket buffers hold, so the first
  // transfer is really cut off half-way.
  HandOff hand_off{"季度报告.pdf", file_bytes(48 * 1024 * 1024)};
  {
    Connection first{hand_off.port()};
    first.send(get_request(hand_off.target()));
    // Returns after 1 MiB of the 48, with the server still in the middle of its write.
    const auto part = first.receive(false, 1024 * 1024);
    EXPECT_EQ(part.body.size(), 1024u * 1024);
    first.close();
  }
  // Leaves the server time to notice the broken connection, and to end wrongly if it counted that
  // as a delivery.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(hand_off.ended()) << "a broken transfer is no success";

  Connection retry{hand_off.port()};
  retry.send(get_request(hand_off.target()));
  const auto whole = retry.receive();
  // The size is checked on its own first, which tells a resumed or shortened reply from one with
  // wrong bytes.
  EXPECT_EQ(whole.body.size(), hand_off.bytes().size());
  EXPECT_TRUE(whole.body == hand_off.bytes());
  ASSERT_TRUE(hand_off.ended_within(5s));
  EXPECT_TRUE(hand_off.boxes().empty());
}

TEST(HandOffEndpoint, NoRequestBeforeTheDeadlineEndsWithTheNoticeAfterTheCleanUp) {
  HandOffLimits limits;
  limits.deadline = 400ms;
  // Taken before the hand-off starts, so the 3 s bound below covers the 400 ms deadline and the
  // clean-up together.
  const auto started = std::chrono::steady_clock::now();
  HandOff hand_off{"季度报告.pdf", file_bytes(1000), limits};
  // Neither a silent connection nor a request that never completes holds
  // the endpoint open.
  Connection silent{hand_off.port()};
  Connection unfinished{hand_off.port()};
  // The Host line breaks off and the blank line is missing, so the server goes on waiting for the
  // rest of the headers.
  unfinished.send("GET " + hand_off.target() + " HTTP/1.1\r\nHost: 12");

  ASSERT_TRUE(hand_off.ended_within(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  const auto boxes = hand_off.boxes();
  // One notice for the hand-off, however many connections were open.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Pelt · 浏览器");
  EXPECT_EQ(boxes[0].text, kLate);
  EXPECT_FALSE(boxes[0].folder_existed) << "the file goes before the notice";
  EXPECT_FALSE(listening(hand_off.port()));
  // This read blocks until the server closes the socket, so it needs no polling.
  EXPECT_TRUE(silent.closed_by_server());
  EXPECT_TRUE(unfinished.closed_by_server());
}

TEST(HandOffEndpoint, ATransferRunningAtTheDeadlineMayFinish) {
  HandOffLimits limits;
  limits.deadline = 500ms;
  HandOff hand_off{"季度报告.pdf", file_bytes(48 * 1024 * 1024), limits};
  Connection connection{hand_off.port()};
  connection.send(get_request(hand_off.target()));
  const auto start = connection.receive(false, 1024 * 1024);
  // The client reads nothing for 900 ms, so the buffers fill and the transfer stands still across
  // the 500 ms deadline. The default stall limit has to tolerate this pause.
  std::this_thread::sleep_for(900ms);  // the deadline passes meanwhile
  EXPECT_FALSE(hand_off.ended());
  // 47 MiB are left. Bytes that receive() took in beyond its 1 MiB are still in the client's
  // buffer, and read() hands those out first.
  const std::string rest = connection.read(hand_off.bytes().size() - start.body.size());
  EXPECT_TRUE(start.body + rest == hand_off.bytes());
  ASSERT_TRUE(hand_off.ended_within(5s));
  EXPECT_TRUE(hand_off.boxes().empty());
}

TEST(HandOffEndpoint, AStalledTransferDoesNotKeepTheEndpointPastTheDeadline) {
  HandOffLimits limits;
  limits.deadline = 300ms;
  // The deadline alone would let a running transfer go on, as in the test above; the stall limit
  // is what cuts off one that makes no progress.
  limits.endpoint.stall = 300ms;
  HandOff hand_off{"季度报告.pdf", file_bytes(48 * 1024 * 1024), limits};
  Connection connection{hand_off.port()};
  connection.send(get_request(hand_off.target()));
  // The remaining 47 MiB do not fit in the socket buffers, so the server's write cannot complete.
  connection.receive(false, 1024 * 1024);
  // ...and reads no more.
  ASSERT_TRUE(hand_off.ended_within(5s));
  const auto boxes = hand_off.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kLate);
  EXPECT_FALSE(fs::exists(hand_off.folder()));
}

TEST(HandOffEndpoint, TwoHandOffsAtOnceGetTheirOwnAddresses) {
  // Different sizes, so that a reply from the wrong hand-off cannot pass the comparison.
  HandOff one{"季度报告.pdf", file_bytes(2 * 1024 * 1024)};
  HandOff two{"季度报告.pdf", file_bytes(3 * 1024 * 1024)};
  EXPECT_NE(one.port(), two.port());
  EXPECT_NE(one.target(), two.target());

  Connection to_one{one.port()};
  Connection to_two{two.port()};
  to_one.send(get_request(one.target()));
  to_two.send(get_request(two.target()));
  // The second reply is read first, while the first lies unread, so neither hand-off may depend on
  // the other's progress.
  EXPECT_TRUE(to_two.receive().body == two.bytes());
  EXPECT_TRUE(to_one.receive().body == one.bytes());
  ASSERT_TRUE(one.ended_within(5s));
  ASSERT_TRUE(two.ended_within(5s));
  EXPECT_TRUE(one.boxes().empty());
  EXPECT_TRUE(two.boxes().empty());
}

TEST(HandOffEndpoint, CurlSavesTheFile) {
  HandOff hand_off{"季度报告.pdf", file_bytes(5 * 1024 * 1024)};
  TempFolder out;
  const fs::path saved = out.path() / "saved";
  // With --fail an HTTP error gives a non-zero exit status, so the check below covers the reply as
  // well as the connection. The quotes keep the shell from splitting the path or the address.
  const std::string command = "curl --silent --fail --max-time 20 --output '" + saved.string() +
                              "' '" + hand_off.address() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream file(saved, std::ios::binary);
  const std::string got{std::istreambuf_iterator<char>(file), {}};
  EXPECT_TRUE(got == hand_off.bytes());
  ASSERT_TRUE(hand_off.ended_within(5s));
}

TEST(HandOffEndpoint, AStagedFileThatIsGoneEndsTheHandOffWithTheSystemText) {
  HandOff hand_off{"季度报告.pdf", file_bytes(100)};
  // Waiting for the port means that the file is removed only after the browser has been asked, so
  // the failure comes while the hand-off is serving.
  const std::uint16_t port = hand_off.port();
  fs::remove(hand_off.folder() / "payload");
  Connection connection{port};
  connection.send(get_request(hand_off.target()));
  // Not even a status line is sent: the client's first read already meets the end of the
  // connection.
  EXPECT_TRUE(connection.closed_by_server());
  ASSERT_TRUE(hand_off.ended_within(5s));
  const auto boxes = hand_off.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No such file or directory (os error 2)");
  EXPECT_FALSE(boxes[0].folder_existed);
}

TEST(HandOffEndpoint, FailuresBeforeServingEndWithOneNotice) {
  {
    SCOPED_TRACE("the default browser cannot be opened");
    HandOffDesktop desktop;
    desktop.browser.result = fail("no application handles this address");
    TempFolder temp;
    fs::create_directory(temp.path() / ".tmpTest02");
    desktop.boxes.watched = temp.path() / ".tmpTest02";
    // Runs on the test's own thread, as do the two calls below: a failure before serving has to
    // return by itself, with no client and no stop.
    serve_download(*desktop.platform,
                   StagedDownload{"a.pdf", OwnedFolder{temp.path() / ".tmpTest02"}});
    const auto boxes = desktop.boxes.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "无法打开默认浏览器（no application handles this address）");
    EXPECT_FALSE(boxes[0].folder_existed);
  }
  {
    SCOPED_TRACE("nothing to serve");
    HandOffDesktop desktop;
    serve_download(*desktop.platform, std::nullopt);
    const auto boxes = desktop.boxes.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "找不到待传给浏览器的文件");
    EXPECT_TRUE(desktop.browser.opened().empty());
  }
  {
    SCOPED_TRACE("a name that is not text");
    HandOffDesktop desktop;
    TempFolder temp;
    fs::create_directory(temp.path() / ".tmpTest03");
    // The byte 0xFF does not occur in UTF-8, so no header value can be made from this name.
    serve_download(*desktop.platform,
                   StagedDownload{"bad\xFF", OwnedFolder{temp.path() / ".tmpTest03"}});
    const auto boxes = desktop.boxes.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "文件名无效");
    // The name is rejected before the browser is asked, yet the folder is still removed.
    EXPECT_TRUE(desktop.browser.opened().empty());
    EXPECT_FALSE(fs::exists(temp.path() / ".tmpTest03"));
  }
}

TEST(HandOffEndpoint, AnotherUsersClientIsDroppedUnanswered) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser to act as another user";
  HandOff hand_off{"季度报告.pdf", file_bytes(1000)};
  // Another user who read the address off the browser's command line: curl
  // gets no answer, only the end of the connection (52: empty reply, or 56:
  // reset, when the request was still unread as it closed).
  const std::string command =
      "setpriv --reuid=65534 --regid=65534 --clear-groups curl --silent --max-time 10 "
      "--output /dev/null '" +
      hand_off.address() + "'";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not curl's exit code, so it has to be taken apart first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(WEXITSTATUS(status) == 52 || WEXITSTATUS(status) == 56) << WEXITSTATUS(status);
  // The dropped connection does not use up the hand-off: the owner can still fetch the file below.
  EXPECT_FALSE(hand_off.ended());

  Connection owner{hand_off.port()};
  owner.send(get_request(hand_off.target()));
  EXPECT_TRUE(owner.receive().body == hand_off.bytes());
  ASSERT_TRUE(hand_off.ended_within(5s));
}

TEST(HandOffEndpoint, AStopEndsTheHandOffQuietly) {
  HandOff hand_off{"季度报告.pdf", file_bytes(100)};
  // The port is known only once the browser has been asked, so the stop arrives while the endpoint
  // is up.
  const std::uint16_t port = hand_off.port();
  // Sends nothing, so the stop also has to end a connection that is idle.
  Connection waiting{port};
  hand_off.stop();
  ASSERT_TRUE(hand_off.ended_within(2s));
  // Unlike a passed deadline, a stop shows no notice, although the file was not delivered.
  EXPECT_TRUE(hand_off.boxes().empty());
  EXPECT_FALSE(fs::exists(hand_off.folder()));
  EXPECT_FALSE(listening(port));
  EXPECT_TRUE(waiting.closed_by_server());
}

}  // namespace
}  // namespace pelt::browser
