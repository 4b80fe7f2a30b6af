#pragma once

// Reading the float64 tables that cross the Python boundary: shape checks, row access in place,
// and the conversions that must never run on NaN, infinite or out-of-range cells.

#include <pybind11/numpy.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/magnitude.hpp"

namespace tavrel {

using DoubleArray =
    pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;
using IndexArray = pybind11::array_t<long, pybind11::array::forcecast>;

// A C-contiguous float64 table of `rows` x `cols`, read in place; the array keeps the memory alive.
struct TableView {
  const double* data = nullptr;
  pybind11::ssize_t rows = 0;
  pybind11::ssize_t cols = 0;

  double operator()(pybind11::ssize_t row, pybind11::ssize_t col) const {
    return data[row * cols + col];
  }
};

inline bool has_shape(const pybind11::buffer_info& info, pybind11::ssize_t cols) {
  return info.ndim == 2 && info.shape[1] == cols;
}

inline TableView table_view(const pybind11::buffer_info& info) {
  TableView view;
  view.data = static_cast<const double*>(info.ptr);
  view.rows = info.shape[0];
  view.cols = info.shape[1];
  return view;
}

// Checks both shapes before either table is used: the first table's message wins.
struct TablePair {
  TableView first;
  TableView second;
};

inline TablePair read_table_pair(const DoubleArray& first, pybind11::ssize_t first_cols,
                                 const char* first_message, const DoubleArray& second,
                                 pybind11::ssize_t second_cols, const char* second_message) {
  pybind11::buffer_info first_info = first.request();
  pybind11::buffer_info second_info = second.request();
  if (!has_shape(first_info, first_cols)) throw std::runtime_error(first_message);
  if (!has_shape(second_info, second_cols)) throw std::runtime_error(second_message);
  return {table_view(first_info), table_view(second_info)};
}

// The node and segment tables of the graph functions, rows [id, x, y] and [edge_id, u, v].
inline constexpr const char* kNodesShapeMessage = "Nodes must be Nx3 array [id, x, y]";
inline constexpr const char* kSegmentsShapeMessage = "Segments must be Mx3 array [edge_id, u, v]";

inline TablePair read_graph_tables(const DoubleArray& nodes, const DoubleArray& segments) {
  return read_table_pair(nodes, 3, kNodesShapeMessage, segments, 3, kSegmentsShapeMessage);
}

inline std::string row_label(const char* table, pybind11::ssize_t row) {
  return std::string(table) + " row " + std::to_string(row);
}

// Truncates an id cell toward zero; NaN and values outside int64 have no id.
inline std::int64_t id_from_cell(double cell, const char* table, pybind11::ssize_t row,
                                 const char* column) {
  if (!(cell >= -9223372036854775808.0 && cell < 9223372036854775808.0)) {
    throw std::invalid_argument(row_label(table, row) + ": " + column +
                                " is NaN or outside the int64 range");
  }
  return static_cast<std::int64_t>(cell);
}

// The point (x, y) of a table row, within the magnitude bound; the message names table and row.
inline void require_table_point(double x, double y, const char* table, pybind11::ssize_t row) {
  require_bounded_point(x, y, [table, row] { return row_label(table, row); });
}

}  // namespace tavrel
