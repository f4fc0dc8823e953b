#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "settings/settings_file.hpp"
#include "tests/support/temp_home.hpp"

namespace pelt::settings {
namespace {

// Processes that store two records in turn are killed at random moments;
// the file must hold one of the two complete records every time, also while
// a store is under way. The records are long enough for a write to be cut.
// Memory-backed folders make the flushes cheap, so that every child gets
// through many stores before it is killed.
TEST(StoreCrash, KilledStoresLeaveOneCompleteRecord) {
  const std::filesystem::path memory = "/dev/shm";
  pelt::testing::TempFolder temp(std::filesystem::is_directory(memory) &&
                                         access(memory.c_str(), W_OK) == 0
                                     ? memory
                                     : base::temp_folder());
  const auto folder = temp.path() / "app.ferrow.desktop";
  const Config first{"https://a.example/" + std::string(40'000, 'a'), "Ctrl+Alt+A", {17, 18, 65}};
  const Config second{"https://b.example/" + std::string(70'000, 'b'), "Ctrl+Shift+中", {}};
  ASSERT_TRUE(store_config(folder, first).has_value());

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause_us(0, 3000);
  constexpr int kKills = 200;
  for (int kill_count = 0; kill_count < kKills; ++kill_count) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) (void)store_config(folder, i % 2 == 0 ? second : first);
    }
    usleep(static_cast<useconds_t>(pause_us(random)));
    auto during = load_config(folder);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    auto after = load_config(folder);

    ASSERT_TRUE(during.has_value()) << during.error();
    ASSERT_TRUE(*during == first || *during == second);
    ASSERT_TRUE(after.has_value()) << after.error();
    ASSERT_TRUE(*after == first || *after == second);
  }
}

}  // namespace
}  // namespace pelt::settings
