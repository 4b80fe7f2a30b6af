#include "experimental/buffer_union.hpp"

#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_set_2.h>

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "experimental/buffer_corners.hpp"

namespace tavrel::experimental {

namespace {

using ExactPolygon = CGAL::Polygon_2<ExactKernel>;
using ExactPolygonSet = CGAL::Polygon_set_2<ExactKernel>;

std::optional<ExactPolygon> make_buffer_rectangle(const Point& p_u, const Point& p_v,
                                                  double radius) {
  const std::optional<BufferCorners> corners =
      buffer_corners(p_u.x(), p_u.y(), p_v.x(), p_v.y(), radius);
  if (!corners) return std::nullopt;
  ExactPolygon rectangle;
  for (int c = 0; c < 4; ++c) {
    rectangle.push_back(ExactPoint((*corners)[2 * c], (*corners)[2 * c + 1]));
  }
  return rectangle;
}

// One join per rectangle, in segment order: the union is built incrementally on purpose, since
// the order of the joins decides the boundary vertices and the order of the polygons listed.
ExactPolygonSet unite_buffer_rectangles(const std::vector<BufferSegment>& segments, double radius) {
  // Every rectangle is made first, so that an overflow is reported before any exact work.
  std::vector<ExactPolygon> rectangles;
  rectangles.reserve(segments.size());
  for (const BufferSegment& segment : segments) {
    std::optional<ExactPolygon> rectangle =
        make_buffer_rectangle(segment.first, segment.second, radius);
    if (rectangle) rectangles.push_back(std::move(*rectangle));
  }
  ExactPolygonSet set;
  for (ExactPolygon& rectangle : rectangles) {
    // A vanished offset (radius 0, or one too small to change the rounded corners) leaves
    // coincident corners.
    if (!rectangle.is_simple()) continue;
    if (rectangle.orientation() == CGAL::CLOCKWISE) rectangle.reverse_orientation();
    set.join(rectangle);
  }
  return set;
}

std::vector<ExactPolygonWithHoles> collect_buffer_polygons(const ExactPolygonSet& set) {
  std::vector<ExactPolygonWithHoles> polygons;
  set.polygons_with_holes(std::back_inserter(polygons));
  return polygons;
}

}  // namespace

std::vector<ExactPolygonWithHoles> buffer_polygons(const std::vector<BufferSegment>& segments,
                                                   double radius) {
  return collect_buffer_polygons(unite_buffer_rectangles(segments, radius));
}

}  // namespace tavrel::experimental
