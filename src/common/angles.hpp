#pragma once

#include <cmath>

namespace tavrel {

// cos(degrees * pi / 180), the product formed before the division: the last bits of the cosine,
// and with them the exact angle tests, follow this order.
inline double cos_of_degrees(double degrees) {
  return std::cos(degrees * 3.141592653589793 / 180.0);
}

}  // namespace tavrel
