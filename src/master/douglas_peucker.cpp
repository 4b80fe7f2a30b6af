#include <utility>

#include "master/engine.hpp"

namespace tavrel {

// The left part of every range waits on an explicit stack and the right part is handled by the
// inner loop: the nesting of left parts can be as deep as the chain is long.
void douglas_peucker_mark(const std::vector<Point>& points, std::size_t first, std::size_t last,
                          std::vector<bool>& keep, double eps) {
  const double eps2 = eps * eps;
  std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
  while (!pending.empty()) {
    auto [lo, hi] = pending.back();
    pending.pop_back();
    while (lo + 1 < hi) {
      const Segment chord(points[lo], points[hi]);
      double dmax = 0.0;
      std::size_t idx = lo;
      for (std::size_t i = lo + 1; i < hi; ++i) {
        const double d = CGAL::squared_distance(points[i], chord);
        if (d > dmax) {
          dmax = d;
          idx = i;
        }
      }
      if (!(dmax > eps2)) break;
      keep[idx] = true;
      pending.emplace_back(lo, idx);
      lo = idx;
    }
  }
}

KeptIndices douglas_peucker_simplify(const std::vector<Point>& points, double eps) {
  const std::size_t n = points.size();
  KeptIndices kept;
  if (n <= 2) {
    for (std::size_t i = 0; i < n; ++i) kept.push_back(i);
    return kept;
  }
  std::vector<bool> keep(n, false);
  keep[0] = true;
  keep[n - 1] = true;
  douglas_peucker_mark(points, 0, n - 1, keep, eps);
  for (std::size_t i = 0; i < n; ++i) {
    if (keep[i]) kept.push_back(i);
  }
  return kept;
}

}  // namespace tavrel
