/*
 * Turns the node and segment tables into coordinate, degree and adjacency maps, and optionally
 * into one geometry record per accepted segment row. Once a simplifier has filled `node_ids`, it
 * derives output edges by walking from each key node through chains of other nodes until the next
 * key node. Nodes still without an output id can keep their own identity. The finished node and
 * edge vectors are then packed as Python lists. Both loaders skip a segment row under the same
 * rule, so the records line up with the adjacency built from the same rows.
 */
#include "experimental/graph_model.hpp"

#include <pybind11/stl.h>

#include <algorithm>
#include <queue>
#include <stdexcept>
#include <string>

namespace tavrel::experimental {

namespace {

struct SegmentEnds {
  std::int64_t edge_id;
  NodeId u;
  NodeId v;
};

SegmentEnds segment_ends(const TableView& segment_rows, pybind11::ssize_t row) {
  // The id cells are converted in column order, so a bad edge_id is reported before a bad u or v.
  return {id_from_cell(segment_rows(row, 0), "segments", row, "edge_id"),
          id_from_cell(segment_rows(row, 1), "segments", row, "u"),
          id_from_cell(segment_rows(row, 2), "segments", row, "v")};
}

Point bounded_point(const NodeCoordMap& coords, NodeId id, pybind11::ssize_t segment_row,
                    MagnitudeError kind) {
  // Callers pass only ids already found in `coords`, so this lookup does not throw.
  const Coords& c = coords.at(id);
  require_bounded_point(
      c.first, c.second,
      [id, segment_row] {
        return row_label("segments", segment_row) + ": node " + std::to_string(id);
      },
      kind);
  return Point(c.first, c.second);
}

}  // namespace

void load_graph(const DoubleArray& nodes, const DoubleArray& segments, NodeCoordMap& coords,
                NodeDegreeMap& degree, AdjacencyMap& adjacency) {
  const TablePair tables = read_graph_tables(nodes, segments);
  const TableView& node_rows = tables.first;
  const TableView& segment_rows = tables.second;

  for (pybind11::ssize_t i = 0; i < node_rows.rows; ++i) {
    const NodeId id = id_from_cell(node_rows(i, 0), "nodes", i, "id");
    // A repeated id overwrites the earlier row's coordinates, so its last row wins. Its degree is
    // reset before any segment has been counted.
    coords[id] = Coords(node_rows(i, 1), node_rows(i, 2));
    degree[id] = 0;
  }
  // Every node row is read before any segment row, so whether a row is accepted does not
  // depend on where its nodes stand in the node table.
  for (pybind11::ssize_t j = 0; j < segment_rows.rows; ++j) {
    const SegmentEnds ends = segment_ends(segment_rows, j);
    if (coords.count(ends.u) == 0 || coords.count(ends.v) == 0) continue;
    // For a self loop (u == v), the node lists itself twice and its degree rises by 2.
    adjacency[ends.u].push_back(ends.v);
    adjacency[ends.v].push_back(ends.u);
    ++degree[ends.u];
    ++degree[ends.v];
  }
}

void collect_edge_segments(const DoubleArray& nodes, const DoubleArray& segments,
                           NodeCoordMap& coords, NodeDegreeMap& degree, AdjacencyMap& adjacency,
                           std::vector<EdgeRecord>& records, MagnitudeError kind) {
  load_graph(nodes, segments, coords, degree, adjacency);
  // The buffer is requested a second time only to walk the segment rows again. Since `coords` is
  // now filled, the same rows are accepted as in load_graph.
  const TableView segment_rows = read_graph_tables(nodes, segments).second;
  for (pybind11::ssize_t j = 0; j < segment_rows.rows; ++j) {
    const SegmentEnds ends = segment_ends(segment_rows, j);
    if (coords.count(ends.u) == 0 || coords.count(ends.v) == 0) continue;
    // Only nodes of accepted rows are checked, and u is checked before v.
    const Point p_u = bounded_point(coords, ends.u, j, kind);
    const Point p_v = bounded_point(coords, ends.v, j, kind);
    records.push_back({ends.edge_id, ends.u, ends.v, p_u, p_v, Segment(p_u, p_v)});
  }
}

KeyNodeLinks link_key_nodes(const KeyNodeSet& key_nodes, const AdjacencyMap& adjacency,
                            const NodeIdMap& node_ids) {
  KeyNodeLinks links;
  // Shared by all searches: a chain walked from one end is not walked again from the other.
  std::set<std::pair<NodeId, NodeId>> seen;
  for (const NodeId start : key_nodes) {
    const auto start_id = node_ids.find(start);
    // A key node with no output id starts no search and links to nothing.
    if (start_id == node_ids.end()) continue;
    const NodeId j = start_id->second;
    std::set<NodeId> visited{start};
    std::queue<NodeId> queue;
    queue.push(start);
    while (!queue.empty()) {
      const NodeId e = queue.front();
      queue.pop();
      const auto neighbours = adjacency.find(e);
      if (neighbours == adjacency.end()) continue;
      for (const NodeId f : neighbours->second) {
        if (visited.count(f) != 0) continue;
        // The step is stored as (min, max), so walking a chain from its other end meets the same
        // key and stops.
        const std::pair<NodeId, NodeId> step(std::min(e, f), std::max(e, f));
        if (seen.count(step) != 0) continue;
        // Example: a start in cluster 3 reaching a key node of cluster 1 adds the link (1, 3). If
        // both nodes are in cluster 3, the chain adds nothing.
        if (key_nodes.count(f) != 0) {
          // A chain ends at the first key node on it; that node is never entered.
          const auto end_id = node_ids.find(f);
          if (end_id == node_ids.end()) continue;
          const NodeId i = end_id->second;
          if (i != j) links.emplace(std::min(i, j), std::max(i, j));
          seen.insert(step);
        } else {
          visited.insert(f);
          queue.push(f);
          seen.insert(step);
        }
      }
    }
  }
  return links;
}

void keep_key_nodes(const NodeDegreeMap& degree, const NodeCoordMap& coords, NodeIdMap& node_ids,
                    OutputCoordMap& output_coords, std::vector<NodeTuple>& output_nodes) {
  for (const auto& [id, node_degree] : degree) {
    // Nodes that a simplifier has already mapped, for example merged ones, keep their existing
    // mapping.
    if (node_degree == 2 || node_ids.count(id) != 0) continue;
    const Coords& c = coords.at(id);
    node_ids[id] = id;
    output_coords[id] = c;
    output_nodes.emplace_back(id, c.first, c.second);
  }
}

KeyNodeSet mapped_nodes(const NodeIdMap& node_ids) {
  KeyNodeSet keys;
  // The map iterates in ascending order, so the end hint makes each insertion amortized constant.
  for (const auto& entry : node_ids) keys.insert(keys.end(), entry.first);
  return keys;
}

pybind11::tuple graph_lists(const std::vector<NodeTuple>& nodes,
                            const std::vector<EdgeTuple>& edges) {
  // The vectors of tuples become Python lists of tuples through the STL casters included above.
  return pybind11::make_tuple(pybind11::cast(nodes), pybind11::cast(edges));
}

SimplificationResult graph_lists_result(const std::vector<NodeTuple>& nodes,
                                        const std::vector<EdgeTuple>& edges) {
  return SimplificationResult{graph_lists(nodes, edges), {}, {}};
}

}  // namespace tavrel::experimental
