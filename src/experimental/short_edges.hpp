#pragma once

// Skeleton debris: where the flat ends of two or three buffer rectangles meet, their rounded
// corners leave holes and notches far below the coordinates' precision in the exact union, and
// the skeleton follows each of them with edges of nearly zero length. Both skeleton simplifiers
// make the ends of such edges one vertex. Free of CGAL, so that it can be checked on its own.

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/union_find.hpp"

namespace tavrel::experimental {

// An output edge shorter than this share of |radius| is debris. Real skeleton edges are at least
// about as long as the radius's own scale allows; the debris sits near the doubles' spacing.
constexpr double kShortEdgeShare = 1e-4;

inline double short_edge_length(double radius) { return kShortEdgeShare * std::fabs(radius); }

inline bool is_short_edge(double x_a, double y_a, double x_b, double y_b, double min_length) {
  const double dx = x_a - x_b;
  const double dy = y_a - y_b;
  return std::sqrt(dx * dx + dy * dy) < min_length;
}

// For the vertices 0 .. count - 1 of an output graph whose `edges` are (a, b) pairs: the
// representative of every vertex, the lowest vertex of the group that the edges for which
// `is_short(a, b)` holds join; an empty vector when no edge is short, so that callers keep their
// output as it is.
template <class Edges, class IsShort>
std::vector<std::int32_t> short_edge_representatives(std::int32_t count, const Edges& edges,
                                                     const IsShort& is_short) {
  std::vector<std::int32_t> parent;
  for (const auto& [a, b] : edges) {
    const auto u = static_cast<std::int32_t>(a);
    const auto v = static_cast<std::int32_t>(b);
    if (!is_short(u, v)) continue;
    if (parent.empty()) parent = singleton_parents(count);
    const FindRoot find_root(parent);
    const std::int32_t ru = find_root(u);
    const std::int32_t rv = find_root(v);
    // The lower root stays a root, so every group's root is its lowest vertex.
    if (ru < rv) parent[rv] = ru;
    if (rv < ru) parent[ru] = rv;
  }
  if (parent.empty()) return parent;
  const FindRoot find_root(parent);
  for (std::int32_t v = 0; v < count; ++v) find_root(v);
  return parent;
}

}  // namespace tavrel::experimental
