/*
 * Checks how random draws become names, with scripted draws for exact results and the system's
 * generator for shape and variety.
 */
#include "base/temp_name.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace pelt::base {
namespace {

// Hands out the given values in a circle, so the list must not be empty; reseeding does not
// restart it.
class FixedRandom final : public NameRandom {
 public:
  explicit FixedRandom(std::vector<std::uint64_t> values) : values_(std::move(values)) {}
  void reseed() override {}
  std::uint64_t next() override { return values_[index_++ % values_.size()]; }

 private:
  std::vector<std::uint64_t> values_;
  std::size_t index_ = 0;
};

TEST(TempFileName, MapsDrawsOntoTheAlphabet) {
  FixedRandom first({0});
  EXPECT_EQ(temp_file_name(first), ".tmpAAAAAA");
  FixedRandom lower({26});
  EXPECT_EQ(temp_file_name(lower), ".tmpaaaaaa");
  FixedRandom last({61});
  EXPECT_EQ(temp_file_name(last), ".tmp999999");
  // 87 modulo 62 is 25, which is Z, and 52 is the first digit, 0; the two draws alternate over six
  // characters.
  FixedRandom wraps({62 + 25, 52});
  EXPECT_EQ(temp_file_name(wraps), ".tmpZ0Z0Z0");
}

TEST(RandomName, PutsSixDrawnCharactersAfterThePrefix) {
  FixedRandom random({0, 26, 61});
  EXPECT_EQ(random_name("Pelt-", random), "Pelt-Aa9Aa9");
  EXPECT_EQ(random_name("", random), "Aa9Aa9");
}

TEST(TempFileName, RedrawsValuesThatWouldBiasTheChoice) {
  // 2^64 leaves 16 over when divided by 62, so the topmost values would favour some characters.
  // Accepting UINT64_MAX would put a P before each B.
  FixedRandom random({UINT64_MAX, 1});
  EXPECT_EQ(temp_file_name(random), ".tmpBBBBBB");
}

TEST(TempFileName, SystemRandomDrawsVariedNamesFromTheAlphabet) {
  SystemNameRandom random;
  const std::regex shape(R"(\.tmp[A-Za-z0-9]{6})");
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    std::string name = temp_file_name(random);
    EXPECT_TRUE(std::regex_match(name, shape)) << name;
    names.insert(name);
    if (i == 500)
      random.reseed();
  }
  // Leaves room for a chance duplicate, but fails if reseeding replayed the first half.
  EXPECT_GT(names.size(), 990u);
}

}  // namespace
}  // namespace pelt::base
