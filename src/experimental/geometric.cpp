#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/row_triangulation.hpp"
#include "common/union_find.hpp"
#include "experimental/graph_model.hpp"
#include "module/functions.hpp"

namespace tavrel::experimental {

namespace {

Point bounded_key_point(NodeId id, const Coords& c) {
  require_bounded_point(c.first, c.second,
                        [id] { return "nodes: key node " + std::to_string(id); });
  return Point(c.first, c.second);
}

}  // namespace

// Merges the nodes whose degree is not 2 that chains of neighbours no farther apart than
// `threshold` join, places each cluster at its members' mean, and links the clusters through
// the chains of degree-2 nodes.
SimplificationResult simplify_graph_geometric_cgal(DoubleArray nodes, DoubleArray segments,
                                                   double threshold) {
  NodeCoordMap coords;
  NodeDegreeMap degree;
  AdjacencyMap adjacency;
  load_graph(nodes, segments, coords, degree, adjacency);

  // Rows follow the degree map's iteration order; they decide the triangulation's insertion
  // order and with it the cluster numbering.
  KeyNodeSet key_nodes;
  std::vector<NodeId> key_ids;
  std::vector<Point> key_points;
  for (const auto& [id, node_degree] : degree) {
    if (node_degree == 2) continue;
    key_nodes.insert(id);
    key_ids.push_back(id);
    key_points.push_back(bounded_key_point(id, coords.at(id)));
  }
  if (key_nodes.empty()) return simplify_graph_topological_cgal(nodes, segments);
  if (key_ids.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("too many key nodes");
  }
  const auto count = static_cast<std::int32_t>(key_ids.size());

  PointTriangulation triangulation;
  EqualPointChain next_equal = insert_rows_with_chain(
      count, [&key_points](std::int32_t row) -> const Point& { return key_points[row]; },
      triangulation);
  std::vector<std::int32_t> parent = singleton_parents(count);
  join_short_edges(triangulation, threshold, parent);
  join_equal_points(next_equal, threshold, parent);
  const ClusterMap clusters = group_by_root(FindRoot(parent), count);

  NodeIdMap node_ids;
  OutputCoordMap output_coords;
  std::vector<NodeTuple> output_nodes;
  NodeId cluster_id = 0;
  for (const auto& entry : clusters) {
    const std::vector<std::int32_t>& members = entry.second;
    for (const std::int32_t row : members) node_ids[key_ids[row]] = cluster_id;
    const Coords centroid = mean_position(
        members, [&](std::int32_t row) -> const Coords& { return coords.at(key_ids[row]); });
    output_nodes.emplace_back(cluster_id, centroid.first, centroid.second);
    output_coords[cluster_id] = centroid;
    ++cluster_id;
  }

  const KeyNodeLinks links = link_key_nodes(key_nodes, adjacency, node_ids);
  return graph_lists_result(output_nodes, link_edges(links, output_coords));
}

}  // namespace tavrel::experimental
