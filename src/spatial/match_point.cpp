#include <cmath>
#include <cstdint>
#include <vector>

#include "common/point_index.hpp"
#include "module/api.hpp"
#include "spatial/point_tables.hpp"

namespace tavrel {

pybind11::tuple match_point(DoubleArray query_points, DoubleArray target_points) {
  const QueryTables tables = read_query_tables(query_points, target_points, 2,
                                               "target_points must be Mx2 array", "target_points");
  const TableView& queries = tables.queries;
  const TableView& targets = tables.targets;

  std::vector<std::int32_t> indices(queries.rows, 0);
  std::vector<double> distances(queries.rows, 0.0);

  PointTriangulation triangulation;
  insert_rows(
      tables.target_count, [&targets](std::int32_t row) { return point_at(targets, row); },
      triangulation);

  // No start face is carried from one query to the next: each is located afresh from the
  // bottom level's default start, on which the choice among equally near targets depends.
  for (pybind11::ssize_t k = 0; k < queries.rows; ++k) {
    const Point q = point_at(queries, k);
    const PointTriangulation::Vertex_handle vertex =
        triangulation.PointTriangulation::Tr_Base::nearest_vertex(q);
    const Point& nearest = vertex->point();
    const double dx = q.x() - nearest.x();
    const double dy = q.y() - nearest.y();
    indices[k] = vertex->info();
    distances[k] = std::sqrt(dx * dx + dy * dy);
  }
  return nearest_result(indices, distances);
}

}  // namespace tavrel
