"""match_point answers its queries in spatial order, each located from the face of the one before,
and collinear targets by bisection: every answer must still be the vertex that the
triangulation's nearest_vertex(q) gives from its default start. A C++ driver compiled against the
CGAL headers builds the targets as match_point does and compares the two, query by query."""

import math

import numpy as np
import pytest

from conftest import brute_force_distances, brute_force_nearest, compile_driver, run_driver

DRIVER = r"""
#include <CGAL/Triangulation_hierarchy_2.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/row_triangulation.hpp"
#include "spatial/nearest_point.hpp"

using namespace tavrel;
using namespace tavrel::spatial;

// The plain way: CGAL's default triangulation, each target inserted from the default start, and
// an ordered map from a point to the last row that has it.
using PlainTriangulation = CGAL::Delaunay_triangulation_2<Kernel>;
using Hierarchy = PointTriangulation;

std::vector<Point> read_points() {
  std::size_t count = 0;
  std::cin >> count;
  std::vector<Point> points;
  for (std::size_t k = 0; k < count; ++k) {
    std::string x, y;
    std::cin >> x >> y;
    points.emplace_back(std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr));
  }
  return points;
}

double distance(const Point& q, const Point& p) {
  const double dx = q.x() - p.x();
  const double dy = q.y() - p.y();
  return std::sqrt(dx * dx + dy * dy);
}

// stdin: the targets, then the queries, each as a count and that many "x y" lines.
// stdout: the dimensions of both triangulations, then per query: row, vertex number and distance
// from nearest_vertex(q); the same from nearest_rows; row and distance from the bottom level's
// nearest_vertex(q) of a hierarchy over the same targets; the same from nearest_rows on it.
int main() {
  const std::vector<Point> targets = read_points();
  const std::vector<Point> queries = read_points();
  const std::size_t n = queries.size();
  const auto point_of_query = [&queries](std::size_t k) { return queries[k]; };

  PlainTriangulation triangulation;
  std::map<Point, std::int32_t> row_of;
  for (std::size_t row = 0; row < targets.size(); ++row) {
    triangulation.insert(targets[row]);
    row_of[targets[row]] = static_cast<std::int32_t>(row);
  }
  std::map<Point, std::int32_t> vertex_number;
  for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end();
       ++v) {
    vertex_number.emplace(v->point(), static_cast<std::int32_t>(vertex_number.size()));
  }
  std::vector<std::int32_t> rows(n), vertices(n), hierarchy_rows(n);
  std::vector<double> distances(n), hierarchy_distances(n);
  nearest_rows(
      triangulation, n, point_of_query,
      [&row_of](PlainTriangulation::Vertex_handle v) { return row_of.at(v->point()); }, rows,
      distances);
  nearest_rows(
      triangulation, n, point_of_query,
      [&vertex_number](PlainTriangulation::Vertex_handle v) {
        return vertex_number.at(v->point());
      },
      vertices, distances);

  // What match_point builds: the hierarchy whose vertices name their last row.
  Hierarchy hierarchy;
  insert_rows(
      static_cast<std::int32_t>(targets.size()),
      [&targets](std::int32_t row) { return targets[row]; }, hierarchy);
  nearest_rows(
      hierarchy, n, point_of_query, [](Hierarchy::Vertex_handle v) { return v->info(); },
      hierarchy_rows, hierarchy_distances);

  std::printf("%d %d\n", triangulation.dimension(), hierarchy.dimension());
  for (std::size_t k = 0; k < n; ++k) {
    const Point& q = queries[k];
    const Point& plain = triangulation.nearest_vertex(q)->point();
    const Hierarchy::Vertex_handle bottom_vertex = delaunay_base(hierarchy).nearest_vertex(q);
    const Point& bottom = bottom_vertex->point();
    std::printf("%d %d %a %d %d %a %d %a %d %a\n", row_of.at(plain), vertex_number.at(plain),
                distance(q, plain), rows[k], vertices[k], distances[k],
                bottom_vertex->info(), distance(q, bottom), hierarchy_rows[k],
                hierarchy_distances[k]);
  }
}
"""


