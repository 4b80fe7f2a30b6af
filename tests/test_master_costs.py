"""Douglas-Peucker's farthest-point search through the tree of point blocks against the plain
scan, and the crossing check that stops counting at the third hit."""

import math

import numpy as np
import pytest

from conftest import compile_driver, run_driver
from quelmo import tavrel_core

simplify = tavrel_core.simplify_graph_tavrel_master_cgal

# Ranges with at least this many inner points go through the tree (douglas_peucker.hpp).
SHORT_RANGE = 64

DRIVER = r"""
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "master/douglas_peucker.hpp"

static double read_double() {
  std::string word;
  std::cin >> word;
  return std::strtod(word.c_str(), nullptr);
}

// Per case "n eps x0 y0 x1 y1 ...": the kept indices of the scan, then of the tree search.
int main() {
  std::size_t cases = 0;
  std::cin >> cases;
  for (std::size_t c = 0; c < cases; ++c) {
    std::size_t n = 0;
    std::cin >> n;
    const double eps = read_double();
    std::vector<tavrel::Point> points;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = read_double();
      points.emplace_back(x, read_double());
    }
    for (const bool tree : {false, true}) {
      for (const std::size_t k : tavrel::master::douglas_peucker_kept(points, eps, tree)) {
        std::cout << k << ' ';
      }
      std::cout << '\n';
    }
  }
}
"""


@pytest.fixture(scope="module")
def both_searches(tmp_path_factory):
    """Runs the scan and the tree search of the sources on a list of (points, eps) and returns
    the two lists of kept indices per case."""
    program = compile_driver(
        tmp_path_factory,
        "douglas_peucker",
        DRIVER,
        flags=("-O1", "-frounding-math"),
        with_cgal=True,
    )

    def run(cases):
        lines = [str(len(cases))]
        for points, eps in cases:
            values = np.asarray(points, dtype=np.float64).reshape(-1, 2)
            lines.append(
                " ".join([str(len(values)), float(eps).hex()] + [v.hex() for v in values.ravel()])
            )
        out = [[int(k) for k in line.split()] for line in run_driver(program, lines)]
        return list(zip(out[0::2], out[1::2]))

    return run


# --- a model of the plain scan ------------------------------------------------------------------


def chord_squared_distances(points, s, t):
    """CGAL::squared_distance(point, Segment_2(s, t)) over Epick, step by step in doubles: the
    projection value picks the distance to s, to t or to the supporting line of the chord."""
    px, py = points[:, 0], points[:, 1]
    sx, sy, tx, ty = float(s[0]), float(s[1]), float(t[0]), float(t[1])
    dx, dy = px - sx, py - sy
    ax, ay = tx - sx, ty - sy
    d = dx * ax + dy * ay
    e = ax * ax + ay * ay
    to_source = dx * dx + dy * dy
    to_target = (px - tx) * (px - tx) + (py - ty) * (py - ty)
    if sy == ty:
        a, b, c = 0.0, (1.0 if tx > sx else 0.0 if tx == sx else -1.0), 0.0
        c = -sy if tx > sx else 0.0 if tx == sx else sy
    elif tx == sx:
        a, b = (-1.0 if ty > sy else 1.0), 0.0
        c = sx if ty > sy else -sx
    else:
        a, b = sy - ty, tx - sx
        c = -sx * a - sy * b
    with np.errstate(all="ignore"):
        n = a * px + b * py + c
        to_line = n * n / (a * a + b * b)
    return np.where(d <= 0, to_source, np.where(d > e, to_target, to_line))


def douglas_peucker_model(points, eps):
    """Kept indices of the plain scan: per range the first largest distance, kept when above
    eps * eps; the left parts wait on a stack."""
    points = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    n = len(points)
    if n <= 2:
        return list(range(n))
    keep = np.zeros(n, dtype=bool)
    keep[[0, -1]] = True
    eps2 = eps * eps
    pending = [(0, n - 1)]
    with np.errstate(all="ignore"):
        while pending:
            lo, hi = pending.pop()
            while lo + 1 < hi:
                d = chord_squared_distances(points[lo + 1 : hi], points[lo], points[hi])
                d = np.where(d > 0, d, 0.0)  # NaN never wins, and neither does 0
                k = int(np.argmax(d))
                if not d[k] > eps2:
                    break
                keep[lo + 1 + k] = True
                pending.append((lo, lo + 1 + k))
                lo = lo + 1 + k
    return np.flatnonzero(keep).tolist()


# --- polylines ----------------------------------------------------------------------------------


