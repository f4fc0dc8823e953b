#pragma once

#include <cstdint>
#include <optional>

#include "base/temp_name.hpp"

namespace pelt::settings::testing {

// Draws 0 (the name ".tmpAAAAAA") for the first `colliding_names` names,
// then distinct names; records when it was reseeded.
class ScriptedRandom final : public base::NameRandom {
 public:
  explicit ScriptedRandom(std::uint64_t colliding_names) : colliding_draws_(colliding_names * 6) {}

  void reseed() override {
    ++reseeds;
    if (!draws_at_first_reseed)
      draws_at_first_reseed = draws;
  }

  std::uint64_t next() override {
    ++draws;
    return draws <= colliding_draws_ ? 0 : draws;
  }

  std::uint64_t draws = 0;
  int reseeds = 0;
  std::optional<std::uint64_t> draws_at_first_reseed;

 private:
  std::uint64_t colliding_draws_;
};

}  // namespace pelt::settings::testing
