#pragma once

// Delaunay triangulations of point rows whose vertices name their input row, the one-at-a-time
// insertion that all of them share, and the union of the rows that short triangulation edges
// and equal points join.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Triangulation_hierarchy_2.h>
#include <CGAL/Triangulation_hierarchy_vertex_base_2.h>
#include <CGAL/Triangulation_simplex_base_with_time_stamp.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <cstdint>
#include <vector>

#include "common/kernel.hpp"
#include "common/line_order.hpp"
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

// Inserts points one at a time exactly where an insertion from the bottom level's default start
// face would, so the bottom level gets the same faces, in the same order, with the same vertex
// order in each face.
// - In the plane, a point strictly inside a face, or on a vertex, has one location, which the
//   hierarchy finds in logarithmic expected time. On an edge or outside the convex hull the face
//   that a walk ends in depends on where it started, so the location is taken again from the
//   default start.
// - While all vertices lie on one line, every location is unique but CGAL finds it by a scan
//   of the whole line: here it is found by bisection over the vertices in lexicographic order,
//   which is their order along the line. Such points go into the bottom level only, since the
//   hierarchy's own insertion would locate them again by that scan; the levels above only serve
//   to locate, and the bottom level is the same either way.
template <typename Triangulation>
class LocatedInsertion {
 public:
  using Vertex_handle = typename Triangulation::Vertex_handle;

  explicit LocatedInsertion(Triangulation& triangulation) : triangulation_(triangulation) {}

  Vertex_handle operator()(const Point& p) {
    if (triangulation_.dimension() == 1) return insert_on_line(p);
    typename Triangulation::Locate_type type;
    int index;
    Face_handle face = triangulation_.locate(p, type, index);
    if (type != Base::FACE && type != Base::VERTEX) {
      face = triangulation_.Base::locate(p, type, index);
    }
    return triangulation_.insert(p, type, face, index);
  }

 private:
  using Base = typename Triangulation::Tr_Base;
  using Face_handle = typename Triangulation::Face_handle;

  Vertex_handle insert_on_line(const Point& p) {
    if (line_.empty()) {
      for (auto v = triangulation_.finite_vertices_begin();
           v != triangulation_.finite_vertices_end(); ++v) {
        line_.insert(line_.lower_bound(v->point()), {v->point(), v});
      }
    }
    if (CGAL::orientation(line_.front().point, line_.back().point, p) != CGAL::COLLINEAR) {
      line_.clear();
      return triangulation_.insert(p, Base::OUTSIDE_AFFINE_HULL, Face_handle(), 4);
    }
    const auto position = line_.lower_bound(p);
    const auto* after = line_.at(position);
    if (after != nullptr && !(p < after->point)) return after->value;
    const auto* before = line_.before(position);
    Vertex_handle v;
    if (before == nullptr) {
      v = insert_beyond(p, after->value);
    } else if (after == nullptr) {
      v = insert_beyond(p, before->value);
    } else {
      const Face_handle edge = face_joining(before->value, after->value);
      v = triangulation_.Base::insert(p, Base::EDGE, edge, 2);
    }
    line_.insert(position, {p, v});
    return v;
  }

  // p lies on the line beyond its end vertex `end`, in the infinite face at `end`.
  Vertex_handle insert_beyond(const Point& p, Vertex_handle end) {
    Face_handle face = end->face();
    if (!triangulation_.is_infinite(face)) face = other_face_at(face, end);
    const int index = face->index(triangulation_.infinite_vertex());
    return triangulation_.Base::insert(p, Base::OUTSIDE_CONVEX_HULL, face, index);
  }

  // On a line a face is an edge, and each vertex has two: neighbour i lies across vertex 1 - i.
  static Face_handle other_face_at(Face_handle face, Vertex_handle v) {
    return face->neighbor(1 - face->index(v));
  }

  static Face_handle face_joining(Vertex_handle a, Vertex_handle b) {
    const Face_handle face = a->face();
    return face->has_vertex(b) ? face : other_face_at(face, a);
  }

  Triangulation& triangulation_;
  LineOrder<Vertex_handle> line_;
};

// Inserts the points of rows 0 .. count - 1 one at a time in row order: a range insertion
// would sort them spatially, build another triangulation and so report its edges in another
// order. `point_of_row(row)` gives the point of a row, so tables can be read in place. A row
// whose point is already a vertex takes that vertex over, and `on_repeat(earlier, row)` hears
// of the row that held it before.
template <typename PointOfRow, typename OnRepeat>
void insert_rows(std::int32_t count, const PointOfRow& point_of_row,
                 PointTriangulation& triangulation, const OnRepeat& on_repeat) {
  LocatedInsertion<PointTriangulation> insert(triangulation);
  for (std::int32_t row = 0; row < count; ++row) {
    const auto vertices_before = triangulation.number_of_vertices();
    const PointTriangulation::Vertex_handle v = insert(point_of_row(row));
    if (triangulation.number_of_vertices() == vertices_before) on_repeat(v->info(), row);
    v->info() = row;
  }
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
