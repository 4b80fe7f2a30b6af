// minkowski_guided_simplify: the skeleton paths of the segment buffer that the input graph's
// chains ask for, between the skeleton nodes nearest to the chains' end nodes.

#include <CGAL/Orthogonal_k_neighbor_search.h>
#include <CGAL/Search_traits_2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/kernel.hpp"
#include "common/tables.hpp"
#include "experimental/buffer_union.hpp"
#include "experimental/guided_graph.hpp"
#include "experimental/guided_skeleton.hpp"
#include "experimental/nearest_double.hpp"
#include "experimental/vertex_merge.hpp"
#include "module/functions.hpp"

namespace py = pybind11;

namespace tavrel::experimental {

namespace {

using SearchTraits = CGAL::Search_traits_2<Kernel>;
using NeighborSearch = CGAL::Orthogonal_k_neighbor_search<SearchTraits>;
using KdTree = NeighborSearch::Tree;
using Splitter = CGAL::Sliding_midpoint<SearchTraits>;

using NodeSnapMap = std::map<std::int32_t, std::int32_t>;

constexpr std::int64_t kMaxIndex = std::numeric_limits<std::int32_t>::max();

struct GuidedInput {
  py::detail::unchecked_reference<double, 1> x;
  py::detail::unchecked_reference<double, 1> y;
  py::detail::unchecked_reference<long, 1> start;
  py::detail::unchecked_reference<long, 1> end;
  std::int32_t n;
  py::ssize_t m;
};

void require_index(long value, const char* array, py::ssize_t k, std::int32_t n) {
  if (value < 0 || value >= n) {
    throw std::out_of_range(std::string(array) + "[" + std::to_string(k) + "] = " +
                            std::to_string(value) + " is outside [0, " + std::to_string(n) + ")");
  }
}

// The one-dimensional views in argument order (the first array that is not one-dimensional
// raises), then every precondition that the reads below rely on, before any work.
GuidedInput read_guided_input(const DoubleArray& nodes_x, const DoubleArray& nodes_y,
                              const IndexArray& seg_start, const IndexArray& seg_end,
                              double radius) {
  GuidedInput in{nodes_x.unchecked<1>(),
                 nodes_y.unchecked<1>(),
                 seg_start.unchecked<1>(),
                 seg_end.unchecked<1>(),
                 0,
                 0};
  const py::ssize_t n = in.x.shape(0);
  in.m = in.start.shape(0);
  if (in.y.shape(0) < n) {
    throw std::invalid_argument("nodes_y has " + std::to_string(in.y.shape(0)) +
                                " elements, fewer than the " + std::to_string(n) + " of nodes_x");
  }
  if (in.end.shape(0) < in.m) {
    throw std::invalid_argument("seg_end has " + std::to_string(in.end.shape(0)) +
                                " elements, fewer than the " + std::to_string(in.m) +
                                " of seg_start");
  }
  if (n > kMaxIndex) throw std::length_error("more than 2147483647 nodes");
  in.n = static_cast<std::int32_t>(n);
  for (py::ssize_t k = 0; k < in.m; ++k) {
    require_index(in.start(k), "seg_start", k, in.n);
    require_index(in.end(k), "seg_end", k, in.n);
  }
  for (std::int32_t i = 0; i < in.n; ++i) {
    require_bounded_point(
        in.x(i), in.y(i), [i] { return "node " + std::to_string(i); },
        MagnitudeError::kOverflowError);
  }
  require_bounded_length(radius, "radius", MagnitudeError::kOverflowError);
  return in;
}

py::tuple empty_float_graph() {
  return py::make_tuple(py::array_t<double>(0), py::array_t<double>(0), py::array_t<double>(0),
                        py::array_t<double>(0));
}

// Adds the skeleton of the polygon converted to doubles. Rounding can leave a polygon whose
// double skeleton CGAL cannot build (a tiny hole whose vertices round onto one line); the exact
// polygon's skeleton is then taken instead, every position at its nearest double. A polygon
// whose exact skeleton fails too adds nothing.
void add_skeleton(const ExactPolygonWithHoles& exact, SkeletonVertexList& vertices,
                  SkeletonNodeList& nodes, SkeletonAdjacencyMap& adjacency) {
  if (const std::shared_ptr<Skeleton> built = build_skeleton(convert_polygon_to_double(exact))) {
    add_skeleton_graph(*built, [](const Point& p) { return p; }, vertices, nodes, adjacency);
  } else if (const std::shared_ptr<ExactSkeleton> exact_built = build_exact_skeleton(exact)) {
    auto to_point = [](const ExactPoint& p) {
      return Point(nearest_double(p.x()), nearest_double(p.y()));
    };
    add_skeleton_graph(*exact_built, to_point, vertices, nodes, adjacency);
  }
}

// Node -> the skeleton node nearest to it; among skeleton nodes at the position found, the
// lowest index. Nodes get no entry when there is no skeleton node at all.
NodeSnapMap snap_nodes(const GuidedInput& in, const SkeletonVertexList& vertices,
                       const SkeletonNodeList& skeleton_nodes) {
  NodeSnapMap snap;
  if (skeleton_nodes.empty()) return snap;
  // The first index at each position. Points compare as doubles (so -0.0 and 0.0 are one
  // position); a non-finite point could break the map's ordering, and equals no query result.
  std::map<Point, std::int32_t> lowest_index;
  std::vector<Point> points;
  points.reserve(skeleton_nodes.size());
  for (const std::int32_t v : skeleton_nodes) {
    const Point& p = vertices[v];
    points.push_back(p);
    if (std::isfinite(p.x()) && std::isfinite(p.y())) lowest_index.emplace(p, v);
  }
  const KdTree tree(points.begin(), points.end(), Splitter(10));
  for (std::int32_t i = 0; i < in.n; ++i) {
    const NeighborSearch search(tree, Point(in.x(i), in.y(i)), 1, 0.0, true);
    if (search.begin() == search.end()) continue;
    const auto found = lowest_index.find(search.begin()->first);
    if (found != lowest_index.end()) snap[i] = found->second;
  }
  return snap;
}

// Breadth-first search over the skeleton graph with a parent per vertex (-1 for the start,
// kUnseen for vertices not reached yet; only touched entries are reset afterwards, so a search
// costs what it explores). Inserts the edges of the path found into `kept`.
class PathSearch {
 public:
  explicit PathSearch(const SkeletonAdjacencyMap& adjacency, std::size_t vertex_count)
      : adjacency_(adjacency), parent_(vertex_count, kUnseen) {}

