#include <CGAL/Bbox_2.h>
#include <CGAL/box_intersection_d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "common/angles.hpp"
#include "common/union_find.hpp"
#include "experimental/graph_model.hpp"
#include "module/functions.hpp"

namespace tavrel::experimental {

namespace {

using SegmentBox = CGAL::Box_intersection_d::Box_with_info_d<double, 2, std::int32_t>;
using SegmentPair = std::uint64_t;  // (i << 32) | j with i < j, so sorting gives (i, j) order

constexpr NodeId kFirstGroupId = 10000000;
// A longer candidate list would take more than 256 MB; beyond it the plain pair loop runs.
constexpr std::size_t kMaxCandidatePairs = std::size_t{1} << 25;

struct TooManyCandidates {};

// CGAL's segment-segment distance over Epick picks the endpoints to measure from by comparing
// cross products in doubles, which for nearly parallel segments can measure from the farther
// end. Two closed segments that do not meet are nearest at an endpoint of one of them, so the
// exact meeting test and the four endpoint distances give the distance soundly.
double segment_squared_distance(const Segment& a, const Segment& b) {
  if (CGAL::do_intersect(a, b)) return 0.0;
  return std::min({CGAL::squared_distance(a.source(), b), CGAL::squared_distance(a.target(), b),
                   CGAL::squared_distance(b.source(), a), CGAL::squared_distance(b.target(), a)});
}

struct PairTest {
  double d2;
  double cos_t;

  bool operator()(const EdgeRecord& a, const EdgeRecord& b) const {
    const double s = segment_squared_distance(a.segment, b.segment);
    if (s > d2) return false;  // a NaN threshold lets the pair go on
    const double dxa = a.p_v.x() - a.p_u.x();
    const double dya = a.p_v.y() - a.p_u.y();
    const double dxb = b.p_v.x() - b.p_u.x();
    const double dyb = b.p_v.y() - b.p_u.y();
    const double h = (dxb * dxb + dyb * dyb) * (dxa * dxa + dya * dya);
    if (h == 0.0) return false;
    const double r = std::abs((dxb * dxa + dyb * dya) / std::sqrt(h));
    return r > cos_t;
  }
};

// The pairs (i, j), i < j, whose bounding boxes, grown by the distance threshold, meet: a
// superset of the pairs within the threshold, in (i, j) order. Empty with `complete` false
// when the boxes cannot be built from finite numbers or the list would grow too long.
struct CandidatePairs {
  bool complete = false;
  std::vector<SegmentPair> pairs;
};

CandidatePairs candidate_pairs(const std::vector<EdgeRecord>& records, double distance_threshold) {
  CandidatePairs result;
  double scale = 0.0;
  for (const EdgeRecord& r : records) {
    scale = std::max({scale, std::abs(r.p_u.x()), std::abs(r.p_u.y()), std::abs(r.p_v.x()),
                      std::abs(r.p_v.y())});
  }
  // The exact test decides; the margin only keeps pairs whose computed distance rounds below
  // the threshold although the boxes would just miss each other.
  const double grow = std::abs(distance_threshold) * (1.0 + 1e-9) + 1e-9 * scale;
  if (!std::isfinite(grow) || !std::isfinite(scale + 2.0 * grow)) return result;

  std::vector<SegmentBox> boxes;
  boxes.reserve(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    const CGAL::Bbox_2 b = records[k].segment.bbox();
    boxes.emplace_back(
        CGAL::Bbox_2(b.xmin() - grow, b.ymin() - grow, b.xmax() + grow, b.ymax() + grow),
        static_cast<std::int32_t>(k));
  }
  try {
    CGAL::box_self_intersection_d(
        boxes.begin(), boxes.end(), [&result](const SegmentBox& a, const SegmentBox& b) {
          if (result.pairs.size() >= kMaxCandidatePairs) throw TooManyCandidates();
          const auto i = static_cast<std::uint64_t>(std::min(a.info(), b.info()));
          const auto j = static_cast<std::uint64_t>(std::max(a.info(), b.info()));
          result.pairs.push_back((i << 32) | j);
        });
  } catch (const TooManyCandidates&) {
    result.pairs.clear();
    result.pairs.shrink_to_fit();
    return result;
  }
  std::sort(result.pairs.begin(), result.pairs.end());
  result.pairs.erase(std::unique(result.pairs.begin(), result.pairs.end()), result.pairs.end());
  result.complete = true;
  return result;
}

// Joins every pair that passes the test, in (i, j) order: the root of i goes under the root
// of j. The order decides the roots, and with them the group numbering.
void join_near_parallel(const std::vector<EdgeRecord>& records, const PairTest& test,
                        double distance_threshold, std::vector<std::int32_t>& parent) {
  const FindRoot find_root(parent);
  auto join = [&](std::int32_t i, std::int32_t j) {
    if (!test(records[i], records[j])) return;
    const std::int32_t ri = find_root(i);
    const std::int32_t rj = find_root(j);
    if (ri != rj) parent[ri] = rj;
  };
  const CandidatePairs candidates = candidate_pairs(records, distance_threshold);
  if (candidates.complete) {
    for (const SegmentPair pair : candidates.pairs) {
      join(static_cast<std::int32_t>(pair >> 32), static_cast<std::int32_t>(pair & 0xffffffffu));
    }
    return;
  }
  const auto count = static_cast<std::int32_t>(records.size());
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    for (std::int32_t j = i + 1; j < count; ++j) join(i, j);
  }
}

// 10000000 + g, unless a node that stays itself has an id in that range: then the groups are
// numbered from just above the largest input node id, so that no two output nodes share an id.
NodeId first_group_id(std::size_t group_count, const std::set<NodeId>& grouped,
                      const NodeDegreeMap& degree) {
  const auto count = static_cast<NodeId>(group_count);
  bool collides = false;
  NodeId largest = std::numeric_limits<NodeId>::min();
  for (const auto& [id, node_degree] : degree) {
    largest = std::max(largest, id);
    if (node_degree != 2 && grouped.count(id) == 0 && id >= kFirstGroupId &&
        id - kFirstGroupId < count) {
      collides = true;
    }
  }
  if (!collides) return kFirstGroupId;
  if (largest > std::numeric_limits<NodeId>::max() - count) {
    throw std::overflow_error("no room for the group node ids above the largest node id");
  }
  return largest + 1;
}

}  // namespace

