#pragma once

// The last step of both skeleton simplifiers: output vertices that are one place become one
// vertex. Free of CGAL, so that it can be checked on its own.
//
// Where the flat ends of two or three buffer rectangles meet, their rounded corners leave holes
// and notches far below the coordinates' precision in the exact union, and the skeleton follows
// each of them with edges of nearly zero length. Where rectangles cross, or several events of a
// skeleton on doubles meet at one point, the skeleton holds several vertices that round to one
// position, not always joined by an edge; and exact positions closer than the doubles' spacing
// round to one double.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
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

struct VertexPosition {
  double x;
  double y;
};

namespace vertex_merge_detail {

using VertexPairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The lower root stays a root, so every group's root is its lowest vertex.
inline void join(std::vector<std::int32_t>& parent, std::int32_t a, std::int32_t b) {
  const FindRoot find_root(parent);
  const std::int32_t ra = find_root(a);
  const std::int32_t rb = find_root(b);
  if (ra < rb) parent[rb] = ra;
  if (rb < ra) parent[ra] = rb;
}

// The edges between two groups, each end named by its group's root.
inline VertexPairs between_groups(const VertexPairs& edges, std::vector<std::int32_t>& parent) {
  const FindRoot find_root(parent);
  VertexPairs between;
  between.reserve(edges.size());
  for (const auto& [a, b] : edges) {
    const std::int32_t ra = find_root(a);
    const std::int32_t rb = find_root(b);
    if (ra != rb) between.emplace_back(ra, rb);
  }
  return between;
}

}  // namespace vertex_merge_detail

// For the vertices 0 .. count - 1 of an output graph with the (a, b) pairs `edges`, where
// `position(v)` gives the VertexPosition of vertex v: the representative of every vertex, the
// lowest vertex of its group, once the groups have reached the fixed point of two rules:
// - an edge between two groups that is shorter than `min_length` joins them;
// - two groups with an edge to another group whose positions are equal doubles are joined
//   (0.0 equals -0.0; NaN equals nothing).
// A group sits at the position of its representative, and both rules measure the groups where
// they sit. Returns an empty vector when nothing is joined, so that callers keep their output as
// it is.
//
// Each round joins all short edges measured at the positions where the round starts, then the
// groups at equal positions: the first round's short edges are those measured on the vertices'
// own positions, and joining equal positions moves no group, so it makes no edge shorter and
// needs no second look until short edges have moved groups again.
template <class Edges, class Position>
std::vector<std::int32_t> merged_vertex_representatives(std::int32_t count, const Edges& edges,
                                                        const Position& position,
                                                        double min_length) {
  using vertex_merge_detail::join;
  std::vector<std::int32_t> parent = singleton_parents(count);
  vertex_merge_detail::VertexPairs between;
  between.reserve(edges.size());
  for (const auto& [a, b] : edges) {
    if (a != b) between.emplace_back(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
  }
  bool joined_any = false;
  std::vector<std::int32_t> live;
  for (bool first_round = true;; first_round = false) {
    bool moved = false;
    for (const auto& [a, b] : between) {
      const VertexPosition p = position(a);
      const VertexPosition q = position(b);
      if (is_short_edge(p.x, p.y, q.x, q.y, min_length)) {
        join(parent, a, b);
        moved = true;
      }
    }
    if (!moved && !first_round) break;
    if (moved) between = vertex_merge_detail::between_groups(between, parent);

    live.clear();
    for (const auto& [a, b] : between) {
      live.push_back(a);
      live.push_back(b);
    }
    std::sort(live.begin(), live.end());
    live.erase(std::unique(live.begin(), live.end()), live.end());
    live.erase(std::remove_if(live.begin(), live.end(),
                              [&position](std::int32_t v) {
                                const VertexPosition p = position(v);
                                return std::isnan(p.x) || std::isnan(p.y);
                              }),
               live.end());
    auto before = [&position](std::int32_t v, std::int32_t w) {
      const VertexPosition p = position(v);
      const VertexPosition q = position(w);
      return p.x < q.x || (p.x == q.x && p.y < q.y);
    };
    std::stable_sort(live.begin(), live.end(), before);
    bool at_one_position = false;
    for (std::size_t k = 1; k < live.size(); ++k) {
      if (!before(live[k - 1], live[k])) {
        join(parent, live[k - 1], live[k]);
        at_one_position = true;
      }
    }
    if (at_one_position) between = vertex_merge_detail::between_groups(between, parent);

    joined_any = joined_any || moved || at_one_position;
    if (!moved) break;
  }
  if (!joined_any) return {};
  const FindRoot find_root(parent);
  for (std::int32_t v = 0; v < count; ++v) find_root(v);
  return parent;
}

}  // namespace tavrel::experimental
