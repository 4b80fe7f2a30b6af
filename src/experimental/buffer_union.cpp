#include "experimental/buffer_union.hpp"

#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_set_2.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace tavrel {

namespace {

using ExactPolygon = CGAL::Polygon_2<ExactKernel>;
using ExactPolygonSet = CGAL::Polygon_set_2<ExactKernel>;

bool all_finite(const double (&values)[8]) {
  for (double value : values) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

// The corners c1, c2, c3, c4, not yet oriented: c1 and c2 are offset to the left of the segment
// for a positive radius, to the right for a negative one. The double operations and their order
// are fixed: any other order (a scaled hypot, multiplying before dividing) moves the corners by
// an ulp, and the exact union downstream sees every ulp.
std::optional<ExactPolygon> make_buffer_rectangle(const Point& p_u, const Point& p_v,
                                                  double radius) {
  const double x_u = p_u.x(), y_u = p_u.y(), x_v = p_v.x(), y_v = p_v.y();
  const double dx = x_v - x_u;
  const double dy = y_v - y_u;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0) return std::nullopt;
  const double ox = (-dy / len) * radius;
  const double oy = (dx / len) * radius;
  const double corners[8] = {x_u + ox, y_u + oy, x_v + ox, y_v + oy,
                             x_v - ox, y_v - oy, x_u - ox, y_u - oy};
  // Finite end points can still give infinite or NaN corners (a difference or an offset that
  // overflows); the exact kernel cannot hold them.
  if (!all_finite(corners)) {
    throw std::overflow_error("buffer rectangle of the segment from (" + std::to_string(x_u) +
                              ", " + std::to_string(y_u) + ") to (" + std::to_string(x_v) + ", " +
                              std::to_string(y_v) + ") overflows the double range");
  }
  ExactPolygon rectangle;
  for (int c = 0; c < 4; ++c) rectangle.push_back(ExactPoint(corners[2 * c], corners[2 * c + 1]));
  return rectangle;
}

// One join per rectangle, in segment order: the union is built incrementally on purpose, since
// the order of the joins decides the boundary vertices and the order of the polygons listed.
ExactPolygonSet unite_buffer_rectangles(const std::vector<BufferSegment>& segments,
                                        double radius) {
  // Every rectangle is made first, so that an overflow is reported before any exact work.
  std::vector<ExactPolygon> rectangles;
  rectangles.reserve(segments.size());
  for (const BufferSegment& segment : segments) {
    std::optional<ExactPolygon> rectangle = make_buffer_rectangle(segment.first, segment.second,
                                                                  radius);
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

}  // namespace tavrel
