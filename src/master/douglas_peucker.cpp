/*
 * Both entry points pass the polyline to the inline header routines with the block-tree search
 * switched on.
 */
#include "master/douglas_peucker.hpp"

#include "master/engine.hpp"

namespace tavrel::master {

// Only inner points of the range are marked; first and last are never set here.
void douglas_peucker_mark(const std::vector<Point>& points, std::size_t first, std::size_t last,
                          std::vector<bool>& keep, double eps) {
  douglas_peucker_mark_ranges(points, first, last, keep, eps, true);
}

KeptIndices douglas_peucker_simplify(const std::vector<Point>& points, double eps) {
  return douglas_peucker_kept(points, eps, true);
}

}  // namespace tavrel::master
