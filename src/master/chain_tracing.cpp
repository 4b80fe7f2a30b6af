#include <algorithm>
#include <cmath>
#include <set>

#include "common/angles.hpp"
#include "master/engine.hpp"

namespace tavrel::master {

namespace {

using JunctionSet = std::set<std::int64_t>;

std::int32_t degree_of(const NodeDegreeMap& degrees, std::int64_t id) {
  const auto it = degrees.find(id);
  return it == degrees.end() ? 0 : it->second;
}

std::size_t out_degree_of(const OutEdgeMap& out_edges, std::int64_t id) {
  const auto it = out_edges.find(id);
  return it == out_edges.end() ? 0 : it->second.size();
}

// Cuts when the turn at b, from a-b to b-c, exceeds the maximum angle whose cosine is c, that is
// when dot < c * sqrt(l1 * l2), compared on squares. A NaN c takes the second branch and never
// cuts; a zero-length side never cuts.
class AngleTest {
 public:
  explicit AngleTest(double angulo_maximo_desviacion)
      : c_(cos_of_degrees(angulo_maximo_desviacion)), c2_(c_ * c_) {}

  bool cuts(const Point& a, const Point& b, const Point& c) const {
    const double d1x = b.x() - a.x();
    const double d1y = b.y() - a.y();
    const double l1 = d1x * d1x + d1y * d1y;
    if (!(l1 > 0.0)) return false;
    const double d2x = c.x() - b.x();
    const double d2y = c.y() - b.y();
    const double l2 = d2x * d2x + d2y * d2y;
    if (!(l2 > 0.0)) return false;
    const double dot = d2x * d1x + d2y * d1y;
    const double p = (l1 * c2_) * l2;
    if (c_ >= 0.0) return dot < 0.0 || p > dot * dot;
    return dot < 0.0 && dot * dot > p;
  }

 private:
  double c_;
  double c2_;
};

// Segment rows are marked as they are taken, not their edge ids: several rows may share an id.
struct Tracer {
  const MasterGraph& graph;
  const AngleTest angle_test;
  JunctionSet junctions;
  std::vector<bool> row_taken;
  std::size_t taken_count = 0;
  std::vector<std::int64_t> break_nodes;
  std::vector<Chain> chains;

  void append(Chain& chain, std::int64_t id) const {
    chain.node_ids.push_back(id);
    chain.points.push_back(graph.coords.at(id));
  }

  void take(const OutSegment& segment) {
    row_taken[segment.row] = true;
    ++taken_count;
  }

  const OutSegment* first_out_segment(std::int64_t id) const {
    const auto out = graph.out_edges.find(id);
    if (out == graph.out_edges.end() || out->second.empty()) return nullptr;
    return &out->second.front();
  }

  // Iterative: a walk can be as long as the graph.
  void walk(std::int64_t start, const OutSegment& first) {
    Chain chain;
    append(chain, start);
    append(chain, first.v);
    take(first);
    std::int64_t current = first.v;
    while (junctions.count(current) == 0) {
      const OutSegment* next = first_out_segment(current);
      if (next == nullptr) break;
      // A node that is not a junction has a single in-segment, so only one walk reaches it and
      // no segment is taken twice; stopping at a taken one makes that an upper bound on the walk.
      if (row_taken[next->row]) break;
      const std::size_t n = chain.points.size();
      if (angle_test.cuts(chain.points[n - 2], chain.points[n - 1], graph.coords.at(next->v))) {
        break_nodes.push_back(current);
        break;
      }
      append(chain, next->v);
      take(*next);
      current = next->v;
    }
    chains.push_back(std::move(chain));
  }

  void start_chains_at(std::int64_t junction) {
    const auto out = graph.out_edges.find(junction);
    if (out == graph.out_edges.end()) return;
    for (const OutSegment& segment : out->second) {
      if (!row_taken[segment.row]) walk(junction, segment);
    }
  }

  // Once no walk is cut, a row is left only on a ring of nodes with one in- and one out-segment
  // each, none a junction: the in-segment of such a node is untaken too, or the walk that took
  // it would have gone on or been cut there. Each ring gets one junction, its node with the
  // earliest node row; the claim marks keep the ring's later nodes from being picked again.
  std::vector<std::int64_t> ring_junctions() const {
    std::vector<bool> claimed(row_taken.size(), false);
    std::vector<std::int64_t> found;
    for (const std::int64_t id : graph.node_row_ids) {
      const OutSegment* next = first_out_segment(id);
      if (next == nullptr || row_taken[next->row] || claimed[next->row]) continue;
      found.push_back(id);
      while (next != nullptr && !row_taken[next->row] && !claimed[next->row]) {
        claimed[next->row] = true;
        next = first_out_segment(next->v);
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // The junctions that start chains in the next pass, ascending: the nodes where walks of this
  // pass were cut, or else the ring junctions while rows are left.
  std::vector<std::int64_t> next_starts() {
    std::vector<std::int64_t> starts;
    starts.swap(break_nodes);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    if (starts.empty() && taken_count < row_taken.size()) starts = ring_junctions();
    junctions.insert(starts.begin(), starts.end());
    return starts;
  }
};

}  // namespace

MasterGraph build_master_graph(const TableView& nodes, const TableView& segments) {
  MasterGraph graph;
  graph.coords.reserve(static_cast<std::size_t>(nodes.rows));
  graph.node_row_ids.reserve(static_cast<std::size_t>(nodes.rows));
  for (pybind11::ssize_t i = 0; i < nodes.rows; ++i) {
    const std::int64_t id = id_from_cell(nodes(i, 0), "nodes", i, "id");
    require_table_point(nodes(i, 1), nodes(i, 2), "nodes", i);
    graph.coords[id] = Point(nodes(i, 1), nodes(i, 2));
    graph.node_row_ids.push_back(id);
  }
  for (pybind11::ssize_t j = 0; j < segments.rows; ++j) {
    // Edge ids reach no output (segments are numbered anew), but a cell that is no id is refused.
    id_from_cell(segments(j, 0), "segments", j, "edge_id");
    const std::int64_t u = id_from_cell(segments(j, 1), "segments", j, "u");
    const std::int64_t v = id_from_cell(segments(j, 2), "segments", j, "v");
    if (graph.coords.count(u) == 0 || graph.coords.count(v) == 0) continue;
    graph.in_degree[v] += 1;
    graph.out_edges[u].push_back({v, graph.segment_count});
    ++graph.segment_count;
  }
  return graph;
}

std::vector<Chain> trace_chains(const MasterGraph& graph, double angulo_maximo_desviacion) {
  Tracer tracer{graph, AngleTest(angulo_maximo_desviacion), {}, {}, 0, {}, {}};
  tracer.row_taken.assign(graph.segment_count, false);
  for (const std::int64_t id : graph.node_row_ids) {
    if (degree_of(graph.in_degree, id) != 1 || out_degree_of(graph.out_edges, id) != 1) {
      tracer.junctions.insert(id);
    }
  }

  // Every pass visits the junctions in ascending order. After a pass every out-segment of its
  // junctions is taken, so a further pass starts chains only at the nodes just made junctions:
  // visiting those alone, in ascending order, gives the same chains in the same order. Every
  // later pass starts only at nodes with an untaken out-segment, so the passes end.
  std::vector<std::int64_t> starts(tracer.junctions.begin(), tracer.junctions.end());
  // A graph of rings alone has no junction at first, so the first pass may be empty.
  do {
    for (const std::int64_t junction : starts) tracer.start_chains_at(junction);
    starts = tracer.next_starts();
  } while (!starts.empty());
  return std::move(tracer.chains);
}

}  // namespace tavrel::master
