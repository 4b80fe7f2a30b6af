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

namespace tavrel::spatial {

inline Point point_at(const TableView& table, pybind11::ssize_t row, pybind11::ssize_t col = 0) {
  return Point(table(row, col), table(row, col + 1));
}

// Every (x, y) pair of every row: CGAL's predicates have no meaning for NaN or infinite
// coordinates, and beyond the magnitude bound squared distances overflow.
inline void require_bounded_table(const TableView& table, const char* name) {
  for (pybind11::ssize_t row = 0; row < table.rows; ++row) {
    for (pybind11::ssize_t col = 0; col + 1 < table.cols; col += 2) {
      require_table_point(table(row, col), table(row, col + 1), name, row);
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

struct QueryTables {
  TableView queries;
  TableView targets;
  std::int32_t target_count = 0;
};

// The query table [x, y] and the table that answers it (target points or segments): shapes
// first, the query table's message first; then bounded coordinates in both; and an empty
// triangulation or tree has nothing to answer a query with.
inline QueryTables read_query_tables(const DoubleArray& query_points,
                                     const DoubleArray& target_points,
                                     pybind11::ssize_t target_cols,
                                     const char* target_shape_message, const char* target_name) {
  const TablePair tables = read_table_pair(query_points, 2, "query_points must be Nx2 array",
                                           target_points, target_cols, target_shape_message);
  require_bounded_table(tables.first, "query_points");
  require_bounded_table(tables.second, target_name);
  const std::int32_t target_count = int32_row_count(tables.second, target_name);
  if (tables.first.rows > 0 && target_count == 0) {
    throw std::invalid_argument(std::string(target_name) +
                                " must not be empty when there are query points");
  }
  return {tables.first, tables.second, target_count};
}

// The distance list is built before the index list, then both go into (indices, distances).
inline pybind11::tuple nearest_result(const std::vector<std::int32_t>& indices,
                                      const std::vector<double>& distances) {
  pybind11::list distance_list = pybind11::cast(distances);
  pybind11::list index_list = pybind11::cast(indices);
  return pybind11::make_tuple(index_list, distance_list);
}

}  // namespace tavrel::spatial
