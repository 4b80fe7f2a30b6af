#pragma once

// The skeleton graph of minkowski_guided_simplify: every vertex of the straight skeletons of the
// buffer polygons, indexed globally, and the edges between skeleton nodes.

#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_with_holes_2.h>

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "common/kernel.hpp"
#include "experimental/buffer_union.hpp"
#include "experimental/skeleton_build.hpp"

namespace tavrel::experimental {

using SkeletonVertexList = std::vector<Point>;
// The global indices of the vertices created inside a polygon, ascending: the skeleton nodes,
// which nodes snap to. Contour vertices are the polygon's own and have no skeleton edges.
using SkeletonNodeList = std::vector<std::int32_t>;
using SkeletonAdjacencyMap = std::map<std::int32_t, std::vector<std::int32_t>>;

// Every vertex rounded to doubles, in order, holes in their positions; nothing is merged even
// where neighbouring vertices round to one point.
inline PolygonWithHoles convert_polygon_to_double(const ExactPolygonWithHoles& polygon) {
  auto to_double = [](const CGAL::Polygon_2<ExactKernel>& exact) {
    CGAL::Polygon_2<Kernel> result;
    for (auto v = exact.vertices_begin(); v != exact.vertices_end(); ++v) {
      result.push_back(Point(CGAL::to_double(v->x()), CGAL::to_double(v->y())));
    }
    return result;
  };
  PolygonWithHoles result(to_double(polygon.outer_boundary()));
  for (auto hole = polygon.holes_begin(); hole != polygon.holes_end(); ++hole) {
    result.add_hole(to_double(*hole));
  }
  return result;
}

// Appends every vertex of the skeleton (contour vertices too) to `vertices` in CGAL's vertex
// order, indexed globally, at the position that `to_point` gives in doubles; the indices of its
// skeleton nodes to `nodes`; and every halfedge between two skeleton nodes to `adjacency`,
// target -> source, in halfedge order.
template <class Skeleton, class ToPoint>
void add_skeleton_graph(const Skeleton& skeleton, const ToPoint& to_point,
                        SkeletonVertexList& vertices, SkeletonNodeList& nodes,
                        SkeletonAdjacencyMap& adjacency) {
  std::unordered_map<const typename Skeleton::Vertex*, std::int32_t> index_of;
  for (auto v = skeleton.vertices_begin(); v != skeleton.vertices_end(); ++v) {
    if (vertices.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw std::length_error("more than 2147483647 skeleton vertices");
    }
    const auto index = static_cast<std::int32_t>(vertices.size());
    index_of.emplace(&*v, index);
    vertices.push_back(to_point(v->point()));
    if (v->is_skeleton()) nodes.push_back(index);
  }
  for (auto h = skeleton.halfedges_begin(); h != skeleton.halfedges_end(); ++h) {
    if (h->vertex()->is_skeleton() && h->opposite()->vertex()->is_skeleton()) {
      adjacency[index_of.at(&*h->vertex())].push_back(index_of.at(&*h->opposite()->vertex()));
    }
  }
}

}  // namespace tavrel::experimental
