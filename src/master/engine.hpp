#pragma once

// The phases of the master simplification engine: the graph tables and the chain tracing,
// Douglas-Peucker, the Voronoi-cell tolerances, the traced-segment index and the output arrays.
// The CGAL triangulation and AABB tree stay inside their own translation units.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/kernel.hpp"
#include "common/tables.hpp"
#include "master/cell_epsilons.hpp"
#include "module/simplification_result.hpp"

namespace tavrel::master {

using NodeCoordMap = std::unordered_map<std::int64_t, Point>;
using NodeDegreeMap = std::unordered_map<std::int64_t, std::int32_t>;

struct OutSegment {
  std::int64_t v;
  std::size_t row;  // position among the segment rows kept in the tables
};
using OutEdgeMap = std::unordered_map<std::int64_t, std::vector<OutSegment>>;

// The tables built from the node and segment rows. Segment rows that name an id without a node
// row have no coordinates and are left out, so every node that a walk reaches has a node row.
struct MasterGraph {
  NodeCoordMap coords;
  std::vector<std::int64_t> node_row_ids;  // the id of every node row, in row order
  NodeDegreeMap in_degree;
  OutEdgeMap out_edges;  // per node, its out-segments in row order; the out-degree is their count
  std::size_t segment_count = 0;
};

// One traced path, at least two nodes: the node ids in path order and their coordinates.
struct Chain {
  std::vector<std::int64_t> node_ids;
  std::vector<Point> points;
};

// Positions of the points that a simplified polyline keeps, ascending.
using KeptIndices = std::vector<std::size_t>;

MasterGraph build_master_graph(const TableView& nodes, const TableView& segments);

std::vector<Chain> trace_chains(const MasterGraph& graph, double angulo_maximo_desviacion);

void douglas_peucker_mark(const std::vector<Point>& points, std::size_t first, std::size_t last,
                          std::vector<bool>& keep, double eps);
KeptIndices douglas_peucker_simplify(const std::vector<Point>& points, double eps);

NodeEpsilons compute_node_epsilons(const MasterGraph& graph, double factor_epsilon);
double chain_tolerance(const NodeEpsilons& epsilons, const Chain& chain, double factor_ajuste);

// AABB tree over every segment of every traced chain.
class TracedSegmentIndex {
 public:
  explicit TracedSegmentIndex(const std::vector<Chain>& chains);
  ~TracedSegmentIndex();
  TracedSegmentIndex(const TracedSegmentIndex&) = delete;
  TracedSegmentIndex& operator=(const TracedSegmentIndex&) = delete;

  // The kept points, or the chain simplified anew with tolerance 0.5 when a segment of the
  // simplified polyline meets more than two traced segments.
  KeptIndices check_crossings(const Chain& chain, KeptIndices kept);

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
};

SimplificationResult build_master_result(const std::vector<Chain>& chains,
                                         const std::vector<KeptIndices>& kept);

}  // namespace tavrel::master
