/*
 * Groups the rows of an Nx2 point table into clusters. It inserts the rows into a triangulation,
 * with a chain linking rows of equal coordinates. It then unions rows in a parent array by the
 * triangulation and by that chain, both against threshold. It returns one list of row indices per
 * union-find root.
 */
#include <cstdint>
#include <vector>

#include "common/row_triangulation.hpp"
#include "common/union_find.hpp"
#include "module/functions.hpp"
#include "spatial/tables_and_results.hpp"

namespace tavrel::spatial {

pybind11::list find_clusters_cgal(DoubleArray points, double threshold) {
  const pybind11::buffer_info info = points.request();
  if (!has_shape(info, 2)) throw std::runtime_error("points must be Nx2 array");
  const TableView table = table_view(info);
  require_bounded_table(table, "points");
  const std::int32_t count = int32_row_count(table, "points");
  // With no rows, the function returns before building a triangulation.
  if (count == 0) return pybind11::list();

  PointTriangulation triangulation;
  EqualPointChain next_equal = insert_rows_with_chain(
      count, [&table](std::int32_t row) { return point_at(table, row); }, triangulation);

  std::vector<std::int32_t> parent = singleton_parents(count);
  join_short_edges(triangulation, threshold, parent);
  join_equal_points(next_equal, threshold, parent);
  const ClusterMap clusters = group_by_root(FindRoot(parent), count);

  pybind11::list result;
  // Each root key is dropped, and only its member rows reach Python.
  for (const auto& [root, members] : clusters) result.append(pybind11::cast(members));
  return result;
}

}  // namespace tavrel::spatial
