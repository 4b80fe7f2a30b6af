#pragma once

// The double nearest to an exact number of the buffer's kernel.

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace tavrel::experimental {

using ExactFT = CGAL::Epeck::FT;
using ExactRational = std::decay_t<decltype(CGAL::exact(std::declval<ExactFT>()))>;

inline bool has_even_mantissa(double value) {
  std::uint64_t word;
  std::memcpy(&word, &value, sizeof word);
  return (word & 1) == 0;
}

// The double nearest to the exact value (ties to the even one). CGAL::to_double of a lazy
// number is only the midpoint of its current interval, which can differ between two lazy
// numbers of one exact value and before and after exact evaluation; the nearest double depends
// on the value alone.
inline double nearest_double(const ExactFT& value) {
  const auto [lower, upper] = CGAL::to_interval(value);
  // A zero interval may carry the bounds -0.0; the exact zero has no sign.
  if (lower == upper) return lower == 0 ? 0.0 : lower;
  const ExactRational& exact = CGAL::exact(value);
  // The exact value's own interval has at most one unit in the last place between its bounds.
  const auto [below, above] = CGAL::to_interval(exact);
  if (below == above) return below;
  const ExactRational middle = (ExactRational(below) + ExactRational(above)) / 2;
  const CGAL::Comparison_result side = CGAL::compare(exact, middle);
  if (side == CGAL::SMALLER) return below;
  if (side == CGAL::LARGER) return above;
  return has_even_mantissa(below) ? below : above;
}

}  // namespace tavrel::experimental
