#pragma once

// The graph steps of minkowski_guided_simplify that need no geometry: the chain walks over the
// input graph and the renumbering of the kept skeleton edges. Free of CGAL and pybind11, so that
// they can be compiled and checked on their own.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tavrel::experimental {

// Node index -> the number of segment ends at it (a self loop counts 2).
using GuidedDegreeVector = std::vector<std::int32_t>;
// Node index -> its neighbours, one entry per segment end, in segment order.
using GuidedAdjacencyMap = std::map<std::int32_t, std::vector<std::int32_t>>;
// (node index, node index), also (vertex index, vertex index).
using IndexPair = std::pair<std::int32_t, std::int32_t>;

struct GuidedGraph {
  GuidedDegreeVector degree;
  GuidedAdjacencyMap adjacency;
};

// Segment k joins start[k] and end[k]; the indices must lie in [0, n). Repeated segments are
// listed once per row.
template <class IndexView>
GuidedGraph build_guided_graph(std::int32_t n, std::int64_t m, const IndexView& start,
                               const IndexView& end) {
  GuidedGraph graph{GuidedDegreeVector(n, 0), {}};
  for (std::int64_t k = 0; k < m; ++k) {
    const auto s = static_cast<std::int32_t>(start[k]);
    const auto e = static_cast<std::int32_t>(end[k]);
    ++graph.degree[s];
    ++graph.degree[e];
    graph.adjacency[s].push_back(e);
    graph.adjacency[e].push_back(s);
  }
  return graph;
}

// Follows the chain of degree-2 nodes that leaves `start` towards `next` and returns the node
// where it ends; with `passed`, appends the degree-2 nodes that it passes to it, in walk order. A
// walk on a ring of degree-2 nodes comes back to `start` and returns it. It cannot loop anywhere
// else: a step on (previous, current) pairs can be undone, so a walk that repeats a pair repeats
// its first one, whose current node is `start`'s neighbour reached from `start`. No walk has more
// steps than there are segment ends, which the loop bound states.
inline std::int32_t walk_chain(std::int32_t start, std::int32_t next,
                               const GuidedDegreeVector& degree,
                               const GuidedAdjacencyMap& adjacency, std::int64_t segment_ends,
                               std::vector<std::int32_t>* passed = nullptr) {
  std::int32_t prev = start;
  std::int32_t cur = next;
  for (std::int64_t steps = 0; degree[cur] == 2 && cur != start; ++steps) {
    if (steps == segment_ends) return start;
    if (passed != nullptr) passed->push_back(cur);
    const std::vector<std::int32_t>& ends = adjacency.at(cur);
    const std::int32_t after = ends[0] == prev ? ends[1] : ends[0];
    prev = cur;
    cur = after;
  }
  return cur;
}

// The walks along a closed loop of distinct nodes, `loop[0]` first and the segment from the last
// node back to it closing the loop. A path between the loop's two ends would be empty, so the
// loop is cut at its first node and at the nodes nearest to one third and two thirds of its
// length along the segments (the first node on ties, the first cut among the inner positions 1 ..
// size - 2 so that the three cuts are distinct), and each part is walked between its cuts as a
// pair (smaller index, larger index), once. The shortest skeleton path between two cuts follows
// their part only when the part is the shorter way round, and skeleton paths count edges, which
// grow with the segments as well as with the length: so a part that is not both shorter and of
// fewer segments than the way back round is cut again at its inner node nearest its middle, while
// it has one. A loop of two nodes is one pair; a self loop (one node) has none.
template <class CoordView>
void add_loop_walks(const std::vector<std::int32_t>& loop, const CoordView& x, const CoordView& y,
                    std::vector<IndexPair>& walks) {
  const std::size_t size = loop.size();
  if (size < 2) return;
  // arc[t]: the length from loop[0] to loop[t]; position `size` is loop[0] again, at the end.
  std::vector<double> arc(size + 1, 0.0);
  for (std::size_t t = 0; t < size; ++t) {
    const std::int32_t a = loop[t];
    const std::int32_t b = loop[(t + 1) % size];
    const double dx = x[b] - x[a];
    const double dy = y[b] - y[a];
    arc[t + 1] = arc[t] + std::sqrt(dx * dx + dy * dy);
  }
  const double length = arc[size];
  auto nearest = [&arc](std::size_t first, std::size_t last, double target) {
    std::size_t best = first;
    for (std::size_t t = first + 1; t <= last; ++t) {
      if (std::abs(arc[t] - target) < std::abs(arc[best] - target)) best = t;
    }
    return best;
  };
  std::vector<std::size_t> cuts{0, size};
  if (size >= 3) {
    const std::size_t first = nearest(1, size - 2, length / 3);
    cuts = {0, first, nearest(first + 1, size - 1, 2 * length / 3), size};
  }
  for (std::size_t c = 0; c + 1 < cuts.size();) {
    const std::size_t a = cuts[c];
    const std::size_t b = cuts[c + 1];
    const bool not_shorter = arc[b] - arc[a] >= length / 2 || 2 * (b - a) >= size;
    if (b - a >= 2 && not_shorter) {
      cuts.insert(cuts.begin() + c + 1, nearest(a + 1, b - 1, (arc[a] + arc[b]) / 2));
    } else {
      ++c;
    }
  }
  std::set<IndexPair> pairs;
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    const IndexPair pair = std::minmax(loop[cuts[c]], loop[cuts[c + 1] % size]);
    if (pairs.insert(pair).second) walks.push_back(pair);
  }
}

