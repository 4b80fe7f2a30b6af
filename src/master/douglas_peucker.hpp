#pragma once

// Douglas-Peucker over a polyline of Epick points. Each range keeps its inner point of largest
// squared distance to the chord between the range's ends (the first one on ties) while that
// distance is above eps * eps. Two searches find that point: a scan of the range, and a
// branch-and-bound descent through a tree of bounding boxes over blocks of points, which picks
// the very same index and keeps long chains out of the quadratic worst case of the scan. This
// header needs CGAL's kernel only, so that a small program can run both on the same input.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "common/kernel.hpp"

namespace tavrel::master {

namespace douglas_peucker_detail {

using Line = Kernel::Line_2;

// Ranges with fewer inner points are scanned, and a polyline none of whose ranges reaches this
// size never builds the tree.
constexpr std::size_t kShortRange = 64;
constexpr std::size_t kBlockSize = 16;

// The inner point picked for a range and its squared distance.
struct Farthest {
  double squared_distance;
  std::size_t index;
};

inline Farthest scan_farthest(const std::vector<Point>& points, std::size_t lo, std::size_t hi) {
  const Segment chord(points[lo], points[hi]);
  Farthest best{0.0, lo};
  for (std::size_t i = lo + 1; i < hi; ++i) {
    const double d = CGAL::squared_distance(points[i], chord);
    if (d > best.squared_distance) best = {d, i};
  }
  return best;
}

struct Box {
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -std::numeric_limits<double>::infinity();
  double ymin = std::numeric_limits<double>::infinity();
  double ymax = -std::numeric_limits<double>::infinity();
  bool finite = true;  // false when a point inside has a coordinate that is NaN or infinite

  void add(const Point& p) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y())) finite = false;
    xmin = std::min(xmin, p.x());
    xmax = std::max(xmax, p.x());
    ymin = std::min(ymin, p.y());
    ymax = std::max(ymax, p.y());
  }
  void add(const Box& other) {
    finite = finite && other.finite;
    xmin = std::min(xmin, other.xmin);
    xmax = std::max(xmax, other.xmax);
    ymin = std::min(ymin, other.ymin);
    ymax = std::max(ymax, other.ymax);
  }
};

// An upper bound of the doubles that CGAL::squared_distance(p, chord) returns for the points p
// of a box. For doubles CGAL computes the projection value
//   d = (p.x - s.x) * (t.x - s.x) + (p.y - s.y) * (t.y - s.y)
// and returns the squared distance to the source s when d <= 0, to the target t when d > e (the
// squared length of the chord), else to the supporting line. Every step of d, of the two point
// distances and of the line distance ((a * x + b * y + c) squared, over a * a + b * b) is a
// correctly rounded operation on one coordinate or on the results of earlier steps, so each is
// monotone in p.x and in p.y separately (the squares in the absolute value of what they square)
// and takes its extremes over the box at corners. The range of d at the corners tells which
// formulas can occur inside; the largest corner value of each of those bounds it. A NaN anywhere
// gives a NaN bound, which prunes nothing.
class ChordBound {
 public:
  explicit ChordBound(const Segment& chord)
      : source_(chord.source()),
        target_(chord.target()),
        along_x_(target_.x() - source_.x()),
        along_y_(target_.y() - source_.y()),
        squared_length_(along_x_ * along_x_ + along_y_ * along_y_),
        line_(chord.supporting_line()) {}

  double over(const Box& box) const {
    if (!box.finite) return std::numeric_limits<double>::quiet_NaN();
    const Point corners[4] = {Point(box.xmin, box.ymin), Point(box.xmax, box.ymin),
                              Point(box.xmin, box.ymax), Point(box.xmax, box.ymax)};
    double dmin = std::numeric_limits<double>::infinity();
    double dmax = -std::numeric_limits<double>::infinity();
    for (const Point& c : corners) {
      const double d = (c.x() - source_.x()) * along_x_ + (c.y() - source_.y()) * along_y_;
      if (std::isnan(d)) return d;
      dmin = std::min(dmin, d);
      dmax = std::max(dmax, d);
    }
    double bound = 0.0;
    if (dmin <= 0.0) bound = max_over(bound, corners, source_);
    if (dmax > 0.0 && dmax > squared_length_) bound = max_over(bound, corners, target_);
    if (dmax > 0.0 && !(dmin > squared_length_)) bound = max_over(bound, corners, line_);
    return bound;
  }

 private:
  template <class Object>
  static double max_over(double bound, const Point (&corners)[4], const Object& object) {
    for (const Point& c : corners) {
      const double d = CGAL::squared_distance(c, object);
      if (std::isnan(d) || std::isnan(bound)) return std::numeric_limits<double>::quiet_NaN();
      bound = std::max(bound, d);
    }
    return bound;
  }

  Point source_;
  Point target_;
  double along_x_;
  double along_y_;
  double squared_length_;
  Line line_;
};

