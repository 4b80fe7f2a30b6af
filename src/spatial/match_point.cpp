/*
 * Finds, for each query row, the nearest target row. The target rows go into a Delaunay
 * triangulation with each row as its vertex info. nearest_rows then visits the queries in spatial
 * order and writes the row and the Euclidean distance at each query's own position. The result is
 * an (indices, distances) tuple.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/row_triangulation.hpp"
#include "module/functions.hpp"
#include "spatial/nearest_point.hpp"
#include "spatial/tables_and_results.hpp"

namespace tavrel::spatial {

pybind11::tuple match_point(DoubleArray query_points, DoubleArray target_points) {
  // This call throws when there are queries but no targets; zero queries with zero targets give
  // two empty lists.
  const QueryTables tables = read_query_tables(query_points, target_points, 2,
                                               "target_points must be Mx2 array", "target_points");
  const TableView& queries = tables.queries;
  const TableView& targets = tables.targets;

  // Both vectors are sized up front because nearest_rows writes by query index k rather than
  // appending.
  std::vector<std::int32_t> indices(queries.rows, 0);
  std::vector<double> distances(queries.rows, 0.0);

  PointTriangulation triangulation;
  insert_rows(
      tables.target_count, [&targets](std::int32_t row) { return point_at(targets, row); },
      triangulation);

  nearest_rows(
      triangulation, static_cast<std::size_t>(queries.rows),
      [&queries](std::size_t k) { return point_at(queries, static_cast<pybind11::ssize_t>(k)); },
      [](PointTriangulation::Vertex_handle v) { return v->info(); }, indices, distances);
  return nearest_result(indices, distances);
}

}  // namespace tavrel::spatial