  void add_shortest_path(std::int32_t s, std::int32_t g, KeptSkeletonEdges& kept) {
    std::queue<std::int32_t> queue;
    visit(s, -1, queue);
    bool reached = false;
    while (!queue.empty()) {
      const std::int32_t c = queue.front();
      queue.pop();
      if (c == g) {
        reached = true;
        break;
      }
      const auto neighbours = adjacency_.find(c);
      if (neighbours == adjacency_.end()) continue;
      for (std::int32_t v : neighbours->second) {
        if (parent_[v] == kUnseen) visit(v, c, queue);
      }
    }
    if (reached) {
      for (std::int32_t v = g; parent_[v] != -1; v = parent_[v]) {
        kept.insert(std::minmax(parent_[v], v));
      }
    }
    for (std::int32_t v : touched_) parent_[v] = kUnseen;
    touched_.clear();
  }

 private:
  static constexpr std::int32_t kUnseen = -2;

  void visit(std::int32_t v, std::int32_t parent, std::queue<std::int32_t>& queue) {
    parent_[v] = parent;
    touched_.push_back(v);
    queue.push(v);
  }

  const SkeletonAdjacencyMap& adjacency_;
  std::vector<std::int32_t> parent_;
  std::vector<std::int32_t> touched_;
};

py::tuple coord_arrays(const GuidedOutput& out) {
  return py::make_tuple(py::array_t<double>(out.x.size(), out.x.data()),
                        py::array_t<double>(out.y.size(), out.y.data()),
                        py::array_t<std::int64_t>(out.start.size(), out.start.data()),
                        py::array_t<std::int64_t>(out.end.size(), out.end.data()));
}

}  // namespace

SimplificationResult minkowski_guided_simplify(DoubleArray nodes_x, DoubleArray nodes_y,
                                               IndexArray seg_start, IndexArray seg_end,
                                               double radius) {
  const GuidedInput in = read_guided_input(nodes_x, nodes_y, seg_start, seg_end, radius);

  const GuidedGraph graph = build_guided_graph(in.n, in.m, in.start, in.end);
  std::vector<BufferSegment> segments;
  segments.reserve(in.m);
  for (py::ssize_t k = 0; k < in.m; ++k) {
    const long s = in.start(k);
    const long e = in.end(k);
    segments.emplace_back(Point(in.x(s), in.y(s)), Point(in.x(e), in.y(e)));
  }

  const std::vector<ExactPolygonWithHoles> polygons = buffer_polygons(segments, radius);
  if (polygons.empty()) return SimplificationResult{empty_float_graph(), {}, {}};

  SkeletonVertexList vertices;
  SkeletonNodeList skeleton_nodes;
  SkeletonAdjacencyMap skeleton_adjacency;
  for (const ExactPolygonWithHoles& polygon : polygons) {
    add_skeleton(polygon, vertices, skeleton_nodes, skeleton_adjacency);
  }

  const NodeSnapMap snap = snap_nodes(in, vertices, skeleton_nodes);
  auto snapped = [&snap](std::int32_t node) {
    const auto found = snap.find(node);
    return found == snap.end() ? 0 : found->second;
  };

  // Equal (start, goal) pairs give equal paths, and a chain is walked from each of its nodes:
  // each pair is searched once.
  KeptSkeletonEdges kept;
  PathSearch search(skeleton_adjacency, vertices.size());
  std::set<IndexPair> searched;
  for (const IndexPair& walk : chain_walks(graph, in.x, in.y)) {
    const std::int32_t s = snapped(walk.first);
    const std::int32_t g = snapped(walk.second);
    if (s == g || !searched.emplace(s, g).second) continue;
    search.add_shortest_path(s, g, kept);
  }

  const std::vector<std::int32_t> representative = merged_vertex_representatives(
      static_cast<std::int32_t>(vertices.size()), kept,
      [&vertices](std::int32_t v) { return VertexPosition{vertices[v].x(), vertices[v].y()}; },
      short_edge_length(radius));
  if (!representative.empty()) kept = join_represented_vertices(kept, representative);

  return SimplificationResult{coord_arrays(number_kept_edges(kept, vertices)), {}, {}};
}

}  // namespace tavrel::experimental
