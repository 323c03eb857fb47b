// Integer arithmetic: BASIC's INT of a quotient, and exact scaling of 64-bit
// counts by a ratio (clock nanoseconds to timer ticks and back) without a
// wider type.
#pragma once

#include <cstdint>
#include <limits>
#include <numeric>

namespace trv {

// INT(n / d): n / d rounded towards minus infinity (C++'s / rounds towards
// zero, which differs for a negative n). Pre: d > 0.
constexpr int FloorDiv(int n, int d) {
  const int q = n / d;
  return n % d != 0 && n < 0 ? q - 1 : q;
}

namespace arith_detail {
// a x b / c as q x b + r x b / c, with a = q x c + r: exact as long as
// r x b (below c x b once b / c is reduced) fits, which holds for every
// ratio the program scales by (all below 2^63 after reduction). A result
// beyond 64 bits saturates.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
struct Ratio {
  std::int64_t b, c;
};
constexpr Ratio Reduced(std::int64_t b, std::int64_t c) {
  const std::int64_t g = std::gcd(b, c);
  return {b / g, c / g};
}
constexpr bool ProductOverflows(std::int64_t q, std::int64_t b) {
  return q > kMax / b || q < kMin / b;
}
}  // namespace arith_detail

// a x b / c rounded towards zero, exactly. Pre: b > 0, c > 0.
constexpr std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  const auto [rb, rc] = arith_detail::Reduced(b, c);
  const std::int64_t q = a / rc;
  if (arith_detail::ProductOverflows(q, rb)) return q > 0 ? arith_detail::kMax : arith_detail::kMin;
  // Both terms have a's sign, so the truncated sum is the truncated whole.
  const std::int64_t whole = q * rb, part = a % rc * rb / rc;
  if (whole > 0 && part > arith_detail::kMax - whole) return arith_detail::kMax;
  if (whole < 0 && part < arith_detail::kMin - whole) return arith_detail::kMin;
  return whole + part;
}

// a x b / c rounded up, exactly. Pre: a >= 0, b > 0, c > 0.
constexpr std::int64_t MulDivUp(std::int64_t a, std::int64_t b, std::int64_t c) {
  const auto [rb, rc] = arith_detail::Reduced(b, c);
  const std::int64_t q = a / rc;
  if (arith_detail::ProductOverflows(q, rb)) return arith_detail::kMax;
  const std::int64_t whole = q * rb, part = (a % rc * rb + rc - 1) / rc;
  return part > arith_detail::kMax - whole ? arith_detail::kMax : whole + part;
}

}  // namespace trv
