#pragma once

// Delaunay triangulations of point rows whose vertices name their input row, the one-at-a-time
// insertion that all of them share, and the union of the rows that short triangulation edges
// and equal points join.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Triangulation_hierarchy_vertex_base_2.h>
#include <CGAL/Triangulation_simplex_base_with_time_stamp.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/delaunay_hierarchy.hpp"
#include "common/kernel.hpp"
#include "common/union_find.hpp"

namespace tavrel {

template <typename Info>
using InfoVertexBase = CGAL::Triangulation_hierarchy_vertex_base_2<
    CGAL::Triangulation_vertex_base_with_info_2<Info, Kernel>>;
// The finite-edge iteration orients each edge by comparing its two faces; with time stamps that
// comparison follows the order in which the faces were created, not their addresses, so equal
// insertion sequences give equal edge sequences.
using StampedFaceBase =
    CGAL::Triangulation_simplex_base_with_time_stamp<CGAL::Triangulation_face_base_2<Kernel>>;
template <typename Info>
using InfoDelaunay = CGAL::Delaunay_triangulation_2<
    Kernel, CGAL::Triangulation_data_structure_2<InfoVertexBase<Info>, StampedFaceBase>>;
// The Delaunay triangulation itself is the bottom level; the levels above it only serve to
// locate points.
template <typename Info>
using InfoTriangulation = DelaunayHierarchy<InfoDelaunay<Info>>;

// Each vertex's info is the last row whose point it is (-0.0 and 0.0 are one coordinate).
using PointTriangulation = InfoTriangulation<std::int32_t>;

// While all vertices lie on one line, the rows from `first` on that stay on it go in together
// (see DelaunayHierarchy::insert_on_line). Returns the first row off the line, or `count`.
template <typename Triangulation, typename PointOfRow, typename OnInsert>
std::size_t insert_collinear_rows(Triangulation& triangulation, std::size_t first,
                                  std::size_t count, const PointOfRow& point_of_row,
                                  const OnInsert& on_insert) {
  auto v = triangulation.finite_vertices_begin();
  const Point a = v->point();
  const Point b = (++v)->point();
  std::vector<Point> points;
  std::size_t end = first;
  for (; end < count; ++end) {
    const Point p = point_of_row(end);
    if (CGAL::orientation(a, b, p) != CGAL::COLLINEAR) break;
    points.push_back(p);
  }
  triangulation.insert_on_line(
      points, [&](std::size_t k, typename Triangulation::Vertex_handle vertex, bool added) {
        on_insert(first + k, vertex, added);
      });
  return end;
}

// Inserts the points of rows 0 .. count - 1 in row order, `point_of_row(row)` giving each
// row's point; `on_insert(row, vertex, added)` hears of the vertex at each row's point, which
// is new when `added` and was already there otherwise.
template <typename Triangulation, typename PointOfRow, typename OnInsert>
void insert_located(Triangulation& triangulation, std::size_t count, const PointOfRow& point_of_row,
                    const OnInsert& on_insert) {
  for (std::size_t row = 0; row < count; ++row) {
    if (triangulation.dimension() == 1) {
      row = insert_collinear_rows(triangulation, row, count, point_of_row, on_insert);
      if (row == count) return;
    }
    const auto vertices_before = triangulation.number_of_vertices();
    const auto v = triangulation.insert(point_of_row(row));
    on_insert(row, v, triangulation.number_of_vertices() != vertices_before);
  }
}

// Inserts the points of rows 0 .. count - 1 one at a time in row order: a range insertion
// would sort them spatially, build another triangulation and so report its edges in another
// order. `point_of_row(row)` gives the point of a row, so tables can be read in place. A row
// whose point is already a vertex takes that vertex over, and `on_repeat(earlier, row)` hears
// of the row that held it before.
template <typename PointOfRow, typename OnRepeat>
void insert_rows(std::int32_t count, const PointOfRow& point_of_row,
                 PointTriangulation& triangulation, const OnRepeat& on_repeat) {
  insert_located(
      triangulation, static_cast<std::size_t>(count),
      [&point_of_row](std::size_t row) { return point_of_row(static_cast<std::int32_t>(row)); },
      [&on_repeat](std::size_t row, PointTriangulation::Vertex_handle v, bool added) {
        if (!added) on_repeat(v->info(), static_cast<std::int32_t>(row));
        v->info() = static_cast<std::int32_t>(row);
      });
}

template <typename PointOfRow>
void insert_rows(std::int32_t count, const PointOfRow& point_of_row,
                 PointTriangulation& triangulation) {
  insert_rows(count, point_of_row, triangulation, [](std::int32_t, std::int32_t) {});
}

constexpr std::int32_t kNoRow = -1;

// Row -> the next row with the same point, or kNoRow: the rows of one point form a chain in
// row order that ends at the row its vertex names.
using EqualPointChain = std::vector<std::int32_t>;

template <typename PointOfRow>
EqualPointChain insert_rows_with_chain(std::int32_t count, const PointOfRow& point_of_row,
                                       PointTriangulation& triangulation) {
  EqualPointChain next_equal(static_cast<std::size_t>(count), kNoRow);
  insert_rows(count, point_of_row, triangulation,
              [&next_equal](std::int32_t earlier, std::int32_t row) { next_equal[earlier] = row; });
  return next_equal;
}

// For every finite edge no longer than the threshold (squared lengths, inclusive, so a NaN
// threshold joins nothing), the root on the side of the edge's ccw vertex goes under the root
// on the side of its cw vertex.
inline void join_short_edges(const PointTriangulation& triangulation, double threshold,
                             std::vector<std::int32_t>& parent) {
  const FindRoot find_root(parent);
  const double t2 = threshold * threshold;
  for (auto edge = triangulation.finite_edges_begin(); edge != triangulation.finite_edges_end();
       ++edge) {
    const PointTriangulation::Vertex_handle a = edge->first->vertex((edge->second + 1) % 3);
    const PointTriangulation::Vertex_handle b = edge->first->vertex((edge->second + 2) % 3);
    const Point& pa = a->point();
    const Point& pb = b->point();
    const double d2 = (pa.x() - pb.x()) * (pa.x() - pb.x()) + (pa.y() - pb.y()) * (pa.y() - pb.y());
    if (d2 <= t2) {
      const std::int32_t ra = find_root(a->info());
      const std::int32_t rb = find_root(b->info());
      if (ra != rb) parent[ra] = rb;
    }
  }
}

// Equal points are 0 apart: after the edges are joined, every earlier row of a point joins the
// cluster of the row that its vertex names, under the same test as an edge of length 0. Such a
// row has taken part in no union, so it goes under the existing root and every root stays.
inline void join_equal_points(EqualPointChain& next_equal, double threshold,
                              std::vector<std::int32_t>& parent) {
  const double t2 = threshold * threshold;
  if (!(0.0 <= t2)) return;
  const FindRoot find_root(parent);
  // From the last row down, so that each link can be made to point at the end of its chain.
  for (auto row = static_cast<std::int32_t>(next_equal.size()) - 1; row >= 0; --row) {
    const std::int32_t next = next_equal[row];
    if (next == kNoRow) continue;
    if (next_equal[next] != kNoRow) next_equal[row] = next_equal[next];
    parent[row] = find_root(next_equal[row]);
  }
}

}  // namespace tavrel
