// simplify_graph_minkowski_cgal: the edges between skeleton nodes of the exact straight
// skeletons of the segment buffer.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "common/tables.hpp"
#include "experimental/buffer_union.hpp"
#include "experimental/graph_model.hpp"
#include "experimental/nearest_double.hpp"
#include "experimental/skeleton_build.hpp"
#include "experimental/vertex_merge.hpp"
#include "module/functions.hpp"

namespace tavrel::experimental {

namespace {

// Exact position -> output node id, shared by all polygons of one call, so that skeleton
// vertices at one exact position are one node however their coordinates round.
using SkeletonPointIdMap = std::map<ExactPoint, std::int64_t>;

class SkeletonGraph {
 public:
  // Node ids run on over the polygons in the order they are added.
  void add_skeleton(const ExactSkeleton& skeleton) {
    for (auto h = skeleton.halfedges_begin(); h != skeleton.halfedges_end(); ++h) {
      // Both halfedges of an edge between two skeleton nodes pass; the bisectors that reach a
      // contour vertex and the contour edges do not.
      if (!h->is_bisector() || !h->vertex()->is_skeleton() ||
          !h->opposite()->vertex()->is_skeleton()) {
        continue;
      }
      const std::int64_t id_p = node_id(h->vertex()->point());
      const std::int64_t id_q = node_id(h->opposite()->vertex()->point());
      halfedges_.emplace_back(id_p, id_q);
    }
  }

  // Each edge is listed once, at the first halfedge that points to its end with the smaller id,
  // with edge ids 0, 1, 2, ... in that order. The nodes that are one place are first made one
  // node, at the position of their lowest id (see merged_vertex_representatives): a group's
  // lowest id is the first of its nodes to be seen, so the groups keep the order of their lowest
  // ids. Only nodes at an end of a listed edge are output.
  SimplificationResult result(double min_length) const {
    if (nodes_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw std::length_error("more than 2147483647 skeleton nodes");
    }
    const std::vector<std::int32_t> group = merged_vertex_representatives(
        static_cast<std::int32_t>(nodes_.size()), halfedges_,
        [this](std::int32_t id) {
          return VertexPosition{std::get<1>(nodes_[id]), std::get<2>(nodes_[id])};
        },
        min_length);
    auto group_of = [&group](std::int64_t id) { return group.empty() ? id : group[id]; };

    std::vector<std::pair<std::int64_t, std::int64_t>> listed_groups;
    std::set<std::pair<std::int64_t, std::int64_t>> listed;
    std::vector<bool> on_edge(nodes_.size(), false);
    for (const auto& [p, q] : halfedges_) {
      const std::int64_t a = group_of(p);
      const std::int64_t b = group_of(q);
      if (a >= b || !listed.emplace(a, b).second) continue;
      listed_groups.emplace_back(a, b);
      on_edge[a] = on_edge[b] = true;
    }
    std::vector<std::int64_t> output_id(nodes_.size(), -1);
    std::vector<NodeTuple> nodes;
    for (std::size_t id = 0; id < nodes_.size(); ++id) {
      if (!on_edge[id]) continue;
      output_id[id] = static_cast<std::int64_t>(nodes.size());
      nodes.emplace_back(output_id[id], std::get<1>(nodes_[id]), std::get<2>(nodes_[id]));
    }
    // The edge repeats its nodes' doubles: an exact position is converted once, when it gets
    // its id.
    std::vector<EdgeTuple> edges;
    edges.reserve(listed_groups.size());
    for (const auto& [a, b] : listed_groups) {
      const std::int64_t u = output_id[a];
      const std::int64_t v = output_id[b];
      edges.emplace_back(static_cast<std::int64_t>(edges.size()), u, v, std::get<1>(nodes[u]),
                         std::get<2>(nodes[u]), std::get<1>(nodes[v]), std::get<2>(nodes[v]));
    }
    return graph_lists_result(nodes, edges);
  }

 private:
  std::int64_t node_id(const ExactPoint& p) {
    const auto [entry, added] = ids_.emplace(p, static_cast<std::int64_t>(nodes_.size()));
    if (added) nodes_.emplace_back(entry->second, nearest_double(p.x()), nearest_double(p.y()));
    return entry->second;
  }

  SkeletonPointIdMap ids_;
  std::vector<NodeTuple> nodes_;
  // (id of the target, id of the source) of every kept halfedge, in skeleton order.
  std::vector<std::pair<std::int64_t, std::int64_t>> halfedges_;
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
    // A polygon whose skeleton CGAL cannot build adds nothing.
    if (const std::shared_ptr<ExactSkeleton> skeleton = build_exact_skeleton(polygon)) {
      graph.add_skeleton(*skeleton);
    }
  }
  return graph.result(short_edge_length(radius));
}

}  // namespace tavrel::experimental
