#pragma once

// Delaunay triangulations of point rows, with the map from a vertex back to its input row,
// and the union of the rows that short triangulation edges join.

#include <CGAL/Delaunay_triangulation_2.h>

#include <cstdint>
#include <map>
#include <vector>

#include "common/kernel.hpp"
#include "common/union_find.hpp"

namespace tavrel {

using PointTriangulation = CGAL::Delaunay_triangulation_2<Kernel>;

// Point -> the last row with those coordinates, in CGAL's lexicographic point order
// (so -0.0 and 0.0 are one coordinate).
using PointIndexMap = std::map<Point, std::int32_t>;

// Inserts the points of rows 0 .. count - 1 one at a time in row order: a range insertion
// would sort them spatially, build another triangulation and so report its edges in another
// order. `point_of_row(row)` gives the point of a row, so tables can be read in place.
template <typename PointOfRow>
void insert_rows(std::int32_t count, const PointOfRow& point_of_row,
                 PointTriangulation& triangulation, PointIndexMap& row_of) {
  for (std::int32_t row = 0; row < count; ++row) {
    const Point point = point_of_row(row);
    triangulation.insert(point);
    row_of[point] = row;
  }
}

inline void insert_rows(const std::vector<Point>& points, PointTriangulation& triangulation,
                        PointIndexMap& row_of) {
  insert_rows(
      static_cast<std::int32_t>(points.size()),
      [&points](std::int32_t row) -> const Point& { return points[row]; }, triangulation, row_of);
}

// For every finite edge no longer than the threshold (squared lengths, inclusive, so a NaN
// threshold joins nothing), the root on the side of the edge's ccw vertex goes under the root
// on the side of its cw vertex.
inline void join_short_edges(const PointTriangulation& triangulation, const PointIndexMap& row_of,
                             double threshold, std::vector<std::int32_t>& parent) {
  const FindRoot find_root(parent);
  const double t2 = threshold * threshold;
  for (auto edge = triangulation.finite_edges_begin(); edge != triangulation.finite_edges_end();
       ++edge) {
    const Point& a = edge->first->vertex((edge->second + 1) % 3)->point();
    const Point& b = edge->first->vertex((edge->second + 2) % 3)->point();
    const double d2 = (a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y());
    if (d2 <= t2) {
      const std::int32_t ra = find_root(row_of.at(a));
      const std::int32_t rb = find_root(row_of.at(b));
      if (ra != rb) parent[ra] = rb;
    }
  }
}

}  // namespace tavrel
