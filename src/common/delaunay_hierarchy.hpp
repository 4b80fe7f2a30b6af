#pragma once

// A Delaunay triangulation with sparser Delaunay triangulations above it, levels that only serve
// to locate points, in the manner of CGAL's Triangulation_hierarchy_2: each new vertex goes up a
// level with probability 1 / 30, and a point is located level by level from the vertex nearest
// to it on the level above. Unlike CGAL's, it takes a run of points on one line into every level
// without a scan of the line, and it draws the levels from a generator of its own.

#include <CGAL/Triangulation_hierarchy_vertex_base_2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <vector>

namespace tavrel {

// `Delaunay` is a CGAL Delaunay_triangulation_2 whose vertex base is a
// Triangulation_hierarchy_vertex_base_2: every level is a triangulation of that type, and the
// up and down handles join the vertices of one point on neighbouring levels. The triangulation
// itself is the bottom level; only insertion keeps the levels in step with it.
template <typename Delaunay>
class DelaunayHierarchy : public Delaunay {
 public:
  using Point = typename Delaunay::Point;
  using Vertex_handle = typename Delaunay::Vertex_handle;
  using Face_handle = typename Delaunay::Face_handle;
  using Locate_type = typename Delaunay::Locate_type;

  static constexpr int kUpperLevels = 4;

  DelaunayHierarchy() = default;
  // The levels are linked through handles into one another.
  DelaunayHierarchy(const DelaunayHierarchy&) = delete;
  DelaunayHierarchy& operator=(const DelaunayHierarchy&) = delete;

  // Level 0 is the bottom level, the triangulation itself.
  const Delaunay& level(int index) const { return index == 0 ? *this : upper_levels_[index - 1]; }

  // Inserts p where an insertion from the bottom level's default start face would, so that the
  // bottom level gets the same faces, in the same order, with the same vertex order in each
  // face. In the plane, a point strictly inside a face, or on a vertex, has one location, which
  // the levels find in logarithmic expected time. On an edge or outside the convex hull the
  // face that a walk ends in depends on where it started, so the location is taken again from
  // the default start. Returns the vertex at p, new or not.
  Vertex_handle insert(const Point& p) {
    UpperFaces upper_faces;
    Locate_type type;
    int index;
    Face_handle face = locate_through_levels(p, type, index, upper_faces);
    if (type != Delaunay::FACE && type != Delaunay::VERTEX) {
      face = Delaunay::locate(p, type, index);
    }
    // The point that lifts the vertices out of their line goes up to every level that spans
    // the line, so that all of them are planar from here on and guide the next locations.
    const bool leaves_line = this->dimension() == 1 && type == Delaunay::OUTSIDE_AFFINE_HULL;
    const auto vertices_before = this->number_of_vertices();
    const Vertex_handle v = Delaunay::insert(p, type, face, index);
    if (this->number_of_vertices() == vertices_before) return v;
    int top = draw_level();
    if (leaves_line) {
      while (top < kUpperLevels && upper_levels_[top].number_of_vertices() >= 2) ++top;
    }
    Vertex_handle below = v;
    for (int k = 0; k < top; ++k) {
      const Vertex_handle above = upper_levels_[k].insert(p, upper_faces[k]);
      link(below, above);
      below = above;
    }
    return v;
  }

  // Inserts `points` in order while the triangulation has dimension 1 and every one of them
  // lies on its line, where CGAL would find each location by a scan of the whole line. The
  // points are sorted once along the line instead, and every level takes its share in order,
  // each point between its neighbours among the points of that level inserted before it.
  // `on_insert(k, vertex, added)` hears of the bottom vertex at points[k], in order; it is new
  // when `added`.
  template <typename OnInsert>
  void insert_on_line(const std::vector<Point>& points, const OnInsert& on_insert) {
    // Entries: the bottom level's vertices, then the points in order.
    std::vector<Point> entries;
    std::vector<Vertex_handle> vertex_of;
    for (auto v = this->finite_vertices_begin(); v != this->finite_vertices_end(); ++v) {
      entries.push_back(v->point());
      vertex_of.push_back(v);
    }
    const std::size_t known = entries.size();
    entries.insert(entries.end(), points.begin(), points.end());
    const std::size_t n = entries.size();
    vertex_of.resize(n);

    // Along the line, equal points in order of arrival.
    std::vector<std::size_t> line(n);
    for (std::size_t i = 0; i < n; ++i) line[i] = i;
    std::sort(line.begin(), line.end(), [&entries](std::size_t a, std::size_t b) {
      return entries[a] < entries[b] || (!(entries[b] < entries[a]) && a < b);
    });

    // How many levels each new point goes up; a repeated point goes up none.
    std::vector<int> top(n, 0);
    LineInsertion insertion(entries, known);
    insertion.insert(*this, line, vertex_of, [&](std::size_t i, Vertex_handle v, bool added) {
      if (added) top[i] = draw_level();
      on_insert(i - known, v, added);
    });

    for (int k = 0; k < kUpperLevels; ++k) {
      // The vertices of the level above are those whose chain of up handles reaches it.
      std::vector<Vertex_handle> above(n);
      for (std::size_t i = 0; i < known; ++i) {
        if (vertex_of[i] != Vertex_handle()) above[i] = vertex_of[i]->up();
      }
      line.erase(std::remove_if(line.begin(), line.end(),
                                [&](std::size_t i) {
                                  return i < known ? above[i] == Vertex_handle() : top[i] <= k;
                                }),
                 line.end());
      if (line.empty()) break;
      insertion.insert(upper_levels_[k], line, above,
                       [&](std::size_t i, Vertex_handle v, bool) { link(vertex_of[i], v); });
      vertex_of.swap(above);
    }
  }

