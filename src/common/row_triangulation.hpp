#pragma once

// Delaunay triangulations of point rows whose vertices name their input row, the one-at-a-time
// insertion that all of them share, and the union of the rows that short triangulation edges
// and equal points join.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_hierarchy_vertex_base_2.h>
#include <CGAL/Triangulation_simplex_base_with_time_stamp.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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
using InfoTriangulation = CGAL::Triangulation_hierarchy_2<InfoDelaunay<Info>>;

// Each vertex's info is the last row whose point it is (-0.0 and 0.0 are one coordinate).
using PointTriangulation = InfoTriangulation<std::int32_t>;

// One-at-a-time insertion that puts every point exactly where an insertion from the bottom
// level's default start face would, so the bottom level gets the same faces, in the same order,
// with the same vertex order in each face.
//
// In the plane, a point strictly inside a face, or on a vertex, has one location, which the
// hierarchy finds in logarithmic expected time. On an edge or outside the convex hull the face
// that a walk ends in depends on where it started, so the location is taken again from the
// default start.
template <typename Triangulation>
typename Triangulation::Vertex_handle insert_at_plane_location(Triangulation& triangulation,
                                                               const Point& p) {
  using Base = typename Triangulation::Tr_Base;
  typename Triangulation::Locate_type type;
  int index;
  typename Triangulation::Face_handle face = triangulation.locate(p, type, index);
  if (type != Base::FACE && type != Base::VERTEX) {
    face = triangulation.Base::locate(p, type, index);
  }
  return triangulation.insert(p, type, face, index);
}

// On a line a face is an edge, and each vertex has two: neighbour i lies across vertex 1 - i.
template <typename Face_handle, typename Vertex_handle>
Face_handle other_face_at(Face_handle face, Vertex_handle v) {
  return face->neighbor(1 - face->index(v));
}

// While all vertices lie on one line, every location is unique, but CGAL finds it by a scan of
// the whole line. So the rows from `first` on that stay on the line are located together:
// sorted once in lexicographic order (their order along the line), each row's neighbours among
// the points inserted before it are read off a list of the sorted points from which the rows
// are removed in reverse order. The rows then go into the bottom level only, since the
// hierarchy's own insertion would locate them again by that scan; the levels above only serve
// to locate, and the bottom level is the same either way. Returns the first row off the line,
// or `count`.
template <typename Triangulation, typename PointOfRow, typename OnInsert>
std::size_t insert_collinear_rows(Triangulation& triangulation, std::size_t first,
                                  std::size_t count, const PointOfRow& point_of_row,
                                  const OnInsert& on_insert) {
  using Base = typename Triangulation::Tr_Base;
  using Vertex_handle = typename Triangulation::Vertex_handle;
  using Face_handle = typename Triangulation::Face_handle;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Entry {
    Point point;
    std::size_t order;  // the vertices so far, then the rows in row order
  };

  std::vector<Entry> entries;
  std::vector<Vertex_handle> vertices;
  for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end();
       ++v) {
    entries.push_back({v->point(), entries.size()});
    vertices.push_back(v);
  }
  const std::size_t known = entries.size();
  const Point a = entries[0].point;
  const Point b = entries[1].point;
  std::size_t end = first;
  for (; end < count; ++end) {
    const Point p = point_of_row(end);
    if (CGAL::orientation(a, b, p) != CGAL::COLLINEAR) break;
    entries.push_back({p, entries.size()});
  }

  std::vector<Entry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), [](const Entry& x, const Entry& y) {
    return x.point < y.point || (!(y.point < x.point) && x.order < y.order);
  });
  const std::size_t n = sorted.size();
  std::vector<std::size_t> rank(n);
  std::vector<std::size_t> previous(n);
  std::vector<std::size_t> next(n);
  for (std::size_t k = 0; k < n; ++k) {
    rank[sorted[k].order] = k;
    previous[k] = k == 0 ? kNone : k - 1;
    next[k] = k + 1 == n ? kNone : k + 1;
  }
  // Equal points sit together in order of arrival, so the sorted neighbour before a row is an
  // earlier equal point if there is one; the one after it is always a larger point.
  std::vector<std::size_t> lower(n, kNone);
  std::vector<std::size_t> upper(n, kNone);
  for (std::size_t i = n; i-- > known;) {
    const std::size_t k = rank[i];
    lower[i] = previous[k];
    upper[i] = next[k];
    if (previous[k] != kNone) next[previous[k]] = next[k];
    if (next[k] != kNone) previous[next[k]] = previous[k];
  }

  std::vector<Vertex_handle> vertex_at(n);
  for (std::size_t i = 0; i < known; ++i) vertex_at[rank[i]] = vertices[i];
  const auto insert_beyond = [&triangulation](const Point& p, Vertex_handle end_vertex) {
    Face_handle face = end_vertex->face();
    if (!triangulation.is_infinite(face)) face = other_face_at(face, end_vertex);
    const int index = face->index(triangulation.infinite_vertex());
    return triangulation.Base::insert(p, Base::OUTSIDE_CONVEX_HULL, face, index);
  };
  for (std::size_t i = known; i < n; ++i) {
    const Point& p = entries[i].point;
    const std::size_t row = first + (i - known);
    if (lower[i] != kNone && sorted[lower[i]].point == p) {
      vertex_at[rank[i]] = vertex_at[lower[i]];
      on_insert(row, vertex_at[rank[i]], false);
      continue;
    }
    Vertex_handle v;
    if (lower[i] == kNone) {
      v = insert_beyond(p, vertex_at[upper[i]]);
    } else if (upper[i] == kNone) {
      v = insert_beyond(p, vertex_at[lower[i]]);
    } else {
      const Vertex_handle below = vertex_at[lower[i]];
      Face_handle edge = below->face();
      if (!edge->has_vertex(vertex_at[upper[i]])) edge = other_face_at(edge, below);
      v = triangulation.Base::insert(p, Base::EDGE, edge, 2);
    }
    vertex_at[rank[i]] = v;
    on_insert(row, v, true);
  }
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
    const auto v = insert_at_plane_location(triangulation, point_of_row(row));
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
