"""The master engine's Voronoi cells: cells of rounding slivers on a nearly straight stretch of
the convex hull (a circumcentre millions of box diagonals away, or an area that is not finite)
count as unbounded. A small C++ program computes the epsilons of the sources and those of the
plain rule, which takes every closed cell's area, so that the two can be compared bit for bit."""

import math

import numpy as np
import pytest

from conftest import compile_driver, random_road_graph, run_driver

DRIVER = r"""
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/row_triangulation.hpp"
#include "master/cell_epsilons.hpp"

using namespace tavrel;
using master::NodeEpsilons;

double read_double() {
  std::string text;
  std::cin >> text;
  return std::strtod(text.c_str(), nullptr);
}

// Every closed cell's area, as the triangulation gives it: no bound on the circumcentres.
template <typename Triangulation>
double plain_area(const Triangulation& t, typename Triangulation::Vertex_handle v) {
  if (t.dimension() < 2) return master::kUnboundedCell;
  std::vector<Point> cell;
  auto face = t.incident_faces(v);
  const auto start = face;
  do {
    if (t.is_infinite(face)) return master::kUnboundedCell;
    cell.push_back(t.circumcenter(face));
  } while (++face != start);
  return cell.size() < 3 ? master::kUnboundedCell : master::polygon_area(cell);
}

void print(const char* name, const NodeEpsilons& epsilons) {
  std::printf("%s default %a\n", name, epsilons.default_epsilon);
  const std::map<std::int64_t, double> sorted(epsilons.local.begin(), epsilons.local.end());
  for (const auto& [id, epsilon] : sorted) {
    std::printf("%s %lld %a\n", name, static_cast<long long>(id), epsilon);
  }
}

// Input: factor_epsilon, the number of node rows, then the rows (id x y). Node ids sit on their
// last row's coordinates and are inserted once per row, in row order.
int main() {
  const double factor_epsilon = read_double();
  std::size_t n = 0;
  std::cin >> n;
  std::vector<std::int64_t> row_ids;
  std::unordered_map<std::int64_t, Point> coords;
  for (std::size_t i = 0; i < n; ++i) {
    const auto id = static_cast<std::int64_t>(read_double());
    const double x = read_double();
    coords[id] = Point(x, read_double());
    row_ids.push_back(id);
  }
  InfoDelaunay<std::int64_t> plain;
  for (const std::int64_t id : row_ids) plain.insert(coords.at(id))->info() = id;
  using Located = InfoTriangulation<std::int64_t>;
  Located located;
  insert_located(
      located, row_ids.size(), [&](std::size_t row) { return coords.at(row_ids[row]); },
      [&](std::size_t row, Located::Vertex_handle v, bool) { v->info() = row_ids[row]; });
  print("plain", master::epsilons_of_cells(plain, factor_epsilon, [&plain](auto v) {
          return plain_area(plain, v);
        }));
  print("sources", master::cell_epsilons(located, factor_epsilon));
  return 0;
}
"""


@pytest.fixture(scope="module")
def epsilons(tmp_path_factory):
    """(plain, sources): the epsilons of the plain rule and of the sources for a node table, each
    a dict of node id to epsilon with the default under the key "default"."""
    program = compile_driver(tmp_path_factory, "cell_epsilons", DRIVER, ("-O2",), with_cgal=True)

    def run(node_rows, factor_epsilon=1.0):
        rows = np.asarray(node_rows, dtype=np.float64).reshape(-1, 3)
        lines = [float(factor_epsilon).hex(), str(len(rows))]
        lines += [" ".join(v.hex() for v in row) for row in rows.tolist()]
        found = {"plain": {}, "sources": {}}
        for line in run_driver(program, lines):
            name, key, value = line.split()
            found[name][key if key == "default" else int(key)] = float.fromhex(value)
        return found["plain"], found["sources"]

    return run