def polyline(kind, n, rng):
    i = np.arange(n, dtype=np.float64)
    if kind == "zigzag":
        return np.column_stack([i, (i % 2) * 1e-3])
    if kind == "zigzag_integer":
        return np.column_stack([i, i % 2])
    if kind == "spiral":
        t = np.linspace(0.0, 30.0, n)
        return np.column_stack([t * np.cos(t), t * np.sin(t)])
    if kind == "square_spiral":  # the farthest point of every range lies next to its end
        quarter = np.arange(n) % 4
        return np.column_stack(
            [np.choose(quarter, [i, 0 * i, -i, 0 * i]), np.choose(quarter, [0 * i, i, 0 * i, -i])]
        )
    if kind == "random_walk":
        return np.cumsum(rng.normal(size=(n, 2)), axis=0)
    if kind == "integer_walk":  # exact ties everywhere
        return np.cumsum(rng.integers(-1, 2, size=(n, 2)), axis=0).astype(np.float64)
    if kind == "straight":  # every inner point at distance 0, or a tie
        return np.column_stack([i, 2.0 * i])
    if kind == "flat_ties":  # equal distances on both sides of a flat chord
        return np.column_stack([i, np.where(i % 3 == 1, 1.0, np.where(i % 3 == 2, -1.0, 0.0))])
    if kind == "grid_duplicates":
        return np.repeat(rng.integers(0, 4, size=(n // 3 + 1, 2)), 3, axis=0)[:n].astype(float)
    if kind == "closed":  # first point equal to the last: distances to a point
        points = rng.integers(-5, 6, size=(n, 2)).astype(np.float64)
        if n:
            points[-1] = points[0]
        return points
    if kind == "signed_zeros":
        return np.where(rng.random((n, 2)) < 0.5, 0.0, -0.0)
    if kind == "cocircular":  # integer points of the circle of radius 5
        circle = [(3, 4), (4, 3), (5, 0), (0, 5), (-3, 4), (-4, -3), (0, -5), (-5, 0), (4, -3)]
        return np.array([circle[k] for k in rng.integers(0, len(circle), size=n)], dtype=float)
    if kind == "collinear_back_and_forth":  # on one line, outside the chord on both sides
        return np.column_stack([rng.integers(-50, 50, size=n), np.zeros(n)]).astype(float) * 0.5
    if kind == "huge":  # squares overflow to infinity
        return rng.normal(size=(n, 2)) * 1e160
    if kind == "tiny":  # the squared line distances are subnormal
        return rng.normal(size=(n, 2)) * 1e-80
    if kind == "non_finite":
        points = rng.normal(size=(n, 2))
        points[rng.random(n) < 0.02] = np.nan
        points[rng.random(n) < 0.02, 1] = np.inf
        return points
    raise ValueError(kind)


KINDS = [
    "zigzag",
    "zigzag_integer",
    "spiral",
    "square_spiral",
    "random_walk",
    "integer_walk",
    "straight",
    "flat_ties",
    "grid_duplicates",
    "closed",
    "signed_zeros",
    "cocircular",
    "collinear_back_and_forth",
    "huge",
    "tiny",
    "non_finite",
]
SIZES = [0, 1, 2, 3, 4, SHORT_RANGE + 1, SHORT_RANGE + 2, 200, 1000, 2500]
TOLERANCES = [0.0, -0.3, math.nan, 1e300, math.inf, 1e-300, 1e-9, 5e-4, 0.05, 0.3, 1.0, 2.5]


@pytest.mark.parametrize("kind", KINDS)
def test_tree_search_keeps_the_scanned_indices(both_searches, kind):
    rng = np.random.default_rng(sum(map(ord, kind)))
    cases = [(polyline(kind, n, rng), eps) for n in SIZES for eps in TOLERANCES]
    results = both_searches(cases)
    for (points, eps), (scanned, searched) in zip(cases, results):
        assert searched == scanned, (kind, len(points), eps)
    if kind not in ("huge", "non_finite"):
        # the model of the scan agrees, so the cases check what they are meant to
        for (points, eps), (scanned, _) in list(zip(cases, results))[::7]:
            assert douglas_peucker_model(points, eps) == scanned, (kind, len(points), eps)
    # some case of every kind keeps inner points of a long polyline
    assert kind in ("straight", "signed_zeros") or any(
        2 < len(kept) and len(points) > SHORT_RANGE
        for (points, _), (kept, _) in zip(cases, results)
    )


def test_random_polylines_in_bulk(both_searches):
    rng = np.random.default_rng(7)
    cases = []
    for _ in range(300):
        n = int(rng.integers(SHORT_RANGE, 600))
        steps = rng.integers(-3, 4, size=(n, 2)) * rng.choice([1.0, 0.25, 1e-3])
        points = np.cumsum(steps, axis=0)
        if rng.random() < 0.3:
            points[-1] = points[0]
        cases.append((points, float(rng.choice([0.0, 0.1, 0.5, 2.0, 1e-3]))))
    for (points, eps), (scanned, searched) in zip(cases, both_searches(cases)):
        assert searched == scanned


# --- the engine end to end ----------------------------------------------------------------------

# Every node of these chains lies on the convex hull of the nodes (or all on one line), so every
# Voronoi cell counts as unbounded and every chain's tolerance is 10 * factor_ajuste with
# factor_epsilon 1.


def parabola_loop(n):
    """A closed chain through integer points of a parabola, back to its start."""
    x = np.arange(n, dtype=np.float64) - n // 2
    points = np.column_stack([x, x * x])
    return np.vstack([points, points[:1]])


def zigzag(n, height):
    i = np.arange(n, dtype=np.float64)
    return np.column_stack([i, (i % 2) * height])


def chain_graph(points):
    """One directed chain through the points, node k at points[k]. A last point equal to the
    first closes the chain at node 0, which a self loop (the last segment row) makes a
    junction."""
    n = len(points)
    closed = np.array_equal(points[0], points[-1])
    count = n - 1 if closed else n
    nodes = np.column_stack([np.arange(count), points[:count]])
    u = np.arange(n - 1)
    rows = np.column_stack([u, u, (u + 1) % count])
    if closed:
        rows = np.vstack([rows, [n - 1, 0, 0]])
    return nodes.astype(np.float64), rows.astype(np.float64)


@pytest.mark.parametrize(
    "points, factor_ajuste, keeps_inner",
    [
        (zigzag(5000, 1e-3), 1e-10, True),
        (zigzag(5000, 1e-3), 1e-4, False),  # tolerance 1e-3, the height: nothing lies farther
        (zigzag(5000, 1e-3), 0.9e-4, True),
        (zigzag(3001, 1.0), 0.02, True),
        (np.column_stack([np.arange(3000.0), np.zeros(3000)]), 1e-9, False),
        (parabola_loop(1001), 1e-9, True),
        (parabola_loop(1001), 30.0, True),
        (parabola_loop(1001), 1e5, False),
    ],
)
def test_engine_keeps_what_the_scan_keeps(points, factor_ajuste, keeps_inner):
    nodes, segments = chain_graph(points)
    result = simplify(nodes, segments, math.nan, factor_ajuste, 1.0, False)
    out_segments = result.graph[1]
    expected = douglas_peucker_model(points, (10.0 + 10.0) * 0.5 * factor_ajuste)
    ids = [k % len(nodes) for k in expected]
    assert out_segments[: len(ids) - 1, 1:].tolist() == [[u, v] for u, v in zip(ids, ids[1:])]
    assert len(out_segments) == len(ids) - 1 + (len(nodes) < len(points))
    assert (len(expected) > 2) == keeps_inner


def test_long_zigzag_keeps_every_point():
    # Every range of this chain splits next to one of its ends.
    n = 50_000
    nodes, segments = chain_graph(zigzag(n, 1e-3))
    out_nodes, out_segments = simplify(nodes, segments, math.nan, 1e-9, 1.0, False).graph
    assert np.array_equal(out_nodes, nodes)
    assert np.array_equal(out_segments[:, 1:], segments[:, 1:])


# --- the crossing check stops at the third hit ------------------------------------------------


def star(arms, bend=0.25):
    """arms three-point chains from the centre 0 outwards, the middle point `bend` off the
    straight line: node 0 at the origin, then a_k = 2k + 1 and b_k = 2k + 2 on ray k."""
    angle = 2 * np.pi * np.arange(arms) / arms
    ux, uy = np.cos(angle), np.sin(angle)
    rows = [[0, 0.0, 0.0]]
    segments = []
    for k in range(arms):
        a, b = 2 * k + 1, 2 * k + 2
        rows.append([a, 2 * ux[k] - bend * uy[k], 2 * uy[k] + bend * ux[k]])
        rows.append([b, 4 * ux[k], 4 * uy[k]])
        segments += [[len(segments), 0, a], [len(segments) + 1, a, b]]
    return np.array(rows, dtype=np.float64), np.array(segments, dtype=np.float64)


def far_segments(count, rng):
    """Node and segment rows of count separate segments far away from the origin."""
    start = rng.uniform(100, 200, size=(count, 2))
    end = start + rng.uniform(-1, 1, size=(count, 2))
    ids = 1000 + np.arange(2 * count)
    nodes = np.column_stack([ids, np.vstack([start, end])])
    segments = np.column_stack([ids[:count], ids[:count], ids[count:]])
    return nodes, segments


@pytest.mark.parametrize(
    "arms, bend, rechecked",
    [
        (1, 0.25, False),  # 2 hits per segment: itself and its neighbour at a
        (2, 0.25, True),  # the first segment also touches the other arm at 0: 3 hits
        (3, 0.25, True),
        (400, 0.25, True),
        (400, 0.75, True),  # rechecked, but a stays: 0.75 is beyond 0.5 off the chord
    ],
)
@pytest.mark.parametrize("far", [0, 3000])
def test_star_arms_rechecked_from_the_third_hit(arms, bend, rechecked, far):
    nodes, segments = star(arms, bend)
    if far:  # separate segments that fill the tree, behind the star in chain order
        more_nodes, more_segments = far_segments(far, np.random.default_rng(arms))
        nodes = np.vstack([nodes, more_nodes])
        segments = np.vstack([segments, more_segments])
    middle_kept = {False: True, True: not rechecked or bend > 0.5}
    for with_index in (False, True):
        out_segments = simplify(nodes, segments, math.nan, 1e-9, 1.0, with_index).graph[1]
        expected = []
        for k in range(arms):
            a, b = 2 * k + 1, 2 * k + 2
            expected += [[0, a], [a, b]] if middle_kept[with_index] else [[0, b]]
        assert out_segments[: len(expected), 1:].tolist() == expected
        assert len(out_segments) == len(expected) + far
