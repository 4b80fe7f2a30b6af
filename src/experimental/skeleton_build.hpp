#pragma once

// The interior straight skeletons of the buffer polygons, on doubles and exactly. Built in
// skeleton_build_double.cpp and skeleton_build_exact.cpp, the only files that compile CGAL's
// skeleton builder (see skeleton_builder.hpp for how): equal polygons give equal skeletons, and a
// polygon that the builder cannot finish gives no skeleton instead of a crash.

#include <CGAL/Polygon_with_holes_2.h>
#include <CGAL/Straight_skeleton_2.h>

#include <memory>

#include "common/kernel.hpp"
#include "experimental/buffer_union.hpp"

namespace tavrel::experimental {

using PolygonWithHoles = CGAL::Polygon_with_holes_2<Kernel>;
using Skeleton = CGAL::Straight_skeleton_2<Kernel>;
using ExactSkeleton = CGAL::Straight_skeleton_2<ExactKernel>;

// The skeleton of the outer boundary and the holes, or null when CGAL cannot build it.
std::shared_ptr<Skeleton> build_skeleton(const PolygonWithHoles& polygon);
std::shared_ptr<ExactSkeleton> build_exact_skeleton(const ExactPolygonWithHoles& polygon);

}  // namespace tavrel::experimental
