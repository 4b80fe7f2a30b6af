#include <vector>

#include "experimental/graph_model.hpp"
#include "module/functions.hpp"

namespace tavrel::experimental {

// Keeps every node whose degree is not 2 and joins the kept nodes that a chain of degree-2
// nodes, or a direct segment, connects.
SimplificationResult simplify_graph_topological_cgal(DoubleArray nodes, DoubleArray segments) {
  NodeCoordMap coords;
  NodeDegreeMap degree;
  AdjacencyMap adjacency;
  load_graph(nodes, segments, coords, degree, adjacency);

  NodeIdMap node_ids;
  OutputCoordMap output_coords;
  std::vector<NodeTuple> output_nodes;
  keep_key_nodes(degree, coords, node_ids, output_coords, output_nodes);

  const KeyNodeLinks links = link_key_nodes(mapped_nodes(node_ids), adjacency, node_ids);
  return graph_lists_result(output_nodes, link_edges(links, output_coords));
}

}  // namespace tavrel::experimental