// Merges segments that lie within `distance_threshold` of each other in nearly the same or the
// opposite direction (to within `angle_threshold_deg`); each group becomes one node at the
// centroid of its end nodes, and the remaining nodes whose degree is not 2 are linked to the
// groups through the chains of degree-2 nodes.
SimplificationResult simplify_graph_parallel_cgal(DoubleArray nodes, DoubleArray segments,
                                                  double distance_threshold,
                                                  double angle_threshold_deg) {
  NodeCoordMap coords;
  NodeDegreeMap degree;
  AdjacencyMap adjacency;
  std::vector<EdgeRecord> records;
  collect_edge_segments(nodes, segments, coords, degree, adjacency, records);
  if (records.empty()) return graph_lists_result({}, {});
  if (records.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::length_error("too many segments");
  }
  const auto count = static_cast<std::int32_t>(records.size());

  std::vector<std::int32_t> parent = singleton_parents(count);
  const PairTest test{distance_threshold * distance_threshold, cos_of_degrees(angle_threshold_deg)};
  // With a NaN cosine no pair can pass, so no pair needs to be looked at.
  if (!std::isnan(test.cos_t)) join_near_parallel(records, test, distance_threshold, parent);
  const ClusterMap clusters = group_by_root(FindRoot(parent), count);

  std::vector<std::set<NodeId>> group_ends;
  std::set<NodeId> grouped;
  for (const auto& entry : clusters) {
    if (entry.second.size() < 2) continue;
    std::set<NodeId>& ends = group_ends.emplace_back();
    for (const std::int32_t k : entry.second) {
      ends.insert(records[k].u);
      ends.insert(records[k].v);
    }
    grouped.insert(ends.begin(), ends.end());
  }
  const NodeId first_id = first_group_id(group_ends.size(), grouped, degree);

  NodeIdMap node_ids;
  OutputCoordMap output_coords;
  std::vector<NodeTuple> output_nodes;
  for (std::size_t g = 0; g < group_ends.size(); ++g) {
    const NodeId id = first_id + static_cast<NodeId>(g);
    // An end node shared by several groups goes to the last of them.
    for (const NodeId e : group_ends[g]) node_ids[e] = id;
    const Coords centroid =
        mean_position(group_ends[g], [&coords](NodeId e) -> const Coords& { return coords.at(e); });
    output_nodes.emplace_back(id, centroid.first, centroid.second);
    output_coords[id] = centroid;
  }
  keep_key_nodes(degree, coords, node_ids, output_coords, output_nodes);

  const KeyNodeLinks links = link_key_nodes(mapped_nodes(node_ids), adjacency, node_ids);
  return graph_lists_result(output_nodes, link_edges(links, output_coords));
}

}  // namespace tavrel::experimental