@pytest.fixture(scope="module")
def nearest_driver(tmp_path_factory):
    program = compile_driver(tmp_path_factory, "nearest_driver", DRIVER, with_cgal=True)

    def run(targets, queries):
        lines = []
        for points in (targets, queries):
            lines.append(str(len(points)))
            lines.extend(f"{float(x)!r} {float(y)!r}" for x, y in points)
        output = run_driver(program, lines)
        dimensions = tuple(int(d) for d in output[0].split())
        return dimensions, [line.split() for line in output[1:]]

    return run


# --- target sets and the queries that stress them ----------------------------------------------


def grid(columns, rows, step=1.0):
    return [(i * step, j * step) for j in range(rows) for i in range(columns)]


def circle_points(radius):
    """The integer points on the circle of this radius around the origin."""
    return [
        (x, y)
        for x in range(-radius, radius + 1)
        for y in range(-radius, radius + 1)
        if x * x + y * y == radius * radius
    ]


def target_sets():
    rng = np.random.default_rng(20261216)
    shuffled_grid = np.array(grid(12, 12))
    sets = {
        "uniform": rng.uniform(0, 1, size=(300, 2)),
        "uniform-wide": rng.uniform(-1e3, 1e3, size=(3000, 2)),
        "tiny": rng.uniform(-1, 1, size=(200, 2)) * 1e-150,
        "huge": rng.uniform(-1, 1, size=(200, 2)) * 1e150,
        "grid": grid(15, 15),
        "grid-large": grid(60, 60),
        "grid-step": grid(9, 7, step=0.1),
        "grid-duplicates": np.vstack([shuffled_grid, shuffled_grid[rng.permutation(144)[:50]]])[
            rng.permutation(194)
        ],
        "small-integers": rng.integers(0, 9, size=(200, 2)),
        "clusters": np.repeat(rng.uniform(0, 10, size=(20, 2)), 30, axis=0)
        + rng.normal(0, 1e-6, size=(600, 2)),
        "hexagonal": [(2 * i + (j % 2), j) for j in range(12) for i in range(10)],
        "circle": circle_points(65) + [(0, 0)],
        "circle-without-centre": circle_points(65),
        "signed-zeros": [(x, y) for x in (-1.0, -0.0, 0.0, 1.0) for y in (-1.0, -0.0, 0.0, 1.0)],
        "nearly-collinear": [(t, 0.1 + t * 0.7) for t in rng.uniform(0, 10, size=200)],
        "horizontal": [(float(x), 3.0) for x in rng.integers(-50, 50, size=150)],
        # a line in random order, then a strip beside it
        "line-then-strip": [(x, 0.5 * x) for x in rng.permutation(900).astype(float)]
        + [(x, 0.5 * x + rng.uniform(0.5, 2.5)) for x in rng.uniform(0, 900, size=300)],
        "vertical": [(-2.0, y) for y in np.repeat(rng.uniform(-5, 5, size=60), 2)],
        "diagonal": [(float(k), float(k)) for k in rng.integers(-40, 40, size=120)],
        "steep-line": [(float(k), 2.0 * k + 1.0) for k in rng.integers(-30, 30, size=80)],
        "line-signed-zeros": [(0.0, 1.0), (-0.0, 2.0), (0.0, -1.0), (-0.0, 0.0), (0.0, -0.0)],
        "one": [(0.5, -0.25)],
        "one-repeated": [(2.0, 2.0)] * 4,
        "zero-repeated": [(0.0, 0.0), (-0.0, 0.0), (0.0, -0.0), (-0.0, -0.0)],
        "two": [(1.0, 0.0), (-1.0, 0.0)],
        "two-repeated": [(0.0, 0.0), (3.0, 4.0), (0.0, 0.0), (3.0, 4.0)],
        "three-collinear": [(0.0, 0.0), (2.0, 0.0), (1.0, 0.0)],
    }
    return {name: np.asarray(s, dtype=np.float64).reshape(-1, 2) for name, s in sets.items()}


