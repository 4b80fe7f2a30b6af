/*
 * Finds, for each query point, the nearest segment of an Mx4 table whose rows are read as two
 * points, columns 0–1 and 2–3. The segments go into a tree built over segment_vector, and each
 * query asks it for the closest point and the segment it lies on. The segment's row and the
 * distance to that point are returned as (indices, distances).
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/kernel.hpp"
#include "common/segment_tree.hpp"
#include "module/functions.hpp"
#include "spatial/tables_and_results.hpp"

namespace tavrel::spatial {

pybind11::tuple match_segment(DoubleArray query_points, DoubleArray segments) {
  const QueryTables tables =
      read_query_tables(query_points, segments, 4, "segments must be Mx4 array", "segments");
  const TableView& queries = tables.queries;
  const TableView& rows = tables.targets;

  SegmentVector segment_vector;
  // The tree is built from iterators into segment_vector, and the index below is taken from one,
  // so the vector must not change once the tree exists.
  segment_vector.reserve(tables.target_count);
  for (std::int32_t j = 0; j < tables.target_count; ++j) {
    segment_vector.emplace_back(point_at(rows, j, 0), point_at(rows, j, 2));
  }
  SegmentTree tree(segment_vector.cbegin(), segment_vector.cend());
  // With no segments, read_query_tables has already ensured there are no queries, so the loop
  // below does not run.
  if (!segment_vector.empty()) tree.accelerate_distance_queries();

  std::vector<std::int32_t> indices(queries.rows, 0);
  std::vector<double> distances(queries.rows, 0.0);
  for (pybind11::ssize_t i = 0; i < queries.rows; ++i) {
    const Point q = point_at(queries, i);
    const auto [closest, id] = tree.closest_point_and_primitive(q);
    const double dx = q.x() - closest.x();
    const double dy = q.y() - closest.y();
    // The primitive id is an iterator into segment_vector, so its offset is the row; an id at the
    // third segment gives 2.
    indices[i] = static_cast<std::int32_t>(id - segment_vector.cbegin());
    // For q = (0, 1) and the segment (-1, 0)–(1, 0), the closest point is (0, 0) and the distance
    // is 1.
    distances[i] = std::sqrt(dx * dx + dy * dy);
  }
  return nearest_result(indices, distances);
}

}  // namespace tavrel::spatial
