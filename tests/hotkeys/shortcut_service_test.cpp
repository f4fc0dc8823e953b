/*
 * These tests run the shortcut service on its real thread against a fake keyboard. Requests go in
 * through the Hotkeys handle and key presses through the keyboard, and each toggle comes back to a
 * counter shared between the two threads. An update returns with the thread's answer, so the grabs
 * are looked at right after it. A toggle arrives later and is waited for with a limit, while the
 * absence of one is checked after a short sleep.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "hotkeys/hotkeys.hpp"
#include "hotkeys/messages.hpp"
#include "tests/fake/fake_keyboard.hpp"

namespace pelt::hotkeys {
namespace {

using namespace std::chrono_literals;
using platform::KeyChord;

constexpr platform::KeyCode kG = 42, kA = 38, kCtrlL = 37, kAltL = 64;
constexpr platform::Modifiers kCtrlAlt{.control = true, .alt = true};

// Counts toggles and remembers the thread they ran on.
struct Toggles {
  // run() writes both count and thread_name under this lock, so a waiter that has seen the count
  // also gets the name that came with it.
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::string thread_name;

  void run() {
    // Linux thread names take at most 16 bytes with the closing null, so "pelt-shortcut" with its
    // 13 letters fits whole.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock{mutex};
    ++count;
    thread_name = name;
    changed.notify_all();
  }
  bool wait_for(int expected, std::chrono::milliseconds limit = 2s) {
    std::unique_lock lock{mutex};
    // The condition is tested before sleeping, so a toggle that ran before this call is not
    // missed. It returns false once the limit passes.
    return changed.wait_for(lock, limit, [&] { return count >= expected; });
  }
  int seen() {
    std::lock_guard lock{mutex};
    return count;
  }
};

class Service : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = ShortcutService::start(keyboard.connect(), [this] { toggles.run(); });
    ASSERT_TRUE(started) << started.error();
    service = std::move(*started);
  }

  // The service comes last and is destroyed first: its callback uses toggles, which must outlive
  // the thread.
  testing::FakeKeyboard keyboard;
  Toggles toggles;
  ShortcutService service;
};

TEST_F(Service, UpdateAnswersWithTheThreadsVerdict) {
  EXPECT_TRUE(service.hotkeys.update({17, 18, 71}));
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kG}}));
  EXPECT_EQ(service.hotkeys.update({}).error(), kInvalidCombination);
  keyboard.hold_elsewhere(KeyChord{{.control = true}, kA});
  EXPECT_EQ(service.hotkeys.update({17, 65}).error(), kCombinationTaken);
  EXPECT_EQ(keyboard.grabbed(), (std::set{KeyChord{kCtrlAlt, kG}}));
}

TEST_F(Service, APressIsHandledAtOnceOnTheNamedThread) {
  ASSERT_TRUE(service.hotkeys.update({17, 18, 71}));
  // The thread needs a moment to go back to its wait after answering the update.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(keyboard.last_wait_ms(), -1) << "asleep without a time limit";
  const int waits = keyboard.waits();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(keyboard.waits(), waits) << "and not woken by a timer";

  const auto start = std::chrono::steady_clock::now();
  keyboard.press({kCtrlAlt, kG});
  ASSERT_TRUE(toggles.wait_for(1));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(toggles.thread_name, "pelt-shortcut");

  // Held: auto-repeat does not toggle again.
  keyboard.press({kCtrlAlt, kG});
  keyboard.press({kCtrlAlt, kG});
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(toggles.seen(), 1);
  keyboard.release(kG);
  keyboard.press({kCtrlAlt, kG});
  EXPECT_TRUE(toggles.wait_for(2));
}

TEST_F(Service, PollingModeSamplesAndFiresOnTheRisingEdge) {
  keyboard.set_down({kCtrlL, kAltL});  // held from recording
  ASSERT_TRUE(service.hotkeys.update({17, 18}));
  // At 25 ms between samples this leaves room for several of them, none of which may count the
  // held keys as a press.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(toggles.seen(), 0);
  keyboard.set_down({});
  // A toggle needs a sample with the keys up in between; 60 ms leaves time for two.
  std::this_thread::sleep_for(60ms);
  keyboard.set_down({kCtrlL, kAltL});
  ASSERT_TRUE(toggles.wait_for(1));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(toggles.seen(), 1) << "once per press";
  EXPECT_EQ(keyboard.last_wait_ms(), 25);
}

TEST_F(Service, RequestsFromManyThreadsAreAllAnswered) {
  std::vector<std::thread> callers;
  std::atomic<int> answered = 0;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&, i] {
      // Neighbouring callers ask for different combinations, so registrations replace each other
      // in whatever order the requests arrive.
      const KeyCodeList keys = i % 2 == 0 ? KeyCodeList{17, 65} : KeyCodeList{17, 66};
      if (service.hotkeys.update(keys))
        ++answered;
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(answered, 8);
  EXPECT_EQ(keyboard.grabbed().size(), 1u) << "only the newest registration stays";
}

TEST_F(Service, OnceTheThreadIsGoneUpdateSaysSo) {
  ASSERT_TRUE(service.hotkeys.update({17, 18, 71}));
  Hotkeys copy = service.hotkeys;
  service.thread.reset();  // closes the channel and waits for the thread
  EXPECT_EQ(copy.update({17, 18, 71}).error(), kServiceClosed);
  EXPECT_EQ(Hotkeys{}.update({17, 18, 71}).error(), kServiceClosed);
  EXPECT_TRUE(keyboard.grabbed().empty()) << "the grab ended with the thread's connection";
}

TEST_F(Service, TheThreadEndsWhenTheLastHandleGoes) {
  Hotkeys copy = service.hotkeys;
  service.hotkeys = Hotkeys{};
  EXPECT_TRUE(copy.update({17, 18, 71})) << "one handle is still there";
  EXPECT_FALSE(service.thread->has_ended());
  copy = Hotkeys{};
  // Nothing signals the end of the thread here, so it is looked for every 5 ms, for about a second
  // at most.
  for (int i = 0; i < 200 && !service.thread->has_ended(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(service.thread->has_ended());
}

}  // namespace
}  // namespace pelt::hotkeys
