#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelt::base {

// The random draws behind temporary-file names. A store takes one as a
// parameter, so tests can force name collisions and watch the reseed.
class NameRandom {
 public:
  virtual ~NameRandom() = default;
  // Takes fresh state from the system random source.
  virtual void reseed() = 0;
  virtual std::uint64_t next() = 0;
};

// A small generator (splitmix64) seeded from getrandom when made and at
// every reseed. Unpredictable names are not a security need here (creation
// is exclusive); the randomness only keeps collisions rare.
class SystemNameRandom final : public NameRandom {
 public:
  SystemNameRandom();
  void reseed() override;
  std::uint64_t next() override;

 private:
  std::uint64_t state_ = 0;
};

// `prefix` followed by six characters from A–Z, a–z and 0–9.
std::string random_name(std::string_view prefix, NameRandom& random);

// ".tmp" followed by six characters from A–Z, a–z and 0–9.
std::string temp_file_name(NameRandom& random);

// Whether `name` has the shape temp_file_name gives, and nothing more.
bool is_temp_file_name(std::string_view name);

}  // namespace pelt::base
