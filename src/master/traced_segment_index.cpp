#include <cstddef>
#include <vector>

#include "common/segment_tree.hpp"
#include "master/engine.hpp"

namespace tavrel::master {

namespace {

constexpr double kRecheckTolerance = 0.5;
// A simplified segment that meets more traced segments than this sends its chain back.
constexpr std::size_t kMostHits = 2;

// Collects the ids of the traced segments that meet the query, like all_intersected_primitives,
// but ends the traversal as soon as the list holds `limit` ids: a junction where k traced
// segments meet is touched by every simplified segment that starts there, and collecting all
// k hits for each of them would cost k * k.
class HitCollector {
 public:
  using Node = CGAL::AABB_node<SegmentTraits>;

  HitCollector(const SegmentTraits& traits, std::vector<SegmentPrimitive::Id>& hits,
               std::size_t limit)
      : traits_(traits), hits_(hits), limit_(limit) {}

  bool go_further() const { return hits_.size() < limit_; }

  void intersection(const Segment& query, const SegmentPrimitive& primitive) {
    if (go_further() && traits_.do_intersect_object()(query, primitive)) {
      hits_.push_back(primitive.id());
    }
  }

  bool do_intersect(const Segment& query, const Node& node) const {
    return traits_.do_intersect_object()(query, node.bbox());
  }

 private:
  const SegmentTraits& traits_;
  std::vector<SegmentPrimitive::Id>& hits_;
  std::size_t limit_;
};

std::vector<Segment> traced_segments(const std::vector<Chain>& chains) {
  std::vector<Segment> segments;
  for (const Chain& chain : chains) {
    for (std::size_t k = 1; k < chain.points.size(); ++k) {
      segments.emplace_back(chain.points[k - 1], chain.points[k]);
    }
  }
  return segments;
}

}  // namespace

struct TracedSegmentIndex::Tree {
  // The tree refers to the segments through iterators, so they are built first and outlive it.
  std::vector<Segment> segments;
  SegmentTree tree;
  std::vector<SegmentPrimitive::Id> hits;

  explicit Tree(const std::vector<Chain>& chains)
      : segments(traced_segments(chains)), tree(segments.begin(), segments.end()) {
    hits.reserve(4);
  }
};

TracedSegmentIndex::TracedSegmentIndex(const std::vector<Chain>& chains)
    : tree_(std::make_unique<Tree>(chains)) {}

TracedSegmentIndex::~TracedSegmentIndex() = default;

KeptIndices TracedSegmentIndex::check_crossings(const Chain& chain, KeptIndices kept) {
  for (std::size_t k = 1; k < kept.size(); ++k) {
    const Segment query(chain.points[kept[k - 1]], chain.points[kept[k]]);
    tree_->hits.clear();
    HitCollector collector(tree_->tree.traits(), tree_->hits, kMostHits + 1);
    tree_->tree.traversal(query, collector);
    if (tree_->hits.size() > kMostHits)
      return douglas_peucker_simplify(chain.points, kRecheckTolerance);
  }
  return kept;
}

}  // namespace tavrel::master