def road_grid(blocks=10, pieces=5, spacing=100.0, jitter=3.0, seed=5, straight_sides=True):
    """A grid of one-way streets (alternating directions) around blocks x blocks blocks, each
    street cut into `pieces` segments whose inner nodes are shifted sideways, except on the
    outer streets when `straight_sides`. Returns node ids, their points and the (u, v) rows."""
    rng = np.random.default_rng(seed)
    m = blocks + 1
    xy = {i * m + j: (j * spacing, i * spacing) for i in range(m) for j in range(m)}
    segments = []
    for i in range(m):
        for j in range(m - 1):
            for across in ((0.0, 1.0), (1.0, 0.0)):
                a, b = (i * m + j, i * m + j + 1) if across[1] else (j * m + i, (j + 1) * m + i)
                if i % 2:
                    a, b = b, a
                pa, pb = np.array(xy[a]), np.array(xy[b])
                chain = [a]
                for k in range(1, pieces):
                    straight = straight_sides and i in (0, m - 1)
                    shift = 0.0 if straight else rng.uniform(-jitter, jitter)
                    xy[len(xy)] = tuple(pa + (pb - pa) * k / pieces + shift * np.array(across))
                    chain.append(len(xy) - 1)
                chain.append(b)
                segments += list(zip(chain, chain[1:]))
    ids = np.array(sorted(xy))
    return ids, np.array([xy[i] for i in ids]), np.array(segments)


def rotated(points, degrees):
    a = math.radians(degrees)
    return points @ np.array([[math.cos(a), math.sin(a)], [-math.sin(a), math.cos(a)]])


def node_table(ids, points):
    return np.column_stack([ids, points])


def cell_inputs():
    rng = np.random.default_rng(20261216)
    ids, grid, _ = road_grid()
    bent_ids, bent, _ = road_grid(straight_sides=False)
    square = np.array(np.meshgrid(np.arange(20.0), np.arange(20.0))).reshape(2, -1).T
    signed = np.where(square - 10 == 0, -0.0, square - 10)
    return {
        "uniform": node_table(np.arange(3000), rng.uniform(-50, 50, size=(3000, 2))),
        "clustered": node_table(np.arange(2000), rng.normal(0, 1, size=(2000, 2)) ** 3),
        "road grid": node_table(ids, grid),
        "road grid, every street bent, rotated": node_table(bent_ids, rotated(bent, 17.0)),
        "road grid with ids shuffled": node_table(ids, grid)[rng.permutation(len(ids))],
        "integer grid (cocircular ties)": node_table(np.arange(400), square),
        "integer grid with signed zeros and repeats": node_table(
            np.arange(500), np.vstack([signed, signed[:100]])
        ),
        "repeated ids": [[1, 0, 0], [2, 4, 0], [3, 2, 3], [1, 2, 1], [4, 2, -3], [2, 4, 0.5]],
        "five-point square": [[1, 0, 0], [2, 2, 0], [3, 2, 2], [4, 0, 2], [5, 1, 1]],
        "five-point chain": [[1, 0, 0], [2, 1, 0.2], [3, 2, -0.1], [4, 3, 2], [5, 4, 0]],
        "nearly collinear chain": [[k, k, 1e-3 * (k % 2)] for k in range(7)],
        "collinear": [[k, 2 * k, -k] for k in range(10)],
        "one node": [[7, 1, 1]],
        "no node": np.zeros((0, 3)),
    }


CELL_INPUTS = cell_inputs()


@pytest.mark.parametrize("factor_epsilon", [1.0, 0.01])
@pytest.mark.parametrize("name", list(CELL_INPUTS))
def test_inputs_without_slivers_keep_every_epsilon(epsilons, name, factor_epsilon):
    plain, sources = epsilons(CELL_INPUTS[name], factor_epsilon)
    assert sources == plain


@pytest.mark.parametrize("degrees", [17.0, 31.7])
def test_sliver_cells_of_a_rotated_grid_take_the_default(epsilons, degrees):
    ids, grid, _ = road_grid()
    plain, sources = epsilons(node_table(ids, grid))
    plain_rotated, sources_rotated = epsilons(node_table(ids, rotated(grid, degrees)))
    # The plain rule lets the slivers' huge areas into the mean; the sources keep the default
    # and every inner cell of the unrotated grid, up to rounding.
    assert not plain_rotated["default"] < 1e3 * plain["default"]
    assert sources_rotated["default"] == pytest.approx(sources["default"], rel=1e-9)
    assert max(sources_rotated.values()) < 2 * max(sources.values())


