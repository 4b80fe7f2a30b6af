// The exact skeleton of a buffer polygon for minkowski_guided_simplify, kept apart from
// guided.cpp because the exact skeleton builder is slow to compile.

#include <CGAL/create_straight_skeleton_2.h>

#include <memory>

#include "experimental/guided_skeleton.hpp"
#include "experimental/nearest_double.hpp"

namespace tavrel::experimental {

void add_exact_skeleton(const ExactPolygonWithHoles& polygon, SkeletonVertexList& vertices,
                        SkeletonNodeList& nodes, SkeletonAdjacencyMap& adjacency) {
  using ExactSkeleton = CGAL::Straight_skeleton_2<ExactKernel>;
  const std::shared_ptr<ExactSkeleton> built = CGAL::create_interior_straight_skeleton_2(
      polygon.outer_boundary().vertices_begin(), polygon.outer_boundary().vertices_end(),
      polygon.holes_begin(), polygon.holes_end(), ExactKernel());
  if (!built) return;
  auto to_point = [](const ExactPoint& p) {
    return Point(nearest_double(p.x()), nearest_double(p.y()));
  };
  add_skeleton_graph(*built, to_point, vertices, nodes, adjacency);
}

}  // namespace tavrel::experimental