  // Every level is valid, and the up and down handles join the vertices of one point on
  // neighbouring levels, both ways.
  bool is_valid(bool verbose = false, int depth = 0) const {
    for (int k = 0; k <= kUpperLevels; ++k) {
      const Delaunay& triangulation = level(k);
      if (!triangulation.is_valid(verbose, depth)) return false;
      for (auto it = triangulation.finite_vertices_begin();
           it != triangulation.finite_vertices_end(); ++it) {
        const Vertex_handle v = it;
        const Vertex_handle up = v->up();
        const Vertex_handle down = v->down();
        if ((k == 0) != (down == Vertex_handle())) return false;
        if (down != Vertex_handle() && (down->up() != v || !(down->point() == v->point()))) {
          return false;
        }
        if (up != Vertex_handle() && (k == kUpperLevels || up->down() != v)) return false;
      }
    }
    return true;
  }

 private:
  using UpperFaces = std::array<Face_handle, kUpperLevels>;

  // Each vertex goes up one more level with probability 1 / 30, as in CGAL's hierarchy. The
  // generator is the triangulation's own and starts from its default seed, so equal insertion
  // sequences draw equal levels.
  static constexpr unsigned kRatio = 30;

  int draw_level() {
    int top = 0;
    while (top < kUpperLevels && random_() % kRatio == 0) ++top;
    return top;
  }

  static void link(Vertex_handle below, Vertex_handle above) {
    below->set_up(above);
    above->set_down(below);
  }

  // The location of p on the bottom level, walked from a face of the vertex nearest p on the
  // level above it. That vertex is found level by level from the highest planar one: on each,
  // from the vertex nearest p on the level above. Each level's nearest vertex gives its face to
  // `upper_faces`, where a null handle stands for a level that was not searched.
  Face_handle locate_through_levels(const Point& p, Locate_type& type, int& index,
                                    UpperFaces& upper_faces) const {
    upper_faces.fill(Face_handle());
    int k = kUpperLevels;
    while (k > 0 && upper_levels_[k - 1].dimension() < 2) --k;
    Face_handle start;
    if (k > 0) {
      Vertex_handle nearest = upper_levels_[k - 1].finite_vertices_begin();
      for (; k > 0; --k) {
        nearest = nearest_from(upper_levels_[k - 1], nearest, p);
        upper_faces[k - 1] = nearest->face();
        nearest = nearest->down();
      }
      start = nearest->face();
    }
    return Delaunay::locate(p, type, index, start);
  }

  // The vertex of a planar Delaunay triangulation nearest p, reached from v by moving on to a
  // nearer neighbour as long as there is one: a vertex that no neighbour is nearer than is the
  // nearest of all, since its Voronoi cell, which then holds p, is bounded by its neighbours
  // alone. The squared distances are taken in doubles: the vertex only gives the walk on the
  // level below its start, and any start ends on the same location.
  static Vertex_handle nearest_from(const Delaunay& triangulation, Vertex_handle v,
                                    const Point& p) {
    const auto squared_distance = [&p](const Point& q) {
      const double dx = q.x() - p.x();
      const double dy = q.y() - p.y();
      return dx * dx + dy * dy;
    };
    const Vertex_handle infinite = triangulation.infinite_vertex();
    double least = squared_distance(v->point());
    for (Vertex_handle nearer = v;; v = nearer) {
      // Around v face by face: from a face where v has index i across the edge from v to the
      // neighbour at ccw(i), into the face that holds the next neighbour there.
      const Face_handle first = v->face();
      Face_handle face = first;
      do {
        const int i = face->index(v);
        const Vertex_handle neighbour = face->vertex(Delaunay::ccw(i));
        if (neighbour != infinite) {
          const double d = squared_distance(neighbour->point());
          if (d < least) {
            least = d;
            nearer = neighbour;
            break;
          }
        }
        face = face->neighbor(Delaunay::cw(i));
      } while (face != first);
      if (nearer == v) return v;
    }
  }

