// The program-wide helpers: BASIC's INT of a quotient, ASCII case.
#include <gtest/gtest.h>

#include <climits>

#include "core/arith.h"
#include "core/ascii.h"

namespace trv {
namespace {

TEST(FloorDivTest, RoundsTowardsMinusInfinity) {
  struct Case {
    int n, d, want;
  };
  // The negative quotients are where plain division (towards zero) differs.
  const Case cases[] = {
      {0, 2, 0},
      {1, 2, 0},
      {7, 2, 3},
      {-1, 2, -1},
      {-2, 2, -1},
      {-7, 2, -4},
      {-3, 3, -1},
      {-4, 3, -2},
      {INT_MAX, 2, INT_MAX / 2},
      {INT_MIN, 2, INT_MIN / 2},
      {INT_MIN + 1, 2, INT_MIN / 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloorDiv(c.n, c.d), c.want) << c.n << " / " << c.d;
  }
}

TEST(AsciiTest, FoldsOnlyTheAsciiLetters) {
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const bool lower = i >= 'a' && i <= 'z', upper = i >= 'A' && i <= 'Z';
    EXPECT_EQ(AsciiUpper(c), lower ? static_cast<char>(i - 32) : c) << i;
    EXPECT_EQ(AsciiLower(c), upper ? static_cast<char>(i + 32) : c) << i;
    EXPECT_EQ(AsciiUpper(static_cast<std::uint8_t>(i)), static_cast<std::uint8_t>(AsciiUpper(c)))
        << i;
    EXPECT_EQ(IsAsciiLetter(c), lower || upper) << i;
  }
}

}  // namespace
}  // namespace trv
