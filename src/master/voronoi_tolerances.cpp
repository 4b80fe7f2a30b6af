#include <cmath>

#include "common/row_triangulation.hpp"
#include "master/engine.hpp"

namespace tavrel::master {

namespace {

// Each vertex's info is a node id.
using NodeTriangulation = InfoTriangulation<std::int64_t>;

constexpr double kUnboundedCell = -1.0;

// Shoelace area of the cell polygon, summed in circulation order.
double polygon_area(const std::vector<Point>& cell) {
  const std::size_t n = cell.size();
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    sum += cell[i].x() * cell[j].y() - cell[j].x() * cell[i].y();
  }
  return std::abs(sum) * 0.5;
}

// The area of v's Voronoi cell from the circumcentres of its faces, or kUnboundedCell when v
// lies on the convex hull or its cell has no area.
double cell_area(const NodeTriangulation& triangulation, NodeTriangulation::Vertex_handle v) {
  if (triangulation.dimension() < 2) return kUnboundedCell;
  std::vector<Point> cell;
  const auto start = triangulation.incident_faces(v);
  auto face = start;
  do {
    if (triangulation.is_infinite(face)) return kUnboundedCell;
    cell.push_back(triangulation.circumcenter(face));
  } while (++face != start);
  if (cell.size() < 3) return kUnboundedCell;
  return polygon_area(cell);
}

}  // namespace

NodeEpsilons compute_node_epsilons(const MasterGraph& graph, double factor_epsilon) {
  NodeEpsilons epsilons;
  NodeTriangulation triangulation;
  // Inserted in row order, each point once per row, so that the last row whose id sits on a
  // point names that point's vertex.
  for (const std::int64_t id : graph.node_row_ids) {
    insert_located(triangulation, graph.coords.at(id))->info() = id;
  }
  if (triangulation.number_of_vertices() == 0) {
    epsilons.default_epsilon = factor_epsilon * 10.0;
    return epsilons;
  }

  std::vector<double> areas;
  for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end();
       ++v) {
    const double area = cell_area(triangulation, v);
    if (area == kUnboundedCell) {
      epsilons.local[v->info()] = kUnboundedCell;
    } else {
      epsilons.local[v->info()] = std::sqrt(area) * factor_epsilon;
      areas.push_back(area);
    }
  }

  if (areas.empty()) {
    epsilons.default_epsilon = 10.0 * factor_epsilon;
  } else {
    double sum = 0.0;
    for (const double area : areas) sum += area;
    epsilons.default_epsilon = std::sqrt(sum / static_cast<double>(areas.size())) * factor_epsilon;
  }
  for (auto& entry : epsilons.local) {
    if (entry.second < 0.0) entry.second = epsilons.default_epsilon;
  }
  return epsilons;
}

double chain_tolerance(const NodeEpsilons& epsilons, const Chain& chain, double factor_ajuste) {
  const auto epsilon_of = [&epsilons](std::int64_t id) {
    const auto it = epsilons.local.find(id);
    return it == epsilons.local.end() ? epsilons.default_epsilon : it->second;
  };
  const double eps_s = epsilon_of(chain.node_ids.front());
  const double eps_e = epsilon_of(chain.node_ids.back());
  return (eps_e + eps_s) * 0.5 * factor_ajuste;
}

}  // namespace tavrel::master
