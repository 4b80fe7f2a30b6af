#pragma once

// Node epsilons from the areas of the Voronoi cells of a Delaunay triangulation whose vertices
// name their node ids. Free of pybind11, so that it can be compiled and checked on its own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tavrel::master {

struct NodeEpsilons {
  std::unordered_map<std::int64_t, double> local;
  double default_epsilon = 0.0;
};

constexpr double kUnboundedCell = -1.0;

// Circumcentres farther than this many box diagonals from the box of all vertices belong to
// triangles flat to about 1e-7 of their length: rounding slivers on a nearly straight stretch
// of the hull, whose cells are bounded only on paper.
constexpr double kSliverReach = 1e6;

// The bounding box of the triangulation's vertices, widened by kSliverReach diagonals.
struct CellBound {
  double xmin, ymin, xmax, ymax, reach;

  template <typename Point>
  bool is_near(const Point& c) const {
    if (!std::isfinite(c.x()) || !std::isfinite(c.y())) return false;
    const double dx = std::max({xmin - c.x(), c.x() - xmax, 0.0});
    const double dy = std::max({ymin - c.y(), c.y() - ymax, 0.0});
    if (dx == 0.0 && dy == 0.0) return true;
    return std::hypot(dx, dy) <= reach;
  }
};

template <typename Triangulation>
CellBound cell_bound(const Triangulation& triangulation) {
  auto v = triangulation.finite_vertices_begin();
  CellBound box{v->point().x(), v->point().y(), v->point().x(), v->point().y(), 0.0};
  for (; v != triangulation.finite_vertices_end(); ++v) {
    box.xmin = std::min(box.xmin, v->point().x());
    box.ymin = std::min(box.ymin, v->point().y());
    box.xmax = std::max(box.xmax, v->point().x());
    box.ymax = std::max(box.ymax, v->point().y());
  }
  box.reach = kSliverReach * std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
  return box;
}

// Shoelace area of the cell polygon, summed in circulation order.
template <typename Point>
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
// lies on the convex hull, its cell has no area, or the cell is a sliver's (a circumcentre
// beyond the bound, or an area that is not finite).
template <typename Triangulation>
double cell_area(const Triangulation& triangulation, typename Triangulation::Vertex_handle v,
                 const CellBound& bound) {
  if (triangulation.dimension() < 2) return kUnboundedCell;
  std::vector<typename Triangulation::Point> cell;
  const auto start = triangulation.incident_faces(v);
  auto face = start;
  do {
    if (triangulation.is_infinite(face)) return kUnboundedCell;
    cell.push_back(triangulation.circumcenter(face));
    if (!bound.is_near(cell.back())) return kUnboundedCell;
  } while (++face != start);
  if (cell.size() < 3) return kUnboundedCell;
  const double area = polygon_area(cell);
  return std::isfinite(area) ? area : kUnboundedCell;
}

// Every vertex's epsilon, sqrt(area_of(v)) * factor_epsilon, keyed by its info; cells without
// an area (kUnboundedCell) take the default, the epsilon of the mean area (10 * factor_epsilon
// when no cell has one).
template <typename Triangulation, typename CellArea>
NodeEpsilons epsilons_of_cells(const Triangulation& triangulation, double factor_epsilon,
                               const CellArea& area_of) {
  NodeEpsilons epsilons;
  std::vector<double> areas;
  for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end();
       ++v) {
    const double area = area_of(v);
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

template <typename Triangulation>
NodeEpsilons cell_epsilons(const Triangulation& triangulation, double factor_epsilon) {
  if (triangulation.number_of_vertices() == 0) return NodeEpsilons{{}, 10.0 * factor_epsilon};
  const CellBound bound = cell_bound(triangulation);
  return epsilons_of_cells(
      triangulation, factor_epsilon,
      [&](typename Triangulation::Vertex_handle v) { return cell_area(triangulation, v, bound); });
}

}  // namespace tavrel::master
