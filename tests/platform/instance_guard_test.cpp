/*
 * Exercises the one-instance lock and its socket for real. RunningInstance makes the first claim
 * in a fresh folder and records each message with its arrival time, while the tests connect as raw
 * clients or make a second claim. The first instance works from the default GLib main context on
 * the test's own thread, so the tests must keep turning it with run_loop_until or run_loop_for. A
 * second claim that needs an answer therefore runs on another thread through std::async.
 */
#include "platform/gtk/instance_guard.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_home.hpp"

namespace pelt::platform::gtk {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls without blocking, so done and the deadline are looked at even when no event comes. It
// gives no sign of running out of time, so callers check the outcome themselves.
template <class Done>
void run_loop_until(Done done, Clock::duration limit = 5s) {
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
}

void run_loop_for(Clock::duration span) {
  run_loop_until([] { return false; }, span);
}

// A client of the running instance's socket, as any local process could be.
int connect_to(const std::filesystem::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and one byte is left out of the copy, so the path stays terminated. A
  // longer path would be cut short.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // Succeeds once the connection is queued, before the instance accepts it, so clients can connect
  // while the loop stands still.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whatever the instance answers before it closes the connection.
std::string read_answer(int fd) {
  std::string answer;
  char buffer[64];
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // A close, an error and the two-second timeout all end the answer with what has come so far.
    if (got <= 0)
      return answer;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
}

// Must stay where it was built, since the listener keeps this. The order of members matters too:
// folder is made from temp, and guard is destroyed before temp.
struct RunningInstance {
  testing::TempFolder temp{"/tmp"};  // socket paths are short
  std::filesystem::path folder = temp.path() / "instance";
  InstanceGuard guard;
  std::vector<std::pair<std::string, Clock::time_point>> messages;

  // Uses EXPECT because gtest's fatal assertions cannot be used in a constructor.
  RunningInstance() {
    auto role = guard.claim(folder, HandOver::wake);
    EXPECT_TRUE(role.has_value() && *role == InstanceRole::primary);
    guard.listen([this](std::string_view message) {
      messages.emplace_back(std::string{message}, Clock::now());
    });
  }
  std::filesystem::path socket() const { return folder / "instance.sock"; }
};

TEST(InstanceGuard, ASecondStartBehindSilentClientsWakesAtOnce) {
  RunningInstance running;
  // Silent clients: connected, never a word, never closed. More of them
  // than are read at once.
  std::vector<int> silent;
  for (int i = 0; i < 30; ++i) {
    silent.push_back(connect_to(running.socket()));
    ASSERT_GE(silent.back(), 0);
  }
  run_loop_for(20ms);
  // Clients above the limit are not counted as waiting, though their connect succeeded.
  EXPECT_LE(running.guard.clients_waiting(), InstanceGuard::kMaxClients);

  const auto started = Clock::now();
  // The claim waits for the first instance's answer, which only the loop below can produce; on
  // this thread it would block itself.
  auto second_start = std::async(std::launch::async, [&] {
    InstanceGuard later;
    return later.claim(running.folder, HandOver::wake);
  });
  // Waits for both ends, since the claim's return and the recorded message may come in either
  // order.
  run_loop_until([&] {
    return second_start.wait_for(0s) == std::future_status::ready && !running.messages.empty();
  });
  const auto role = second_start.get();
  ASSERT_TRUE(role.has_value());
  EXPECT_EQ(*role, InstanceRole::handed_over);
  ASSERT_EQ(running.messages.size(), 1u);
  EXPECT_EQ(running.messages[0].first, "wake");
  // Behind 30 clients that each used to hold the loop for half a second.
  EXPECT_LT(running.messages[0].second - started, 100ms);
  for (int fd : silent) ::close(fd);
}

TEST(InstanceGuard, SilentClientsAreDroppedAtTheirDeadline) {
  RunningInstance running;
  std::vector<int> silent;
  for (int i = 0; i < 3; ++i) silent.push_back(connect_to(running.socket()));
  run_loop_for(20ms);
  EXPECT_EQ(running.guard.clients_waiting(), 3u);
  // Nobody closes these clients from outside, so the count can reach 0 only through the deadline.
  // The extra second is slack.
  run_loop_until([&] { return running.guard.clients_waiting() == 0; },
                 InstanceGuard::kClientDeadline + 1s);
  EXPECT_EQ(running.guard.clients_waiting(), 0u);
  for (int fd : silent) {
    EXPECT_EQ(read_answer(fd), "");  // closed without an answer
    ::close(fd);
  }
  EXPECT_TRUE(running.messages.empty());
}

TEST(InstanceGuard, AMessageIsOneShortLine) {
  struct Case {
    const char* name;
    std::vector<std::string> sends;
    bool close_after;
    std::optional<std::string> handed;  // the line the handler gets, if any
  };
  // One byte over the limit, so that it is refused with or without a line end.
  const std::string too_long(InstanceGuard::kMaxMessageBytes + 1, 'w');
  // An empty line is handed on as an empty message, whereas closing without a byte hands on
  // nothing. Text without a line end counts once the client stops sending.
  const std::vector<Case> cases = {
      {"a line", {"wake\n"}, false, "wake"},
      {"a line in pieces", {"to", "gg", "le\n"}, false, "toggle"},
      {"text ended by closing", {"show"}, true, "show"},
      {"an empty line", {"\n"}, false, ""},
      {"only the first line", {"wake\nshow\n"}, false, "wake"},
      {"nothing, then closed", {}, true, std::nullopt},
      {"a line too long", {too_long + "\n"}, false, std::nullopt},
      {"too long, no end", {too_long}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunningInstance running;
    const int fd = connect_to(running.socket());
    ASSERT_GE(fd, 0);
    run_loop_until([&] { return running.guard.clients_waiting() == 1; });
    for (const auto& piece : c.sends) {
      // MSG_NOSIGNAL turns a connection already closed by the instance into an error here;
      // otherwise SIGPIPE would end the test program.
      ASSERT_EQ(::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(piece.size()));
      // Lets the instance read each piece by itself, so that "to", "gg" and "le\n" really arrive
      // apart.
      run_loop_for(5ms);
    }
    if (c.close_after)
      ::shutdown(fd, SHUT_WR);
    run_loop_until([&] { return running.guard.clients_waiting() == 0; });
    if (c.handed) {
      ASSERT_EQ(running.messages.size(), 1u);
      EXPECT_EQ(running.messages[0].first, *c.handed);
      EXPECT_EQ(read_answer(fd), "ok\n");
    } else {
      EXPECT_TRUE(running.messages.empty());
      EXPECT_EQ(read_answer(fd), "");
    }
    ::close(fd);
  }
}

TEST(InstanceGuard, EachHandOverHasItsWordAndBack) {
  // Quiet is left out, as it sends no word.
  for (const HandOver what : {HandOver::wake, HandOver::toggle, HandOver::quit})
    EXPECT_EQ(hand_over_of(hand_over_word(what)), what);
  EXPECT_EQ(hand_over_word(HandOver::quit), "quit\n");
  // A word it does not know still wakes, as older programs' "show" did.
  EXPECT_EQ(hand_over_of("show"), HandOver::wake);
}

TEST(InstanceGuard, AStartWhileAnotherProcessLooksAtTheLockStillStarts) {
  // `--list-apps` takes a shared lock for a moment to see whether an app
  // runs; a start in that moment must not take it for a running instance.
  testing::TempFolder temp{"/tmp"};
  const auto folder = temp.path() / "instance";
  std::filesystem::create_directories(folder);
  // A flock belongs to the open file, not to the process, so this descriptor stands in the way of
  // the claim below just as another process would.
  const int looker = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(looker, 0);
  ASSERT_EQ(::flock(looker, LOCK_SH | LOCK_NB), 0);
  auto start = std::async(std::launch::async, [&] {
    InstanceGuard guard;
    return guard.claim(folder, HandOver::wake);
  });
  EXPECT_EQ(start.wait_for(150ms), std::future_status::timeout) << "it waits while nobody answers";
  ::close(looker);
  // Closing the descriptor dropped the shared lock, so the waiting claim can now take its own.
  const auto role = start.get();
  ASSERT_TRUE(role.has_value());
  EXPECT_EQ(*role, InstanceRole::primary);
}

TEST(InstanceGuard, AQuietLaterStartSaysNothing) {
  RunningInstance running;
  InstanceGuard later;
  // Made on the test's own thread with the loop standing still, so a quiet claim has to return
  // without waiting for an answer.
  auto role = later.claim(running.folder, HandOver::quiet);
  ASSERT_TRUE(role.has_value());
  EXPECT_EQ(*role, InstanceRole::handed_over);
  run_loop_for(50ms);
  EXPECT_TRUE(running.messages.empty());
}

}  // namespace
}  // namespace pelt::platform::gtk