  // The insertion of entries on one line into one level: each entry between its neighbours
  // along the line among the entries of that level before it.
  class LineInsertion {
   public:
    LineInsertion(const std::vector<Point>& entries, std::size_t known)
        : entries_(entries),
          known_(known),
          rank_(entries.size()),
          lower_neighbour_(entries.size()),
          upper_neighbour_(entries.size()) {}

    // `line`: the level's entries in their order along the line, those before `known` being
    // its vertices already, with their handles in `vertex_of`. Inserts the others in order of
    // entry and sets their handles; `on_insert(i, vertex, added)` hears of each. An entry equal
    // to an earlier one takes that one's vertex.
    template <typename OnInsert>
    void insert(Delaunay& level, const std::vector<std::size_t>& line,
                std::vector<Vertex_handle>& vertex_of, const OnInsert& on_insert) {
      const std::size_t n = line.size();
      std::vector<std::size_t> previous(n);
      std::vector<std::size_t> next(n);
      std::fill(rank_.begin(), rank_.end(), kNone);
      for (std::size_t r = 0; r < n; ++r) {
        rank_[line[r]] = r;
        previous[r] = r == 0 ? kNone : r - 1;
        next[r] = r + 1 == n ? kNone : r + 1;
      }
      // Taken out of the list of all of them in reverse order of entry, each entry leaves its
      // neighbours among the entries before it. Equal points sit together in order of arrival,
      // so the neighbour before an entry is an earlier equal point if there is one; the one
      // after it is always a larger point.
      for (std::size_t i = entries_.size(); i-- > known_;) {
        const std::size_t r = rank_[i];
        if (r == kNone) continue;
        lower_neighbour_[i] = previous[r] == kNone ? kNone : line[previous[r]];
        upper_neighbour_[i] = next[r] == kNone ? kNone : line[next[r]];
        if (previous[r] != kNone) next[previous[r]] = next[r];
        if (next[r] != kNone) previous[next[r]] = previous[r];
      }

      for (std::size_t i = known_; i < entries_.size(); ++i) {
        if (rank_[i] == kNone) continue;
        const Point& p = entries_[i];
        const std::size_t lower = lower_neighbour_[i];
        const std::size_t upper = upper_neighbour_[i];
        if (lower != kNone && entries_[lower] == p) {
          vertex_of[i] = vertex_of[lower];
          on_insert(i, vertex_of[i], false);
          continue;
        }
        Vertex_handle v;
        if (level.number_of_vertices() < 2) {
          v = level.insert(p);  // no line yet: at most one vertex to compare with
        } else if (lower == kNone) {
          v = insert_beyond(level, p, vertex_of[upper]);
        } else if (upper == kNone) {
          v = insert_beyond(level, p, vertex_of[lower]);
        } else {
          v = insert_between(level, p, vertex_of[lower], vertex_of[upper]);
        }
        vertex_of[i] = v;
        on_insert(i, v, true);
      }
    }

   private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // On a line a face is an edge, and each vertex has two: neighbour i lies across vertex
    // 1 - i.
    static Face_handle other_face_at(Face_handle face, Vertex_handle v) {
      return face->neighbor(1 - face->index(v));
    }

    static Vertex_handle insert_beyond(Delaunay& level, const Point& p, Vertex_handle end) {
      Face_handle face = end->face();
      if (!level.is_infinite(face)) face = other_face_at(face, end);
      const int index = face->index(level.infinite_vertex());
      return level.insert(p, Delaunay::OUTSIDE_CONVEX_HULL, face, index);
    }

    static Vertex_handle insert_between(Delaunay& level, const Point& p, Vertex_handle below,
                                        Vertex_handle above) {
      Face_handle edge = below->face();
      if (!edge->has_vertex(above)) edge = other_face_at(edge, below);
      return level.insert(p, Delaunay::EDGE, edge, 2);
    }

    const std::vector<Point>& entries_;
    std::size_t known_;
    // Per entry: its place in the line of the current level (kNone when not on that level),
    // and its neighbours there among the entries before it.
    std::vector<std::size_t> rank_;
    std::vector<std::size_t> lower_neighbour_;
    std::vector<std::size_t> upper_neighbour_;
  };

  std::array<Delaunay, kUpperLevels> upper_levels_;
  std::minstd_rand random_;
};

}  // namespace tavrel
