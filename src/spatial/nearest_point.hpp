#pragma once

// The nearest vertex of a Delaunay triangulation for every query point, answered query by query
// exactly as the triangulation's own nearest_vertex(q) from its default start answers it, but
// with the queries visited in spatial order, each located from the face of the one before, and
// collinear vertices searched by bisection instead of a scan.

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/spatial_sort.h>

#include <algorithm>
#include <boost/property_map/property_map.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <type_traits>
#include <vector>

namespace tavrel::spatial {

// The Delaunay_triangulation_2 that a triangulation is, or that a hierarchy is built over: its
// members walk the bottom level only, from CGAL's default start when given no face.
template <class Gt, class Tds>
const CGAL::Delaunay_triangulation_2<Gt, Tds>& delaunay_base(
    const CGAL::Delaunay_triangulation_2<Gt, Tds>& triangulation) {
  return triangulation;
}

template <class Delaunay>
class NearestVertex {
 public:
  using Point = typename Delaunay::Point;
  using Vertex_handle = typename Delaunay::Vertex_handle;
  using Face_handle = typename Delaunay::Face_handle;

  explicit NearestVertex(const Delaunay& triangulation)
      : triangulation_(triangulation),
        compare_distance_(triangulation.geom_traits().compare_distance_2_object()) {
    if (triangulation.dimension() == 1) sort_line();
  }

  // `face` is a face near q, or a null handle; on return it is the face where q lies.
  // Needs at least one vertex.
  Vertex_handle operator()(const Point& q, Face_handle& face) const {
    switch (triangulation_.dimension()) {
      case 2:
        return nearest_in_plane(q, face);
      case 1:
        return nearest_on_line(q);
      default:
        return triangulation_.nearest_vertex(q);
    }
  }

 private:
  struct LineVertex {
    Vertex_handle vertex;
    std::size_t scan_position;  // in the finite-vertex order that nearest_vertex scans
  };

  // nearest_vertex(q, f) locates q from f and then depends only on the face it ends on. Inside a
  // face every walk ends on that face. On an edge or outside the hull another start can end on
  // another face, but the answer is a nearest vertex all the same, and when no finite neighbour
  // of it is as near (or nearer) it is the only one: equally near vertices lie on a circle around q
  // with no vertex inside, and neighbours along such a circle are joined by an edge in every
  // Delaunay triangulation. Otherwise the tie is left to the default start.
  Vertex_handle nearest_in_plane(const Point& q, Face_handle& face) const {
    typename Delaunay::Locate_type location;
    int li = 0;
    face = triangulation_.locate(q, location, li, face);
    if (location == Delaunay::VERTEX) return face->vertex(li);
    const Vertex_handle nearest = triangulation_.nearest_vertex(q, face);
    if (location == Delaunay::FACE || !has_neighbour_no_farther(q, nearest)) return nearest;
    return triangulation_.nearest_vertex(q);
  }

  bool has_neighbour_no_farther(const Point& q, Vertex_handle nearest) const {
    auto neighbour = triangulation_.incident_vertices(nearest);
    const auto first = neighbour;
    do {
      if (!triangulation_.is_infinite(neighbour) &&
          compare_distance_(q, neighbour->point(), nearest->point()) != CGAL::LARGER) {
        return true;
      }
    } while (++neighbour != first);
    return false;
  }

  // Collinear vertices in lexicographic order are in order along their line, where the squared
  // distance to q is strictly convex: it falls, is least at one vertex or at two equally near
  // ones, then rises. nearest_vertex scans the vertices and keeps the first strictly nearer one,
  // so of two equally near vertices it returns the one it scans first.
  void sort_line() {
    std::size_t position = 0;
    for (auto v = triangulation_.finite_vertices_begin(); v != triangulation_.finite_vertices_end();
         ++v) {
      line_.push_back({v, position++});
    }
    const auto less_xy = triangulation_.geom_traits().less_xy_2_object();
    std::sort(line_.begin(), line_.end(), [&less_xy](const LineVertex& a, const LineVertex& b) {
      return less_xy(a.vertex->point(), b.vertex->point());
    });
  }

  Vertex_handle nearest_on_line(const Point& q) const {
    // The first vertex that is no farther than the next one.
    std::size_t low = 0;
    std::size_t high = line_.size() - 1;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (compare_distance_(q, line_[mid].vertex->point(), line_[mid + 1].vertex->point()) ==
          CGAL::LARGER) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    const LineVertex& best = line_[low];
    if (low + 1 < line_.size()) {
      const LineVertex& next = line_[low + 1];
      if (next.scan_position < best.scan_position &&
          compare_distance_(q, next.vertex->point(), best.vertex->point()) == CGAL::EQUAL) {
        return next.vertex;
      }
    }
    return best.vertex;
  }

  const Delaunay& triangulation_;
  typename Delaunay::Geom_traits::Compare_distance_2 compare_distance_;
  std::vector<LineVertex> line_;
};

// Query k read in place through `point_of_query(k)`, for CGAL's spatial sort of query indices.
template <class Point, class PointOfQuery>
struct QueryPointMap {
  using key_type = std::size_t;
  using value_type = Point;
  using reference = Point;
  using category = boost::readable_property_map_tag;

  const PointOfQuery* point_of_query;

  friend Point get(const QueryPointMap& map, std::size_t k) { return (*map.point_of_query)(k); }
};

// For every query k < query_count: rows[k] = row_of_vertex(v) and distances[k] = |q - v| for the
// vertex v that nearest_vertex(q) returns. Both vectors hold query_count entries already. The
// triangulation needs a vertex when there is a query.
template <class Triangulation, class PointOfQuery, class RowOfVertex>
void nearest_rows(const Triangulation& triangulation, std::size_t query_count,
                  const PointOfQuery& point_of_query, const RowOfVertex& row_of_vertex,
                  std::vector<std::int32_t>& rows, std::vector<double>& distances) {
  const auto& delaunay = delaunay_base(triangulation);
  using Delaunay = std::decay_t<decltype(delaunay)>;
  using Point = typename Delaunay::Point;
  using PointMap = QueryPointMap<Point, PointOfQuery>;

  std::vector<std::size_t> order(query_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  const CGAL::Spatial_sort_traits_adapter_2<typename Delaunay::Geom_traits, PointMap> traits(
      PointMap{&point_of_query}, delaunay.geom_traits());
  CGAL::spatial_sort(order.begin(), order.end(), traits);

  const NearestVertex<Delaunay> nearest_vertex(delaunay);
  typename Delaunay::Face_handle face;
  for (const std::size_t k : order) {
    const Point q = point_of_query(k);
    const auto nearest = nearest_vertex(q, face);
    const Point& p = nearest->point();
    const double dx = q.x() - p.x();
    const double dy = q.y() - p.y();
    rows[k] = row_of_vertex(nearest);
    distances[k] = std::sqrt(dx * dx + dy * dy);
  }
}

}  // namespace tavrel::spatial
