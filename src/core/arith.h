// Integer arithmetic as BASIC's INT computes it.
#pragma once

namespace trv {

// INT(n / d): n / d rounded towards minus infinity (C++'s / rounds towards
// zero, which differs for a negative n). Pre: d > 0.
constexpr int FloorDiv(int n, int d) {
  const int q = n / d;
  return n % d != 0 && n < 0 ? q - 1 : q;
}

}  // namespace trv
