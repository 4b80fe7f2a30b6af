#pragma once

// What the three spatial queries share: coordinate rows read in place, the checks that keep
// NaN, infinities and oversized tables away from CGAL, and the (indices, distances) result.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/kernel.hpp"
#include "common/tables.hpp"

namespace tavrel {

inline Point point_at(const TableView& table, pybind11::ssize_t row, pybind11::ssize_t col = 0) {
  return Point(table(row, col), table(row, col + 1));
}

// Every (x, y) pair of every row: CGAL's predicates and the ordered point maps have no meaning
// for NaN or infinite coordinates.
inline void require_finite_table(const TableView& table, const char* name) {
  for (pybind11::ssize_t row = 0; row < table.rows; ++row) {
    for (pybind11::ssize_t col = 0; col + 1 < table.cols; col += 2) {
      require_finite(table(row, col), table(row, col + 1), name, row);
    }
  }
}

// Rows are numbered with 32-bit signed integers.
inline std::int32_t int32_row_count(const TableView& table, const char* name) {
  if (table.rows > std::numeric_limits<std::int32_t>::max()) {
    throw std::length_error(std::string(name) + " must have at most 2147483647 rows");
  }
  return static_cast<std::int32_t>(table.rows);
}

// An empty triangulation or tree has nothing to answer a query with.
inline void require_targets_for_queries(const TableView& queries, const TableView& targets,
                                        const char* targets_name) {
  if (queries.rows > 0 && targets.rows == 0) {
    throw std::invalid_argument(std::string(targets_name) +
                                " must not be empty when there are query points");
  }
}

// The distance list is built before the index list, then both go into (indices, distances).
inline pybind11::tuple nearest_result(const std::vector<std::int32_t>& indices,
                                      const std::vector<double>& distances) {
  pybind11::list distance_list = pybind11::cast(distances);
  pybind11::list index_list = pybind11::cast(indices);
  return pybind11::make_tuple(index_list, distance_list);
}

}  // namespace tavrel
