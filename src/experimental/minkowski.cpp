// simplify_graph_minkowski_cgal: the edges between skeleton nodes of the exact straight
// skeletons of the segment buffer.

#include <CGAL/create_straight_skeleton_2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "common/tables.hpp"
#include "experimental/buffer_union.hpp"
#include "experimental/graph_model.hpp"
#include "experimental/nearest_double.hpp"
#include "module/functions.hpp"

namespace tavrel::experimental {

namespace {

using ExactSkeleton = CGAL::Straight_skeleton_2<ExactKernel>;

// Exact position -> output node id, shared by all polygons of one call, so that skeleton
// vertices at one exact position are one node however their coordinates round.
using SkeletonPointIdMap = std::map<ExactPoint, std::int64_t>;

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
