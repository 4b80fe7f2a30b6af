#include <CGAL/AABB_segment_primitive_2.h>
#include <CGAL/AABB_traits_2.h>
#include <CGAL/AABB_tree.h>

#include <iterator>

#include "master/engine.hpp"

namespace tavrel {

namespace {

using SegmentIterator = std::vector<Segment>::const_iterator;
using SegmentPrimitive = CGAL::AABB_segment_primitive_2<Kernel, SegmentIterator>;
using SegmentTraits = CGAL::AABB_traits_2<Kernel, SegmentPrimitive>;
using SegmentTree = CGAL::AABB_tree<SegmentTraits>;

constexpr double kRecheckTolerance = 0.5;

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
    tree_->tree.all_intersected_primitives(query, std::back_inserter(tree_->hits));
    if (tree_->hits.size() > 2) return douglas_peucker_simplify(chain.points, kRecheckTolerance);
  }
  return kept;
}

}  // namespace tavrel
