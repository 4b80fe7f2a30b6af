// simplify_graph_minkowski_cgal: the edges between skeleton nodes of the exact straight
// skeletons of the segment buffer.

#include <CGAL/create_straight_skeleton_2.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/tables.hpp"
#include "experimental/buffer_union.hpp"
#include "experimental/graph_model.hpp"
#include "module/functions.hpp"

namespace tavrel::experimental {

namespace {

using ExactSkeleton = CGAL::Straight_skeleton_2<ExactKernel>;

// Exact position -> output node id, shared by all polygons of one call, so that skeleton
// vertices at one exact position are one node however their coordinates round.
using SkeletonPointIdMap = std::map<ExactPoint, std::int64_t>;

using ExactFT = ExactKernel::FT;
using ExactRational = std::decay_t<decltype(CGAL::exact(std::declval<ExactFT>()))>;

bool has_even_mantissa(double value) {
  std::uint64_t word;
  std::memcpy(&word, &value, sizeof word);
  return (word & 1) == 0;
}

// The double nearest to the exact value (ties to the even one). CGAL::to_double of a lazy
// number is only the midpoint of its current interval, which can differ between two lazy
// numbers of one exact value and before and after exact evaluation; the nearest double depends
// on the value alone.
double nearest_double(const ExactFT& value) {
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

class SkeletonGraph {
 public:
  // Node ids and edge ids run on over the polygons in the order they are added.
  void add_skeleton(const ExactSkeleton& skeleton) {
    for (auto h = skeleton.halfedges_begin(); h != skeleton.halfedges_end(); ++h) {
      // Both halfedges of an edge between two skeleton nodes pass; the bisectors that reach a
      // contour vertex and the contour edges do not.
      if (!h->is_bisector() || !h->vertex()->is_skeleton() ||
          !h->opposite()->vertex()->is_skeleton()) {
        continue;
      }
      const ExactPoint& p = h->vertex()->point();
      const ExactPoint& q = h->opposite()->vertex()->point();
      const std::int64_t id_p = node_id(p);
      const std::int64_t id_q = node_id(q);
      if (id_p < id_q) {
        // The edge repeats its nodes' doubles: an exact position is converted once, when it
        // gets its id.
        const NodeTuple& node_p = nodes_[id_p];
        const NodeTuple& node_q = nodes_[id_q];
        edges_.emplace_back(static_cast<std::int64_t>(edges_.size()), id_p, id_q,
                            std::get<1>(node_p), std::get<2>(node_p), std::get<1>(node_q),
                            std::get<2>(node_q));
      }
    }
  }

  SimplificationResult result() const { return graph_lists_result(nodes_, edges_); }

 private:
  std::int64_t node_id(const ExactPoint& p) {
    const auto [entry, added] = ids_.emplace(p, static_cast<std::int64_t>(nodes_.size()));
    if (added) nodes_.emplace_back(entry->second, nearest_double(p.x()), nearest_double(p.y()));
    return entry->second;
  }

  SkeletonPointIdMap ids_;
  std::vector<NodeTuple> nodes_;
  std::vector<EdgeTuple> edges_;
};

}  // namespace

SimplificationResult simplify_graph_minkowski_cgal(DoubleArray nodes, DoubleArray segments,
                                                   double radius) {
  NodeCoordMap coords;
  NodeDegreeMap degree;
  AdjacencyMap adjacency;
  std::vector<EdgeRecord> records;
  collect_edge_segments(nodes, segments, coords, degree, adjacency, records,
                        MagnitudeError::kOverflowError);
  require_bounded_length(radius, "radius", MagnitudeError::kOverflowError);

  std::vector<BufferSegment> buffer_segments;
  buffer_segments.reserve(records.size());
  for (const EdgeRecord& record : records) buffer_segments.emplace_back(record.p_u, record.p_v);

  SkeletonGraph graph;
  for (const ExactPolygonWithHoles& polygon : buffer_polygons(buffer_segments, radius)) {
    const std::shared_ptr<ExactSkeleton> skeleton = CGAL::create_interior_straight_skeleton_2(
        polygon.outer_boundary().vertices_begin(), polygon.outer_boundary().vertices_end(),
        polygon.holes_begin(), polygon.holes_end(), ExactKernel());
    // CGAL returns no skeleton when its construction fails; the polygon then adds nothing.
    if (skeleton) graph.add_skeleton(*skeleton);
  }
  return graph.result();
}

}  // namespace tavrel::experimental
