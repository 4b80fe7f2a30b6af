#pragma once

// The buffer of a set of segments: a rectangle of half-width |radius| around every segment,
// with flat ends, united exactly. Shared by the two skeleton simplifiers; the polygon set itself
// stays inside buffer_union.cpp.

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_with_holes_2.h>

#include <utility>
#include <vector>

#include "common/kernel.hpp"

namespace tavrel::experimental {

using ExactKernel = CGAL::Epeck;
using ExactPoint = ExactKernel::Point_2;
using ExactPolygonWithHoles = CGAL::Polygon_with_holes_2<ExactKernel>;

// A segment from p_u to p_v; the direction decides the corner order of its rectangle.
using BufferSegment = std::pair<Point, Point>;

// The polygons with holes of the union of the segments' buffer rectangles, in the order in which
// the polygon set lists them (outer boundaries counter-clockwise, holes clockwise). Zero-length
// segments and rectangles that are not simple are left out; an empty result means no polygon.
// The coordinates and the radius must lie within the magnitude bound (callers check), so no
// corner overflows; were one to, std::overflow_error would be raised before any exact work.
std::vector<ExactPolygonWithHoles> buffer_polygons(const std::vector<BufferSegment>& segments,
                                                   double radius);

}  // namespace tavrel::experimental
