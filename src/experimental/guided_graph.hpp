#pragma once

// The graph steps of minkowski_guided_simplify that need no geometry: the chain walks over the
// input graph and the renumbering of the kept skeleton edges. Free of CGAL and pybind11, so that
// they can be compiled and checked on their own.

#include <algorithm>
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
// where it ends. A walk on a ring of degree-2 nodes comes back to `start` and returns it. It
// cannot loop anywhere else: a step on (previous, current) pairs can be undone, so a walk that
// repeats a pair repeats its first one, whose current node is `start`'s neighbour reached from
// `start`. No walk has more steps than there are segment ends, which the loop bound states.
inline std::int32_t walk_chain(std::int32_t start, std::int32_t next,
                               const GuidedDegreeVector& degree,
                               const GuidedAdjacencyMap& adjacency, std::int64_t segment_ends) {
  std::int32_t prev = start;
  std::int32_t cur = next;
  for (std::int64_t steps = 0; degree[cur] == 2 && cur != start; ++steps) {
    if (steps == segment_ends) return start;
    const std::vector<std::int32_t>& ends = adjacency.at(cur);
    const std::int32_t after = ends[0] == prev ? ends[1] : ends[0];
    prev = cur;
    cur = after;
  }
  return cur;
}

// The (start, end) node pairs of the walks whose end has the larger index, in walk order: every
// node with segments, ascending, walks along each of its adjacency entries in list order (inner
// chain nodes too, so one chain is walked from each of its nodes).
inline std::vector<IndexPair> chain_walks(const GuidedGraph& graph) {
  std::int64_t segment_ends = 0;
  for (std::int32_t d : graph.degree) segment_ends += d;
  std::vector<IndexPair> walks;
  for (const auto& [i, neighbours] : graph.adjacency) {
    for (std::int32_t j : neighbours) {
      const std::int32_t k = walk_chain(i, j, graph.degree, graph.adjacency, segment_ends);
      if (k > i) walks.emplace_back(i, k);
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