def circumcentre(p, q, r):
    d = 2 * (p[0] * (q[1] - r[1]) + q[0] * (r[1] - p[1]) + r[0] * (p[1] - q[1]))
    s = [p @ p, q @ q, r @ r]
    ux = (s[0] * (q[1] - r[1]) + s[1] * (r[1] - p[1]) + s[2] * (p[1] - q[1])) / d
    uy = (s[0] * (r[0] - q[0]) + s[1] * (p[0] - r[0]) + s[2] * (q[0] - p[0])) / d
    return ux, uy


def queries_for(targets, rng):
    """Queries on targets, at midpoints of near target pairs (on Delaunay edges when exact), at
    circumcentres of near triples, on signed zeros, around the set, beside its box (equally near
    pairs outside the hull) and far away."""
    low, high = targets.min(axis=0), targets.max(axis=0)
    centre = (low + high) / 2
    span = np.where(high > low, high - low, np.maximum(np.abs(centre), 1.0))
    picked = targets[rng.integers(0, len(targets), size=min(len(targets), 400))]
    gaps = np.linalg.norm(picked[:, None, :] - targets[None, :, :], axis=2)
    gaps[gaps == 0] = np.inf
    near = np.argsort(gaps, axis=1)
    a, b, c = picked, targets[near[:, 0]], targets[near[:, min(1, near.shape[1] - 1)]]
    with np.errstate(all="ignore"):
        centres = np.array([circumcentre(p, q, r) for p, q, r in zip(a, b, c)]).reshape(-1, 2)
    angles = rng.uniform(0, 2 * math.pi, size=100)
    far = centre + 1e3 * span * np.column_stack([np.cos(angles), np.sin(angles)])
    beside = np.vstack(
        [
            np.column_stack([np.full(len(picked), low[0] - span[0]), picked[:, 1]]),
            np.column_stack([picked[:, 0], np.full(len(picked), high[1] + span[1] / 3)]),
            np.column_stack([picked[:, 0], np.full(len(picked), low[1] - 7.5)]),
        ]
    )
    zeros = [(x, y) for x in (-0.0, 0.0, 1e-320) for y in (-0.0, 0.0)]
    queries = np.vstack(
        [
            picked,
            (a + b) / 2,
            (a + c) / 2,
            centres,
            np.asarray(zeros),
            centre + span * rng.uniform(-0.6, 0.6, size=(600, 2)),
            np.round(2 * (centre + span * rng.uniform(-0.6, 0.6, size=(300, 2)))) / 2,
            far,
            beside,
        ]
    )
    return queries[np.isfinite(queries).all(axis=1)]


TARGET_SETS = target_sets()
COLLINEAR = {
    "horizontal",
    "vertical",
    "diagonal",
    "steep-line",
    "line-signed-zeros",
    "two",
    "two-repeated",
    "three-collinear",
}
SINGLE_POINT = {"one", "one-repeated", "zero-repeated"}


def assert_same_answers(answers, queries, label):
    assert len(answers) == len(queries)
    for k, fields in enumerate(answers):
        assert fields[3:6] == fields[0:3], (label, k, queries[k].tolist())
        assert fields[8:10] == fields[6:8], (label, k, queries[k].tolist())


@pytest.mark.parametrize("name", sorted(TARGET_SETS))
def test_spatial_order_gives_the_default_start_answer(nearest_driver, name):
    targets = TARGET_SETS[name]
    queries = queries_for(targets, np.random.default_rng(len(name)))
    dimensions, answers = nearest_driver(targets, queries)
    expected = 1 if name in COLLINEAR else 0 if name in SINGLE_POINT else 2
    assert dimensions == (expected, expected)
    assert_same_answers(answers, queries, name)