def test_sliver_cells_of_straight_roads_on_the_hull_take_the_default(epsilons):
    # Chain nodes spaced along the graph's edges; those on hull edges are collinear only up to
    # rounding, and some of their cells reach millions of units away.
    node_rows, _ = random_road_graph(np.random.default_rng(3), 300)
    plain, sources = epsilons(node_rows)
    points = np.array(node_rows)[:, 1:]
    diagonal = np.linalg.norm(points.max(axis=0) - points.min(axis=0))
    assert max(plain.values()) > 1e4 * diagonal
    assert sources["default"] < 0.1 * diagonal
    assert max(sources.values()) < 10 * diagonal
    assert sum(plain[k] != sources[k] for k in sources) > 10


def simplify(core, ids, points, rows, factor_epsilon, with_index=False):
    nodes = node_table(ids, points)
    segments = np.column_stack([np.arange(len(rows)), rows]).astype(np.float64)
    return core.simplify_graph_tavrel_master_cgal(
        nodes, segments, 180.0, 1.0, factor_epsilon, with_index
    ).graph


def largest_deviation(core, ids, points, rows, factor_epsilon):
    """The largest distance of a removed node from the output segments."""
    out_nodes, out_segments = simplify(core, ids, points, rows, factor_epsilon)
    where = dict(zip(ids.tolist(), points))
    a = np.array([where[int(u)] for u in out_segments[:, 1]])
    b = np.array([where[int(v)] for v in out_segments[:, 2]])
    ab = b - a
    removed = np.array([where[i] for i in set(ids.tolist()) - set(out_nodes[:, 0].astype(int))])
    t = np.clip(np.einsum("nkd,kd->nk", removed[:, None] - a, ab) / (ab * ab).sum(1), 0, 1)
    gaps = np.linalg.norm(removed[:, None] - (a + t[..., None] * ab), axis=2)
    return gaps.min(axis=1).max()


@pytest.mark.parametrize("degrees", [17.0, 31.7])
def test_rotating_a_grid_keeps_its_deviation(core, degrees):
    ids, grid, rows = road_grid()
    flat = largest_deviation(core, ids, grid, rows, 0.01)
    assert 0.0 < flat < 1.0
    assert largest_deviation(core, ids, rotated(grid, degrees), rows, 0.01) <= 3 * flat


SLIVER_NODES = [
    [22, 110607.11580209192, 521496.2381028461],
    [178, 5663.289707893703, 820741.3531549257],
    [179, 3775.526471929136, 805459.5785190411],
    [180, 1887.7632359645684, 790177.8038831564],
]


@pytest.mark.parametrize("with_index", [False, True])
@pytest.mark.parametrize("factor_epsilon", [0.0, 1e-12])
def test_a_flat_triangle_sets_no_nan_tolerance(core, factor_epsilon, with_index):
    # Nodes 178, 179 and 180 make a triangle whose determinant is exactly 0 in doubles: its
    # circumcentre, the cell areas and the default epsilon would be NaN. Node 178 lies 15 km off
    # the chord from 22 to 179.
    nodes = np.array(SLIVER_NODES)
    segments = np.array([[0, 22, 178], [0, 178, 179]], dtype=np.float64)
    out_nodes, out_segments = core.simplify_graph_tavrel_master_cgal(
        nodes, segments, 180.0, 1.0, factor_epsilon, with_index
    ).graph
    assert out_nodes[:, 0].tolist() == [22.0, 178.0, 179.0]
    assert out_segments.tolist() == [[0.0, 22.0, 178.0], [1.0, 178.0, 179.0]]


def test_a_flat_triangle_leaves_no_nan_epsilon(epsilons):
    plain, sources = epsilons(SLIVER_NODES, 1.0)
    assert any(math.isnan(e) for e in plain.values())
    assert all(math.isfinite(e) for e in sources.values())
    assert set(sources) == {"default", 22, 178, 179, 180}