// The (start, end) node pairs of the walks whose end has the larger index, in walk order: every
// node with segments, ascending, walks along each of its adjacency entries in list order (inner
// chain nodes too, so one chain is walked from each of its nodes). A walk that returns to its
// start ran along a loop (a ring of degree-2 nodes, or a loop that leaves a node and comes back
// to it), which is walked once, at the first walk around it, as add_loop_walks says: the loop's
// nodes are marked then, and a later walk that returns to its start is skipped when its first
// step is marked. Walks run in ascending node order, so a ring is cut at its lowest node.
// `x[i]` and `y[i]` are the coordinates of node i.
template <class CoordView>
std::vector<IndexPair> chain_walks(const GuidedGraph& graph, const CoordView& x,
                                   const CoordView& y) {
  std::int64_t segment_ends = 0;
  for (std::int32_t d : graph.degree) segment_ends += d;
  std::vector<IndexPair> walks;
  std::vector<bool> on_walked_loop(graph.degree.size(), false);
  for (const auto& [i, neighbours] : graph.adjacency) {
    for (std::int32_t j : neighbours) {
      const std::int32_t k = walk_chain(i, j, graph.degree, graph.adjacency, segment_ends);
      if (k > i) {
        walks.emplace_back(i, k);
      } else if (k == i && !on_walked_loop[j]) {
        std::vector<std::int32_t> loop{i};
        walk_chain(i, j, graph.degree, graph.adjacency, segment_ends, &loop);
        for (std::int32_t v : loop) on_walked_loop[v] = true;
        add_loop_walks(loop, x, y, walks);
      }
    }
  }
  return walks;
}

// Pairs (a, b) of global skeleton vertex indices with a < b, ascending.
using KeptSkeletonEdges = std::set<IndexPair>;
// Global skeleton vertex index -> output index.
using OutputVertexMap = std::map<std::int32_t, std::int64_t>;

// The kept edges with every vertex replaced by its representative (`representative[v]`, for
// every global vertex v): an edge within one representative goes away, and edges that become
// equal are kept once.
inline KeptSkeletonEdges join_represented_vertices(
    const KeptSkeletonEdges& kept, const std::vector<std::int32_t>& representative) {
  KeptSkeletonEdges joined;
  for (const auto& [a, b] : kept) {
    const std::int32_t ra = representative[a];
    const std::int32_t rb = representative[b];
    if (ra != rb) joined.insert(std::minmax(ra, rb));
  }
  return joined;
}

struct GuidedOutput {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<std::int64_t> start;
  std::vector<std::int64_t> end;
};

// Output vertices are numbered in order of first sight over the edges in ascending order, the
// smaller index of a pair before the larger; so start[e] < end[e] does not always hold.
// `vertices[v]` is the point of global vertex v (anything with x() and y()).
template <class PointList>
GuidedOutput number_kept_edges(const KeptSkeletonEdges& kept, const PointList& vertices) {
  GuidedOutput out;
  OutputVertexMap output_index;
  auto index_of = [&](std::int32_t v) {
    const auto [it, added] = output_index.emplace(v, static_cast<std::int64_t>(out.x.size()));
    if (added) {
      out.x.push_back(vertices[v].x());
      out.y.push_back(vertices[v].y());
    }
    return it->second;
  };
  for (const IndexPair& edge : kept) {
    const std::int64_t a = index_of(edge.first);
    const std::int64_t b = index_of(edge.second);
    out.start.push_back(a);
    out.end.push_back(b);
  }
  return out;
}

}  // namespace tavrel::experimental