// Bounding boxes of the blocks of kBlockSize consecutive points of [base, base + count), and of
// the unions of neighbouring blocks above them, as a complete binary tree in an array: node 1 is
// the root, node k has the children 2k and 2k + 1, and the leaves are the nodes from leaves_ on.
class BlockTree {
 public:
  BlockTree(const std::vector<Point>& points, std::size_t base, std::size_t count)
      : base_(base), leaves_(1) {
    const std::size_t blocks = (count + kBlockSize - 1) / kBlockSize;
    while (leaves_ < blocks) leaves_ *= 2;
    boxes_.resize(2 * leaves_);
    for (std::size_t i = 0; i < count; ++i) boxes_[leaves_ + i / kBlockSize].add(points[base + i]);
    for (std::size_t k = leaves_ - 1; k >= 1; --k) {
      boxes_[k] = boxes_[2 * k];
      boxes_[k].add(boxes_[2 * k + 1]);
    }
  }

  // The same point as scan_farthest(points, lo, hi) whenever its squared distance is above
  // eps2; otherwise a result whose distance is not above eps2. A point at eps2 or nearer is
  // never kept, so eps2 is the best distance at the start, held by no inner index. The search
  // visits the child of larger bound first (the lower one on equal bounds) and skips a node
  // unless its bound is above the best distance so far, or equal to it while the node holds a
  // lower index than the best one: the first of equal maxima wins, as in the scan.
  Farthest farthest(const std::vector<Point>& points, std::size_t lo, std::size_t hi, double eps2) {
    const Segment chord(points[lo], points[hi]);
    const ChordBound bound(chord);
    Farthest best{eps2, lo};
    const auto may_beat = [&best](const Pending& node) {
      return !(node.bound < best.squared_distance ||
               (node.bound == best.squared_distance && node.first > best.index));
    };
    const auto clipped = [this, lo, hi](std::size_t id, std::size_t offset, std::size_t size) {
      return Pending{
          id, offset, size, std::max(lo + 1, base_ + offset), std::min(hi, base_ + offset + size),
          0.0};
    };

    pending_.clear();
    Pending root = clipped(1, 0, leaves_ * kBlockSize);
    root.bound = bound.over(boxes_[1]);
    pending_.push_back(root);
    while (!pending_.empty()) {
      const Pending node = pending_.back();
      pending_.pop_back();
      if (!may_beat(node)) continue;
      if (node.id >= leaves_) {
        for (std::size_t i = node.first; i < node.stop; ++i) {
          const double d = CGAL::squared_distance(points[i], chord);
          if (d > best.squared_distance || (d == best.squared_distance && i < best.index)) {
            best = {d, i};
          }
        }
        continue;
      }
      const std::size_t half = node.size / 2;
      Pending left = clipped(2 * node.id, node.offset, half);
      Pending right = clipped(2 * node.id + 1, node.offset + half, half);
      const bool has_left = left.first < left.stop;
      const bool has_right = right.first < right.stop;
      if (has_left) left.bound = bound.over(boxes_[left.id]);
      if (has_right) right.bound = bound.over(boxes_[right.id]);
      if (has_left && has_right) {
        // The node to visit first goes on the stack last.
        if (right.bound > left.bound) std::swap(left, right);
        if (may_beat(right)) pending_.push_back(right);
        if (may_beat(left)) pending_.push_back(left);
      } else if (has_left) {
        if (may_beat(left)) pending_.push_back(left);
      } else if (has_right) {
        if (may_beat(right)) pending_.push_back(right);
      }
    }
    return best;
  }

 private:
  struct Pending {
    std::size_t id;
    std::size_t offset;  // from base_, of the first point place under the node
    std::size_t size;    // point places under the node, those past the polyline's end included
    std::size_t first;   // the node's first point inside the range
    std::size_t stop;    // one past its last point inside the range
    double bound;
  };

  std::size_t base_;
  std::size_t leaves_;
  std::vector<Box> boxes_;
  std::vector<Pending> pending_;
};

}  // namespace douglas_peucker_detail

// The left part of every range waits on an explicit stack and the right part is handled by the
// inner loop: the nesting of left parts can be as deep as the chain is long. With
// use_block_tree false every range is scanned.
inline void douglas_peucker_mark_ranges(const std::vector<Point>& points, std::size_t first,
                                        std::size_t last, std::vector<bool>& keep, double eps,
                                        bool use_block_tree) {
  using namespace douglas_peucker_detail;
  const double eps2 = eps * eps;
  std::unique_ptr<BlockTree> tree;
  std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
  while (!pending.empty()) {
    auto [lo, hi] = pending.back();
    pending.pop_back();
    while (lo + 1 < hi) {
      Farthest farthest{0.0, lo};
      if (!use_block_tree || hi - lo - 1 < kShortRange) {
        farthest = scan_farthest(points, lo, hi);
      } else {
        if (!tree) tree = std::make_unique<BlockTree>(points, first, last - first + 1);
        farthest = tree->farthest(points, lo, hi, eps2);
      }
      if (!(farthest.squared_distance > eps2)) break;
      keep[farthest.index] = true;
      pending.emplace_back(lo, farthest.index);
      lo = farthest.index;
    }
  }
}

inline std::vector<std::size_t> douglas_peucker_kept(const std::vector<Point>& points, double eps,
                                                     bool use_block_tree) {
  const std::size_t n = points.size();
  std::vector<std::size_t> kept;
  if (n <= 2) {
    for (std::size_t i = 0; i < n; ++i) kept.push_back(i);
    return kept;
  }
  std::vector<bool> keep(n, false);
  keep[0] = true;
  keep[n - 1] = true;
  douglas_peucker_mark_ranges(points, 0, n - 1, keep, eps, use_block_tree);
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) kept.push_back(i);
  }
  return kept;
}

}  // namespace tavrel::master
