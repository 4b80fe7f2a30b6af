#pragma once

// The graph model shared by the list-form simplifiers: coordinate, degree and adjacency maps
// read from the node and segment tables, one record per accepted segment row, the linking of
// key nodes through chains of other nodes, and the (node list, edge list) form of a result.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/kernel.hpp"
#include "common/tables.hpp"
#include "module/simplification_result.hpp"

namespace tavrel::experimental {

using NodeId = std::int64_t;
using Coords = std::pair<double, double>;

// Hash maps filled in table order; the simplifiers iterate NodeDegreeMap, so its (default
// constructed) container type fixes their node order.
using NodeCoordMap = std::unordered_map<NodeId, Coords>;
using NodeDegreeMap = std::unordered_map<NodeId, std::int32_t>;
using AdjacencyMap = std::unordered_map<NodeId, std::vector<NodeId>>;

struct EdgeRecord {
  std::int64_t edge_id;
  NodeId u;
  NodeId v;
  Point p_u;
  Point p_v;
  Segment segment;
};

using KeyNodeSet = std::set<NodeId>;
// Input node id -> the id of the output node that it becomes.
using NodeIdMap = std::map<NodeId, NodeId>;
// Pairs (a, b) of output node ids with a < b.
using KeyNodeLinks = std::set<std::pair<NodeId, NodeId>>;
using OutputCoordMap = std::map<NodeId, Coords>;

using NodeTuple = std::tuple<NodeId, double, double>;
using EdgeTuple = std::tuple<std::int64_t, NodeId, NodeId, double, double, double, double>;

// Checks the shapes of both tables (nodes first), then fills the three maps: a repeated node id
// keeps its last row, a segment row naming an absent node is skipped, a self loop counts twice.
// Throws std::invalid_argument for an id cell that is NaN or outside the int64 range.
void load_graph(const DoubleArray& nodes, const DoubleArray& segments, NodeCoordMap& coords,
                NodeDegreeMap& degree, AdjacencyMap& adjacency);

// load_graph, then one record per accepted segment row, in row order. The records' coordinates
// feed CGAL geometry, so a non-finite coordinate of an accepted row's node throws
// std::invalid_argument, and one beyond the magnitude bound the error that `kind` names.
void collect_edge_segments(const DoubleArray& nodes, const DoubleArray& segments,
                           NodeCoordMap& coords, NodeDegreeMap& degree, AdjacencyMap& adjacency,
                           std::vector<EdgeRecord>& records,
                           MagnitudeError kind = MagnitudeError::kValueError);

// The pairs of output ids of key nodes that are adjacent or joined through chains of non-key
// nodes; pairs of two equal output ids are left out.
KeyNodeLinks link_key_nodes(const KeyNodeSet& key_nodes, const AdjacencyMap& adjacency,
                            const NodeIdMap& node_ids);

// Every node whose degree is not 2 and that has no output id yet stays itself: output id = its
// id, output coordinates = its own, one node tuple each, appended in NodeDegreeMap order.
void keep_key_nodes(const NodeDegreeMap& degree, const NodeCoordMap& coords, NodeIdMap& node_ids,
                    OutputCoordMap& output_coords, std::vector<NodeTuple>& output_nodes);

// The input ids that have an output id.
KeyNodeSet mapped_nodes(const NodeIdMap& node_ids);

// One edge per link in ascending pair order, edge ids 0, 1, 2, ..., with the coordinates that
// `output_coords` (a NodeCoordMap or an OutputCoordMap) gives the two output nodes.
template <class CoordLookup>
std::vector<EdgeTuple> link_edges(const KeyNodeLinks& links, const CoordLookup& output_coords) {
  std::vector<EdgeTuple> edges;
  edges.reserve(links.size());
  std::int64_t edge_id = 0;
  for (const auto& [a, b] : links) {
    const Coords& pa = output_coords.at(a);
    const Coords& pb = output_coords.at(b);
    edges.emplace_back(edge_id++, a, b, pa.first, pa.second, pb.first, pb.second);
  }
  return edges;
}

// The mean of the coordinates that `coords_of` gives the members, each sum running in member
// order from 0.0 and divided by the member count: the position of a merged output node.
template <class Members, class CoordsOf>
Coords mean_position(const Members& members, const CoordsOf& coords_of) {
  double sum_x = 0.0;
  double sum_y = 0.0;
  for (const auto& member : members) {
    const Coords& c = coords_of(member);
    sum_x += c.first;
    sum_y += c.second;
  }
  const double n = static_cast<double>(members.size());
  return Coords(sum_x / n, sum_y / n);
}

// The GraphLists tuple (list of node tuples, list of edge tuples).
pybind11::tuple graph_lists(const std::vector<NodeTuple>& nodes,
                            const std::vector<EdgeTuple>& edges);

// A result holding the GraphLists of the two vectors and empty lineage maps.
SimplificationResult graph_lists_result(const std::vector<NodeTuple>& nodes,
                                        const std::vector<EdgeTuple>& edges);

}  // namespace tavrel::experimental