def test_collinear_ties_take_the_vertex_scanned_first(nearest_driver):
    # every query is exactly halfway between two neighbouring targets, on the line or off it
    line = np.array([(float(k), float(k)) for k in (5, -3, 0, 9, 2, -7, 4, 1)])
    ordered = np.sort(line[:, 0])
    halves = (ordered[:-1] + ordered[1:]) / 2
    queries = np.vstack(
        [np.column_stack([halves, halves]), np.column_stack([halves - 3.0, halves + 3.0])]
    )
    dimensions, answers = nearest_driver(line, queries)
    assert dimensions == (1, 1)
    assert_same_answers(answers, queries, "ties")


# --- end to end --------------------------------------------------------------------------------


@pytest.mark.parametrize("name", ["grid-duplicates", "small-integers", "circle", "diagonal"])
def test_answers_do_not_depend_on_the_query_order(core, name):
    targets = TARGET_SETS[name]
    rng = np.random.default_rng(7)
    queries = queries_for(targets, rng)
    indices, distances = core.match_point(queries, targets)
    order = rng.permutation(len(queries))
    shuffled_indices, shuffled_distances = core.match_point(queries[order], targets)
    assert shuffled_indices == [indices[k] for k in order]
    assert shuffled_distances == [distances[k] for k in order]
    # each query alone gets the answer it gets within the whole table
    for k in range(0, len(queries), 97):
        assert core.match_point(queries[k : k + 1], targets) == ([indices[k]], [distances[k]])


@pytest.mark.parametrize(
    "targets",
    [
        [(float(x), 0.5) for x in range(-2000, 2000, 3)] * 2,
        [(-1.0, float(y)) for y in range(3000, 0, -2)],
        [(x / 4, 3 * x / 4 - 2) for x in range(-1500, 1500, 2)],
    ],
    ids=["horizontal-doubled", "vertical-descending", "diagonal"],
)
def test_collinear_targets_against_brute_force(core, targets):
    targets = np.array(targets)
    low, high = targets.min(axis=0), targets.max(axis=0)
    queries = np.random.default_rng(3).uniform(low - 50, high + 50, size=(2000, 2))
    indices, distances = core.match_point(queries, targets)
    expected_rows, expected_distances = brute_force_nearest(queries, targets, targets)
    assert indices == expected_rows
    assert distances == expected_distances


@pytest.mark.parametrize(
    "targets, queries, expected",
    [
        # duplicates on a line: the last row of the nearest point
        ([[0, 0], [1, 0], [0, 0], [2, 0]], [[0.1, 0], [2.5, 1]], ([2, 3], [0.1, math.sqrt(1.25)])),
        ([[0, -0.0], [0, 3], [-0.0, 0]], [[0, -1], [0, 4]], ([2, 1], [1.0, 1.0])),
        ([[3, 3]] * 3, [[0, -1], [3, 3]], ([2, 2], [5.0, 0.0])),
        # on the middle vertex of a line, and beyond either end
        (
            [[0, 0], [2, 2], [1, 1]],
            [[1, 1], [-1, -1], [5, 5]],
            ([2, 0, 1], [0.0, math.sqrt(2), math.sqrt(18)]),
        ),
    ],
)
def test_match_point_small_cases(core, targets, queries, expected):
    assert core.match_point(np.array(queries, float), np.array(targets, float)) == expected


def test_grid_ties_give_an_equally_near_target(core):
    targets = np.array(grid(30, 30))
    queries = np.random.default_rng(5).integers(-4, 62, size=(3000, 2)) / 2
    indices, distances = core.match_point(queries, targets)
    all_d = brute_force_distances(queries, targets)
    least = all_d.min(axis=1)
    assert distances == least.tolist()
    assert (all_d[np.arange(len(queries)), indices] == least).all()
