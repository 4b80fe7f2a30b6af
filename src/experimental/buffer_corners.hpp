#pragma once

// The corner arithmetic of a segment's buffer rectangle, in plain doubles. Free of CGAL, so that
// it can be compiled and checked on its own.

#include <array>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace tavrel::experimental {

// x1, y1, x2, y2, x3, y3, x4, y4 of the corners c1, c2, c3, c4.
using BufferCorners = std::array<double, 8>;

// The corners of the rectangle of half-width |radius| around the segment from (x_u, y_u) to
// (x_v, y_v), not yet oriented: c1 and c2 are offset to the left of the segment for a positive
// radius, to the right for a negative one; none for a zero-length segment. The double operations
// and their order are fixed: another order (a scaled hypot, multiplying before dividing) can move
// a corner by an ulp, and the exact union downstream sees every ulp.
// Finite end points and radius can still give corners that overflow; the exact kernel cannot
// hold them, so they raise std::overflow_error.
inline std::optional<BufferCorners> buffer_corners(double x_u, double y_u, double x_v, double y_v,
                                                   double radius) {
  const double dx = x_v - x_u;
  const double dy = y_v - y_u;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len == 0.0) return std::nullopt;
  const double ox = (-dy / len) * radius;
  const double oy = (dx / len) * radius;
  const BufferCorners corners = {x_u + ox, y_u + oy, x_v + ox, y_v + oy,
                                 x_v - ox, y_v - oy, x_u - ox, y_u - oy};
  for (double value : corners) {
    if (!std::isfinite(value)) {
      std::ostringstream message;
      message << "the buffer rectangle of the segment from (" << x_u << ", " << y_u << ") to ("
              << x_v << ", " << y_v << ") overflows the double range";
      throw std::overflow_error(message.str());
    }
  }
  return corners;
}

}  // namespace tavrel::experimental
