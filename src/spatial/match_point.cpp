#include <cmath>
#include <cstdint>
#include <vector>

#include "common/point_index.hpp"
#include "module/api.hpp"
#include "spatial/point_tables.hpp"

namespace tavrel {

pybind11::tuple match_point(DoubleArray query_points, DoubleArray target_points) {
  const TablePair tables =
      read_table_pair(query_points, 2, "query_points must be Nx2 array", target_points, 2,
                      "target_points must be Mx2 array");
  const TableView& queries = tables.first;
  const TableView& targets = tables.second;
  require_finite_table(queries, "query_points");
  require_finite_table(targets, "target_points");
  const std::int32_t target_count = int32_row_count(targets, "target_points");
  require_targets_for_queries(queries, targets, "target_points");

  std::vector<std::int32_t> indices(queries.rows, 0);
  std::vector<double> distances(queries.rows, 0.0);

  PointTriangulation triangulation;
  PointIndexMap row_of;
  insert_rows(
      target_count, [&targets](std::int32_t row) { return point_at(targets, row); },
      triangulation, row_of);

  // Every query starts from the triangulation's default location, in row order.
  for (pybind11::ssize_t k = 0; k < queries.rows; ++k) {
    const Point q = point_at(queries, k);
    const Point& nearest = triangulation.nearest_vertex(q)->point();
    const double dx = q.x() - nearest.x();
    const double dy = q.y() - nearest.y();
    indices[k] = row_of.at(nearest);
    distances[k] = std::sqrt(dx * dx + dy * dy);
  }
  return nearest_result(indices, distances);
}

}  // namespace tavrel
