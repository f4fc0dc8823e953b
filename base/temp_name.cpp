/*
 * Makes random names and recognises temporary ones by their shape. Draws flow from a NameRandom
 * through alphabet_index, one accepted draw per character, into random_name. The maker and the
 * test share the prefix, length and alphabet constants, so changing one alters both, and files
 * named under the old shape are no longer recognised.
 */
#include "base/temp_name.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

namespace pelt::base {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kDrawn = 6;
constexpr std::string_view kTempPrefix = ".tmp";

std::uint64_t system_seed() {
  std::uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, 0) == static_cast<ssize_t>(sizeof seed))
    return seed;
  // Without the system source (a kernel older than 3.17), names only need to
  // differ between processes and moments.
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // The process id fills the upper half, so two processes seeding at the same tick still differ.
  return static_cast<std::uint64_t>(ticks) ^ (static_cast<std::uint64_t>(getpid()) << 32);
}

// A uniform index into the alphabet: draws in the incomplete last block of
// 62 values are drawn again.
std::size_t alphabet_index(NameRandom& random) {
  constexpr std::uint64_t kSize = kAlphabet.size();
  // The largest multiple of 62 that fits. Only the top 16 values are redrawn, but a NameRandom
  // that keeps answering UINT64_MAX would loop forever.
  constexpr std::uint64_t kLimit = UINT64_MAX - UINT64_MAX % kSize;
  for (;;) {
    const std::uint64_t value = random.next();
    if (value < kLimit)
      return static_cast<std::size_t>(value % kSize);
  }
}

}  // namespace

SystemNameRandom::SystemNameRandom() : state_(system_seed()) {}

void SystemNameRandom::reseed() {
  state_ = system_seed();
}

std::uint64_t SystemNameRandom::next() {
  // An odd step takes the state through all 2^64 values before it repeats; the lines below only
  // mix the output.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string random_name(std::string_view prefix, NameRandom& random) {
  std::string name{prefix};
  for (std::size_t i = 0; i < kDrawn; ++i) name += kAlphabet[alphabet_index(random)];
  return name;
}

std::string temp_file_name(NameRandom& random) {
  return random_name(kTempPrefix, random);
}

bool is_temp_file_name(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kDrawn || !name.starts_with(kTempPrefix))
    return false;
  name.remove_prefix(kTempPrefix.size());
  return name.find_first_not_of(kAlphabet) == std::string_view::npos;
}

}  // namespace pelt::base
