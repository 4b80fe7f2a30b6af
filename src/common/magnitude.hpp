#pragma once

// The one bound on the magnitude of every coordinate and of every radius that enters a geometric
// construction, checked before any CGAL call. Free of CGAL and pybind11.

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tavrel {

// Within +-1e75 a squared distance is at most 8e150 and a product of two squared lengths (the
// turn test of the master engine, the direction test of the parallel merge) at most 6.4e301, so
// every such value stays a finite double. Beyond about 1.3e154 squared distances are infinite:
// nearest-point and clustering answers go wrong, and the exact buffer union and its skeletons
// crash inside the exact number types.
inline constexpr double kMaxMagnitude = 1e75;

enum class MagnitudeError { kValueError, kOverflowError };

inline bool within_bound(double value) { return std::abs(value) <= kMaxMagnitude; }

// The shortest text that reads back as `value`, e.g. "2e+80".
inline std::string shortest_text(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// "<what> must be finite" for NaN and infinities (`finite_message`), else
// "<what> <value> is outside [-1e+75, 1e+75]".
[[noreturn]] inline void throw_beyond_bound(double value, const std::string& what,
                                            const std::string& finite_message,
                                            MagnitudeError kind) {
  if (!std::isfinite(value)) throw std::invalid_argument(finite_message);
  const std::string message = what + " " + shortest_text(value) + " is outside [-" +
                              shortest_text(kMaxMagnitude) + ", " + shortest_text(kMaxMagnitude) +
                              "]";
  if (kind == MagnitudeError::kOverflowError) throw std::overflow_error(message);
  throw std::invalid_argument(message);
}

// A point read from the input; `where()` names its table and row (or its node) and is called only
// on failure: "<where>: coordinates must be finite", "<where>: coordinate 2e+80 is outside ...".
template <class Where>
void require_bounded_point(double x, double y, const Where& where,
                           MagnitudeError kind = MagnitudeError::kValueError) {
  for (const double value : {x, y}) {
    if (within_bound(value)) continue;
    const std::string prefix = where();
    throw_beyond_bound(value, prefix + ": coordinate", prefix + ": coordinates must be finite",
                       kind);
  }
}

// A radius that a geometric construction uses: "radius must be finite", or
// "radius 1e+80 is outside [-1e+75, 1e+75]".
inline void require_bounded_length(double value, const char* name, MagnitudeError kind) {
  if (within_bound(value)) return;
  throw_beyond_bound(value, name, std::string(name) + " must be finite", kind);
}

}  // namespace tavrel
