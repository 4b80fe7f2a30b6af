"""minkowski_guided_simplify: input checks, empty forms, walks, searches and output numbering."""

import itertools
import math
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import compile_driver, cxx_driver, lowest_roots, run_driver

DIMENSION_MESSAGE = r"^array has incorrect number of dimensions: {}; expected 1$"

# A rectangle loop (0,0)-(20,0)-(20,10)-(0,10) with a rung from A = (10,0) to B = (10,10). The
# loop corners lie on reflex vertices of the buffer's outer boundary, contour vertices, and snap
# to the skeleton node of their corner square instead; A and B lie on skeleton nodes. Every side
# of the loop and the rung is a chain searched between its snapped ends.
THETA_X = [0.0, 20.0, 20.0, 0.0, 10.0, 10.0]
THETA_Y = [0.0, 0.0, 10.0, 10.0, 0.0, 10.0]
THETA_SEGMENTS = [(0, 4), (4, 1), (1, 2), (2, 5), (5, 3), (3, 0), (4, 5)]
THETA_EDGES = {
    frozenset(pair)
    for pair in [
        ((0.5, 0.5), (1.0, 0.0)),
        ((1.0, 0.0), (10.0, 0.0)),
        ((10.0, 0.0), (19.0, 0.0)),
        ((19.0, 0.0), (19.5, 0.5)),
        ((0.5, 9.5), (1.0, 10.0)),
        ((1.0, 10.0), (10.0, 10.0)),
        ((10.0, 10.0), (19.0, 10.0)),
        ((19.0, 10.0), (19.5, 9.5)),
        ((10.0, 0.0), (10.0, 10.0)),
    ]
}


@pytest.fixture(scope="module")
def guided(experimental):
    return experimental.minkowski_guided_simplify


def run(guided, xs, ys, segments, radius, start_dtype=np.int64):
    starts = np.array([s for s, _ in segments], dtype=start_dtype)
    ends = np.array([e for _, e in segments], dtype=np.int64)
    return guided(
        np.array(xs, dtype=np.float64), np.array(ys, dtype=np.float64), starts, ends, radius
    )


def edge_set(graph):
    """The output edges as a set of unordered coordinate pairs (the vertex numbering follows the
    skeleton's vertex order, which CGAL decides)."""
    x, y, start, end = graph
    return {frozenset({(x[a], y[a]), (x[b], y[b])}) for a, b in zip(start, end)}


def assert_empty(graph, dtypes):
    assert isinstance(graph, tuple) and len(graph) == 4
    for array, dtype in zip(graph, dtypes):
        assert isinstance(array, np.ndarray)
        assert array.shape == (0,)
        assert array.dtype == dtype


NO_POLYGON = (np.float64,) * 4
NO_EDGE = (np.float64, np.float64, np.int64, np.int64)


# --- checks ---------------------------------------------------------------------------------


def test_signature_and_docstring(guided):
    floats = "typing.Annotated[numpy.typing.ArrayLike, numpy.float64]"
    ints = "typing.Annotated[numpy.typing.ArrayLike, numpy.int64]"
    assert guided.__doc__ == (
        f"minkowski_guided_simplify(nodes_x: {floats}, nodes_y: {floats}, seg_start: {ints}, "
        f"seg_end: {ints}, radius: typing.SupportsFloat | typing.SupportsIndex) -> "
        "quelmo.tavrel_core.SimplificationResult\n\n"
        "Esqueletización guiada por topología\n"
    )


def test_arguments_by_keyword_and_from_lists(guided):
    graph = guided(
        radius=1,
        seg_end=[4, 1, 2, 5, 3, 0, 5],
        seg_start=[0, 4, 1, 2, 5, 3, 4],
        nodes_y=THETA_Y,
        nodes_x=THETA_X,
    ).graph
    assert edge_set(graph) == THETA_EDGES


@pytest.mark.parametrize("position", range(4))
def test_first_array_that_is_not_one_dimensional_raises(guided, position):
    arrays = [np.zeros(2), np.zeros(2), np.zeros(1, np.int64), np.ones(1, np.int64)]
    arrays[position] = arrays[position].reshape(-1, 1)
    for later in range(position + 1, 4):
        arrays[later] = arrays[later].reshape(1, 1, -1)
    with pytest.raises(ValueError, match=DIMENSION_MESSAGE.format(2)):
        guided(*arrays, 1.0)


def test_zero_dimensional_array_raises(guided):
    with pytest.raises(ValueError, match=DIMENSION_MESSAGE.format(0)):
        guided(np.zeros(2), 5.0, np.zeros(1, np.int64), np.ones(1, np.int64), 1.0)


def test_dimension_check_comes_before_the_other_checks(guided):
    with pytest.raises(ValueError, match=DIMENSION_MESSAGE.format(2)):
        guided(np.zeros(2), np.zeros(1), np.array([7]), np.zeros((1, 1), np.int64), np.nan)


@pytest.mark.parametrize(
    "xs, ys, starts, ends, radius, error, message",
    [
        (
            [0, 1, 2],
            [0, 1],
            [0],
            [1],
            1.0,
            ValueError,
            r"^nodes_y has 2 elements, fewer than the 3 of nodes_x$",
        ),
        (
            [0, 1],
            [0, 1],
            [0, 1],
            [1],
            1.0,
            ValueError,
            r"^seg_end has 1 elements, fewer than the 2 of seg_start$",
        ),
        (
            [0, 1],
            [0, 1],
            [0, 2],
            [1, 0],
            1.0,
            IndexError,
            r"^seg_start\[1\] = 2 is outside \[0, 2\)$",
        ),
        (
            [0, 1],
            [0, 1],
            [0, -1],
            [1, 0],
            1.0,
            IndexError,
            r"^seg_start\[1\] = -1 is outside \[0, 2\)$",
        ),
        ([0, 1], [0, 1], [0], [5], 1.0, IndexError, r"^seg_end\[0\] = 5 is outside \[0, 2\)$"),
        ([], [], [0], [0], 1.0, IndexError, r"^seg_start\[0\] = 0 is outside \[0, 0\)$"),
        ([0, np.nan], [0, 1], [0], [0], 1.0, ValueError, r"^node 1: coordinates must be finite$"),
        ([0, 1], [np.inf, 1], [0], [1], 1.0, ValueError, r"^node 0: coordinates must be finite$"),
        ([0, 1], [0, 1], [0], [1], np.nan, ValueError, r"^radius must be finite$"),
        ([0, 1], [0, 1], [0], [1], -np.inf, ValueError, r"^radius must be finite$"),
    ],
)
def test_unchecked_preconditions_raise(guided, xs, ys, starts, ends, radius, error, message):
    with pytest.raises(error, match=message):
        guided(
            np.array(xs, np.float64),
            np.array(ys, np.float64),
            np.array(starts, np.int64),
            np.array(ends, np.int64),
            radius,
        )


def test_coordinates_beyond_the_magnitude_bound_raise(guided):
    with pytest.raises(
        OverflowError, match=r"^node 0: coordinate -1e\+308 is outside \[-1e\+75, 1e\+75\]$"
    ):
        run(guided, [0.0, 0.0], [-1e308, 1e308], [(0, 1)], 1.0)


def test_only_the_first_elements_of_longer_arrays_are_read(guided):
    # nodes_y beyond n and seg_end beyond m are not read, so values there cannot matter.
    plain = run(guided, THETA_X, THETA_Y, THETA_SEGMENTS, 1.0).graph
    starts = np.array([s for s, _ in THETA_SEGMENTS], np.int64)
    ends = np.array([e for _, e in THETA_SEGMENTS] + [99, -5], np.int64)
    longer = guided(np.array(THETA_X), np.array(THETA_Y + [np.nan]), starts, ends, 1.0).graph
    assert edge_set(longer) == edge_set(plain)


# --- empty forms ----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "xs, ys, segments, radius",
    [
        ([0.0, 1.0], [0.0, 0.0], [], 1.0),  # no segment
        ([], [], [], 1.0),  # no node either
        ([0.0, 0.0, 5.0], [0.0, 0.0, 5.0], [(0, 1), (2, 2)], 1.0),  # zero-length rows only
        ([0.0, 10.0], [0.0, 0.0], [(0, 1)], 0.0),  # radius 0 drops every rectangle
        ([0.0, 1.0], [1e6, 1e6], [(0, 1)], 1e-12),  # an offset lost in the rounded corners
    ],
)
def test_no_buffer_polygon_gives_four_float_arrays(guided, xs, ys, segments, radius):
    result = run(guided, xs, ys, segments, radius)
    assert_empty(result.graph, NO_POLYGON)
    assert result.node_lineage == {} and result.edge_lineage == {}


def components(graph):
    """The connected components of the output graph, as sets of vertex positions."""
    x, y, start, end = graph
    root = lowest_roots(range(len(x)), zip(start.tolist(), end.tolist()))
    found = {}
    for v in range(len(x)):
        found.setdefault(root[v], set()).add((x[v], y[v]))
    return list(found.values())


def test_star_centre_on_a_reflex_contour_vertex_snaps_to_a_skeleton_node(guided):
    # Node 0 lies exactly on the reflex vertex that the flat rectangle ends leave at the origin,
    # a contour vertex; it snaps to a skeleton node of the junction instead, and each arm's
    # search runs from there to the skeleton node of its dead end.
    graph = run(
        guided, [0.0, 10.0, 0.0, 7.0], [0.0, 0.0, 10.0, 7.0], [(0, 1), (0, 2), (0, 3)], 1.0
    ).graph
    edges = edge_set(graph)
    assert frozenset({(1.0, 0.0), (9.0, 0.0)}) in edges
    assert frozenset({(0.0, 1.0), (0.0, 9.0)}) in edges
    (component,) = components(graph)
    diagonal_end = 7.0 - 1.0 / np.sqrt(2.0)
    assert {(9.0, 0.0), (0.0, 9.0)} <= component
    assert any(np.allclose(p, (diagonal_end, diagonal_end), rtol=0, atol=1e-9) for p in component)


@pytest.mark.parametrize(
    "xs, ys, segments, edges",
    [
        ([0.0, 10.0], [0.0, 0.0], [(0, 1)], {((1.0, 0.0), (9.0, 0.0))}),
        (
            [0.0, 10.0, 20.0],
            [0.0, 0.0, 0.0],
            [(0, 1), (1, 2)],
            {((1.0, 0.0), (10.0, 0.0)), ((10.0, 0.0), (19.0, 0.0))},
        ),
        (
            [0.0, 10.0, 10.0],
            [0.0, 0.0, 10.0],
            [(0, 1), (1, 2)],
            {
                ((1.0, 0.0), (9.0, 0.0)),
                ((9.0, 0.0), (9.5, 0.5)),
                ((9.5, 0.5), (10.0, 1.0)),
                ((10.0, 1.0), (10.0, 9.0)),
            },
        ),
        (
            [0.0, 10.0, 20.0, 30.0],
            [0.0, 0.0, 0.0, 0.0],
            [(0, 1), (1, 2), (2, 3)],
            {((1.0, 0.0), (10.0, 0.0)), ((10.0, 0.0), (20.0, 0.0)), ((20.0, 0.0), (29.0, 0.0))},
        ),
    ],
    ids=["segment", "two collinear segments", "L", "4-node path"],
)
def test_dead_ends_snap_to_the_skeleton_node_of_their_flat_end(guided, xs, ys, segments, edges):
    # A dead end is as near to the two corners of its flat end as to the skeleton node one
    # radius inside; only the skeleton node has skeleton edges.
    graph = run(guided, xs, ys, segments, 1.0).graph
    assert edge_set(graph) == {frozenset(pair) for pair in edges}


def test_both_ends_of_a_short_segment_snap_to_its_one_skeleton_node(guided):
    # The buffer of (0, 0)-(2, 0) at radius 1 is a square; its skeleton meets in one node.
    assert_empty(run(guided, [0.0, 2.0], [0.0, 0.0], [(0, 1)], 1.0).graph, NO_EDGE)


def street_network(seed, blocks=5, spacing=40.0, rows=None, pieces=3):
    """A street-like network: a jittered grid of `blocks` x `rows` (default `blocks`) blocks
    with about one street in five missing (so corners and T junctions), every street cut into 1
    to `pieces` pieces whose inner nodes are bent sideways, and dead-end spurs at about one
    junction in four."""
    rng = np.random.default_rng(seed)
    rows = blocks if rows is None else rows
    xs, ys, segments = [], [], []

    def node(p):
        xs.append(float(p[0]))
        ys.append(float(p[1]))
        return len(xs) - 1

    def street(a, b, pieces):
        pa, pb = np.array([xs[a], ys[a]]), np.array([xs[b], ys[b]])
        along = pb - pa
        normal = np.array([-along[1], along[0]]) / np.linalg.norm(along)
        chain = [a]
        for k in range(1, pieces):
            chain.append(node(pa + along * k / pieces + normal * rng.uniform(-2, 2)))
        chain.append(b)
        segments.extend(zip(chain, chain[1:]))

    junction = {
        (i, j): node(np.array([i, j]) * spacing + rng.uniform(-4, 4, size=2))
        for i in range(blocks + 1)
        for j in range(rows + 1)
    }
    for (i, j), a in junction.items():
        for step in ((1, 0), (0, 1)):
            b = junction.get((i + step[0], j + step[1]))
            if b is not None and rng.random() < 0.8:
                street(a, b, int(rng.integers(1, pieces + 1)))
    for a in list(junction.values()):
        if rng.random() < 0.25:
            angle, length = rng.uniform(0, 2 * np.pi), rng.uniform(12, 18)
            end = node(np.array([xs[a], ys[a]]) + length * np.array([np.cos(angle), np.sin(angle)]))
            street(a, end, int(rng.integers(1, 3)))
    return np.array(xs), np.array(ys), np.array(segments, dtype=np.int64)


def small_street_network(seed):
    """A small street network: 2 to 5 by 2 to 5 junctions 20 to 100 apart, streets of 1 to 4
    pieces."""
    rng = np.random.default_rng([seed, 1])
    blocks, rows = (int(b) for b in rng.integers(1, 5, size=2))
    return street_network(seed, blocks, float(rng.uniform(20, 100)), rows, pieces=4)


def midpoint_coverage(xs, ys, segments, graph, reach):
    """The share of the input segments whose midpoint lies within `reach` of an output edge."""
    x, y, start, end = graph
    if len(start) == 0:
        return 0.0
    mids = (
        np.column_stack([xs, ys])[segments[:, 0]] + np.column_stack([xs, ys])[segments[:, 1]]
    ) / 2
    a = np.column_stack([x[start], y[start]])
    ab = np.column_stack([x[end], y[end]]) - a
    lengths = (ab * ab).sum(axis=1)
    t = np.einsum("nkd,kd->nk", mids[:, None] - a, ab) / np.where(lengths > 0, lengths, 1.0)
    nearest = a + np.clip(t, 0, 1)[..., None] * ab
    return float(np.mean(np.linalg.norm(mids[:, None] - nearest, axis=2).min(axis=1) <= reach))


@pytest.mark.parametrize("seed", [7, 8])
@pytest.mark.parametrize("radius", [1.0, 3.0])
def test_street_network_is_covered(guided, seed, radius):
    xs, ys, segments = street_network(seed)
    degree = np.bincount(segments.ravel(), minlength=len(xs))
    assert (degree == 1).sum() >= 5 and (degree >= 3).sum() >= 10
    graph = guided(xs, ys, segments[:, 0].copy(), segments[:, 1].copy(), radius).graph
    assert midpoint_coverage(xs, ys, segments, graph, 2 * radius) >= 0.9


def corner_edges(corner, inward_x, inward_y):
    """The two skeleton edges through the bevel of a square ring's corner at radius 1."""
    cx, cy = corner
    bevel = (cx + 0.5 * inward_x, cy + 0.5 * inward_y)
    return [((cx + inward_x, cy), bevel), (bevel, (cx, cy + inward_y))]


SQUARE_RING_EDGES = {
    frozenset(pair)
    for pair in corner_edges((0.0, 0.0), 1, 1)
    + corner_edges((10.0, 0.0), -1, 1)
    + corner_edges((10.0, 10.0), -1, -1)
    + corner_edges((0.0, 10.0), 1, -1)
    + [
        ((1.0, 0.0), (9.0, 0.0)),
        ((10.0, 1.0), (10.0, 9.0)),
        ((9.0, 10.0), (1.0, 10.0)),
        ((0.0, 9.0), (0.0, 1.0)),
    ]
}
TWO_ROWS_EDGES = {frozenset({(1.0, 0.0), (9.0, 0.0)})}


@pytest.mark.parametrize(
    "xs, ys, segments, edges",
    [
        (
            [0.0, 10.0, 10.0, 0.0],
            [0.0, 0.0, 10.0, 10.0],
            [(0, 1), (1, 2), (2, 3), (3, 0)],
            SQUARE_RING_EDGES,
        ),
        ([0.0, 10.0], [0.0, 0.0], [(0, 1), (1, 0)], TWO_ROWS_EDGES),
        # A lone self loop adds nothing.
        ([0.0, 10.0, 3.0], [0.0, 0.0, 3.0], [(0, 1), (1, 0), (2, 2)], TWO_ROWS_EDGES),
    ],
    ids=["square ring", "two rows between two nodes", "plus a lone self loop"],
)
def test_rings_of_degree_two_nodes_are_kept_whole(guided, xs, ys, segments, edges):
    assert edge_set(run(guided, xs, ys, segments, 1.0).graph) == edges


def circle_ring(count, jitter=0.0, seed=0):
    """`count` nodes round a circle of radius 50, each moved by up to `jitter` in x and in y,
    joined in a ring in order."""
    rng = np.random.default_rng(seed)
    angles = 2 * np.pi * np.arange(count) / count
    xs = 50 * np.cos(angles) + rng.uniform(-jitter, jitter, count)
    ys = 50 * np.sin(angles) + rng.uniform(-jitter, jitter, count)
    return list(xs), list(ys), [(i, (i + 1) % count) for i in range(count)]


def cul_de_sac_loop():
    """A street from a dead end to a junction and a loop of six nodes that leaves the junction
    and comes back to it."""
    xs = [0.0, 40.0, 55.0, 70.0, 80.0, 70.0, 55.0]
    ys = [0.0, 0.0, 12.0, 15.0, 0.0, -15.0, -12.0]
    return xs, ys, [(0, 1), (1, 2), (2, 3), (3, 4), (4, 5), (5, 6), (6, 1)]


def figure_eight():
    """Two loops through one junction (node 2), and a spur from it."""
    xs = [-30.0, -30.0, 0.0, 30.0, 30.0, 0.0]
    ys = [-20.0, 20.0, 0.0, 20.0, -20.0, -40.0]
    return xs, ys, [(2, 0), (0, 1), (1, 2), (2, 3), (3, 4), (4, 2), (2, 5)]


def long_sided_ring():
    """A ring of eight nodes on a square whose two sides of one segment each are longer than the
    rest: cut at the thirds of its length only, one part has as many segments as the way back."""
    xs = [2.3, 42.5, 82.7, 87.8, 65.4, 43.2, 20.7, -1.6]
    ys = [-3.5, -4.7, -3.4, 86.9, 86.8, 82.7, 83.7, 81.0]
    return xs, ys, [(i, (i + 1) % 8) for i in range(8)]


@pytest.mark.parametrize(
    "network",
    [
        lambda: circle_ring(12),
        lambda: circle_ring(27, jitter=3.0, seed=3),
        cul_de_sac_loop,
        figure_eight,
        long_sided_ring,
    ],
    ids=["ring of 12", "ring of 27", "loop at a cul-de-sac", "figure eight", "long-sided ring"],
)
@pytest.mark.parametrize("radius", [1.0, 3.0])
def test_loops_are_kept_whole(guided, network, radius):
    xs, ys, segments = network()
    graph = run(guided, xs, ys, segments, radius).graph
    segments = np.array(segments, dtype=np.int64)
    assert midpoint_coverage(np.array(xs), np.array(ys), segments, graph, 2 * radius) == 1.0


def returning_walk_exists(node_count, segments):
    """Whether a walk along a chain of degree-2 nodes comes back to its start through another
    node: a ring, or a loop that leaves a node and comes back to it."""
    degree = np.bincount(np.asarray(segments).ravel(), minlength=node_count)
    adjacency = {}
    for s, e in segments:
        adjacency.setdefault(int(s), []).append(int(e))
        adjacency.setdefault(int(e), []).append(int(s))
    for start, neighbours in adjacency.items():
        for first in neighbours:
            previous, current = start, first
            while current != start and degree[current] == 2:
                a0, a1 = adjacency[current]
                previous, current = current, a1 if a0 == previous else a0
            if current == start and first != start:
                return True
    return False


@pytest.mark.parametrize("seed", [11, 144, 177, 193])
@pytest.mark.parametrize("radius", [1.0, 3.0])
def test_street_networks_with_loops_are_covered(guided, seed, radius):
    xs, ys, segments = small_street_network(seed)
    assert returning_walk_exists(len(xs), segments)
    graph = guided(xs, ys, segments[:, 0].copy(), segments[:, 1].copy(), radius).graph
    assert midpoint_coverage(xs, ys, segments, graph, 2 * radius) == 1.0


# --- polygons whose skeleton in doubles fails -------------------------------------------------

SKELETON_DRIVER = r"""
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "experimental/buffer_union.hpp"
#include "experimental/guided_skeleton.hpp"

namespace ex = tavrel::experimental;

static double read_double() {
  std::string word;
  std::cin >> word;
  return std::strtod(word.c_str(), nullptr);
}

// Per case "m radius x_u y_u x_v y_v ...": the number of buffer polygons, then the number of
// them whose skeleton CGAL cannot build after the conversion to doubles.
int main() {
  std::size_t cases = 0;
  std::cin >> cases;
  for (std::size_t c = 0; c < cases; ++c) {
    std::size_t m = 0;
    std::cin >> m;
    const double radius = read_double();
    std::vector<ex::BufferSegment> segments;
    for (std::size_t k = 0; k < m; ++k) {
      const double x_u = read_double();
      const double y_u = read_double();
      const double x_v = read_double();
      segments.emplace_back(tavrel::Point(x_u, y_u), tavrel::Point(x_v, read_double()));
    }
    const std::vector<ex::ExactPolygonWithHoles> polygons = ex::buffer_polygons(segments, radius);
    std::size_t failed = 0;
    for (const ex::ExactPolygonWithHoles& exact : polygons) {
      if (!ex::build_skeleton(ex::convert_polygon_to_double(exact))) ++failed;
    }
    std::cout << polygons.size() << ' ' << failed << '\n';
  }
}
"""


@pytest.fixture(scope="module")
def double_skeleton_failures(tmp_path_factory):
    """For each (xs, ys, segments, radius): the number of buffer polygons and the number of those
    whose skeleton in doubles is null, computed with the sources' buffer, conversion and
    skeleton build."""
    program = compile_driver(
        tmp_path_factory,
        "guided_skeletons",
        SKELETON_DRIVER,
        with_cgal=True,
        tree_sources=("experimental/buffer_union.cpp", "experimental/skeleton_build_double.cpp"),
    )

    def count(cases):
        lines = [str(len(cases))]
        for xs, ys, segments, radius in cases:
            ends = [v for s, e in segments for v in (xs[s], ys[s], xs[e], ys[e])]
            lines.append(
                " ".join([str(len(segments)), float(radius).hex()] + [float(v).hex() for v in ends])
            )
        return [tuple(map(int, line.split())) for line in run_driver(program, lines)]

    return count


# Three streets meet at node 0; the flat ends of their rectangles leave a hole of about 1e-30 at
# the junction, whose vertices round onto one vertical line.
STAR_X = [130.9514461491197, 118.14336359015228, 139.63133661603607, 129.23520108224793]
STAR_Y = [5.998363694496814, 5.969560595234201, 2.8647006066887717, 24.75277026547173]
STAR_SEGMENTS = [(1, 0), (0, 2), (0, 3)]


def minkowski_edges(experimental, xs, ys, segments, radius):
    """The edges of simplify_graph_minkowski_cgal, as sets of two end positions: the exact
    skeleton's edges between skeleton nodes at their nearest doubles."""
    nodes = np.column_stack([np.arange(len(xs)), xs, ys]).astype(np.float64)
    rows = np.array([[k, s, e] for k, (s, e) in enumerate(segments)], dtype=np.float64)
    _, edges = experimental.simplify_graph_minkowski_cgal(nodes, rows, radius).graph
    return {frozenset({(xu, yu), (xv, yv)}) for _, _, _, xu, yu, xv, yv in edges}


def test_junction_whose_double_skeleton_fails_takes_the_exact_skeleton(
    guided, experimental, double_skeleton_failures
):
    radius = 3.0
    assert double_skeleton_failures([(STAR_X, STAR_Y, STAR_SEGMENTS, radius)]) == [(1, 1)]
    graph = run(guided, STAR_X, STAR_Y, STAR_SEGMENTS, radius).graph
    segments = np.array(STAR_SEGMENTS, dtype=np.int64)
    assert midpoint_coverage(np.array(STAR_X), np.array(STAR_Y), segments, graph, radius) == 1.0
    # The vertices are the exact skeleton's at their nearest doubles, as in the exact simplifier.
    edges = edge_set(graph)
    assert edges and edges <= minkowski_edges(experimental, STAR_X, STAR_Y, STAR_SEGMENTS, radius)


# (seed of small_street_network, radius) where a buffer polygon's skeleton in doubles fails.
DOUBLE_SKELETON_FAILS = [(29, 1.0), (140, 1.0), (22, 3.0), (257, 3.0), (15, 6.0), (99, 6.0)]


@pytest.mark.parametrize("seed, radius", DOUBLE_SKELETON_FAILS)
def test_street_networks_whose_double_skeleton_fails_are_covered(
    guided, double_skeleton_failures, seed, radius
):
    xs, ys, segments = small_street_network(seed)
    ((polygons, failed),) = double_skeleton_failures([(xs, ys, segments.tolist(), radius)])
    assert failed >= 1
    graph = guided(xs, ys, segments[:, 0].copy(), segments[:, 1].copy(), radius).graph
    assert midpoint_coverage(xs, ys, segments, graph, 2 * radius) >= 0.85


# --- against an earlier build -------------------------------------------------------------------

REFERENCE_SCRIPT = r"""
import sys
import numpy as np
from quelmo import tavrel_core

guided = tavrel_core._experimental.minkowski_guided_simplify
cases = np.load(sys.argv[1])
out = {}
for k in range(int(cases["count"])):
    graph = guided(cases[f"x{k}"], cases[f"y{k}"], cases[f"s{k}"], cases[f"e{k}"], cases[f"r{k}"])
    out.update({f"{name}{k}": array for name, array in zip("xyse", graph.graph)})
np.savez(sys.argv[2], **out)
"""


def merged_edges(before, after, radius):
    """The edges of an earlier output `before`, whose ends an edge shorter than 1e-4 x radius
    joins being one vertex, and those of `after`, each vertex named by the group of the earlier
    vertex at its position (None for a vertex at no earlier position): a set and a list of
    unordered pairs."""
    x, y, start, end = before
    pairs = list(zip(start.tolist(), end.tolist()))
    short = [(a, b) for a, b in pairs if math.hypot(x[a] - x[b], y[a] - y[b]) < 1e-4 * radius]
    root = lowest_roots(range(len(x)), short)
    at = {(x[v], y[v]): root[v] for v in range(len(x))}
    old = {frozenset((root[a], root[b])) for a, b in pairs if root[a] != root[b]}
    x, y, start, end = after
    new = [frozenset((at.get((x[a], y[a])), at.get((x[b], y[b])))) for a, b in zip(start, end)]
    return old, new


def kept_up_to_debris(before, after, radius):
    """Every edge of `before` at least 1e-4 x radius long has both ends within 1e-3 x radius of
    the two ends of an edge of `after`."""
    x, y, start, end = after
    points = np.column_stack([x, y])
    joined = {frozenset(pair) for pair in zip(start.tolist(), end.tolist())}

    def nearest(p):
        distances = np.hypot(*(points - p).T)
        v = int(np.argmin(distances))
        return v if distances[v] < 1e-3 * radius else None

    bx, by, bs, be = before
    for a, b in zip(bs, be):
        p, q = np.array([bx[a], by[a]]), np.array([bx[b], by[b]])
        if math.dist(p, q) < 1e-4 * radius:
            continue
        u, v = nearest(p), nearest(q)
        if u is None or v is None or frozenset((u, v)) not in joined:
            return False
    return True


def test_output_is_unchanged_where_no_skeleton_fails_and_no_walk_returns(
    guided, double_skeleton_failures, tmp_path
):
    """Compares with the package of an earlier build, installed in the folder that the variable
    QUELMO_REFERENCE_BUILD names (`pip install --no-build-isolation --no-deps --target DIR .` in
    a checkout of it): where no double skeleton fails and no walk returns to its start, the
    output is the earlier one with the ends of its edges shorter than 1e-4 x radius made one
    vertex; where only walks return, it keeps every such earlier edge."""
    reference = os.environ.get("QUELMO_REFERENCE_BUILD")
    if not reference:
        pytest.skip("QUELMO_REFERENCE_BUILD names no earlier build")
    cases = [
        (seed, radius, *small_street_network(seed))
        for seed in range(100)
        for radius in (1.0, 3.0, 6.0)
    ]
    arrays = {"count": np.array(len(cases))}
    for k, (_, radius, xs, ys, segments) in enumerate(cases):
        arrays.update({f"x{k}": xs, f"y{k}": ys, f"r{k}": np.array(radius)})
        arrays.update({f"s{k}": segments[:, 0].copy(), f"e{k}": segments[:, 1].copy()})
    np.savez(tmp_path / "cases.npz", **arrays)
    subprocess.run(
        [sys.executable, "-c", REFERENCE_SCRIPT, tmp_path / "cases.npz", tmp_path / "old.npz"],
        env={**os.environ, "PYTHONPATH": reference},
        cwd=tmp_path,
        check=True,
    )
    old = np.load(tmp_path / "old.npz")
    failures = double_skeleton_failures(
        [(xs, ys, segments.tolist(), radius) for _, radius, xs, ys, segments in cases]
    )
    unchanged = loops_only = 0
    for k, ((seed, radius, xs, ys, segments), (_, failed)) in enumerate(zip(cases, failures)):
        new = guided(xs, ys, segments[:, 0].copy(), segments[:, 1].copy(), radius).graph
        before = tuple(old[f"{name}{k}"] for name in "xyse")
        if failed:
            continue
        old_edges, new_edges = merged_edges(before, new, radius)
        if returning_walk_exists(len(xs), segments):
            assert kept_up_to_debris(before, new, radius), (seed, radius)
            loops_only += 1
            continue
        assert sorted(new_edges, key=sorted) == sorted(old_edges, key=sorted), (seed, radius)
        unchanged += 1
    assert unchanged >= 200 and loops_only >= 20


# --- results --------------------------------------------------------------------------------


def test_theta_graph_keeps_its_loop_and_rung(guided):
    result = run(guided, THETA_X, THETA_Y, THETA_SEGMENTS, 1.0)
    x, y, start, end = result.graph
    assert [a.dtype for a in result.graph] == list(NO_EDGE)
    assert all(a.flags.c_contiguous and a.flags.writeable and a.flags.owndata for a in result.graph)
    assert edge_set(result.graph) == THETA_EDGES
    assert len(start) == len(end) == 9 and len(x) == len(y) == 10
    assert result.node_lineage == {} and result.edge_lineage == {}


@pytest.mark.parametrize(
    "variant",
    [
        "strided",
        "float64",
        "repeated_rung",
        "negative_radius",
        "extra_lone_nodes",
        "self_loop_on_junction",
    ],
)
def test_variants_of_the_theta_graph_give_the_same_edges(guided, variant):
    xs, ys, segments, radius = list(THETA_X), list(THETA_Y), list(THETA_SEGMENTS), 1.0
    starts = np.array([s for s, _ in segments], np.int64)
    ends = np.array([e for _, e in segments], np.int64)
    if variant == "strided":
        # Every other element of a longer int64 array: read in place through its stride.
        wide = np.zeros(2 * len(starts), np.int64)
        wide[::2] = starts
        starts = wide[::2]
        assert not starts.flags.c_contiguous
    elif variant == "float64":
        starts = starts + 0.75  # NumPy's cast to int64 truncates
    elif variant == "repeated_rung":
        starts, ends = np.append(starts, 5), np.append(ends, 4)
    elif variant == "negative_radius":
        radius = -1.0
    elif variant == "extra_lone_nodes":
        xs, ys = xs + [10.0, 500.0], ys + [5.0, 500.0]  # snapped, but start no walk
    elif variant == "self_loop_on_junction":
        starts, ends = np.append(starts, 4), np.append(ends, 4)
    graph = guided(np.array(xs), np.array(ys), starts, ends, radius).graph
    assert edge_set(graph) == THETA_EDGES


def road_grid():
    """A 4 x 4 grid of nodes 10 apart with every horizontal and vertical row, one diagonal
    and a spur, as a node list and a segment list."""
    xs, ys = [], []
    for j in range(4):
        for i in range(4):
            xs.append(10.0 * i)
            ys.append(10.0 * j)
    segments = []
    for j in range(4):
        for i in range(3):
            segments.append((4 * j + i, 4 * j + i + 1))
            segments.append((4 * i + j, 4 * (i + 1) + j))
    segments.append((0, 5))
    xs.append(45.0)
    ys.append(33.0)
    segments.append((15, 16))
    return xs, ys, segments


def test_grid_result_is_a_simple_graph_inside_the_buffer(guided):
    geometry = pytest.importorskip("shapely.geometry")
    LineString, Point = geometry.LineString, geometry.Point
    unary_union = pytest.importorskip("shapely.ops").unary_union
    xs, ys, segments = road_grid()
    radius = 1.5
    x, y, start, end = run(guided, xs, ys, segments, radius).graph
    region = unary_union(
        [
            LineString([(xs[a], ys[a]), (xs[b], ys[b])]).buffer(radius, cap_style="flat")
            for a, b in segments
        ]
    ).buffer(1e-9)
    assert len(start) > 0
    # Every output vertex is on an edge, at a position of its own (the skeleton of a crossing
    # has several vertices there, which become one).
    assert len(x) == len(y) and sorted(set(start) | set(end)) == list(range(len(x)))
    assert len(set(zip(x, y))) == len(x)
    assert all(a != b for a, b in zip(start, end))
    assert len({frozenset(pair) for pair in zip(start, end)}) == len(start)
    for a, b in zip(start, end):
        assert region.contains(Point(x[a], y[a]))
        assert region.contains(
            LineString([(x[a], y[a]), (x[b], y[b])]).interpolate(0.5, normalized=True)
        )


# --- the graph steps, compiled on their own ---------------------------------------------------

DRIVER = r"""
#include <iostream>
#include <string>
#include "experimental/guided_graph.hpp"
#include "experimental/vertex_merge.hpp"

struct Xy {
  double x_, y_;
  double x() const { return x_; }
  double y() const { return y_; }
};

int main() {
  std::string command;
  std::cin >> command;
  if (command == "walks") {
    int n;
    long m;
    std::cin >> n >> m;
    std::vector<long> start(m), end(m);
    for (long k = 0; k < m; ++k) std::cin >> start[k] >> end[k];
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) std::cin >> x[i] >> y[i];
    const tavrel::experimental::GuidedGraph graph = tavrel::experimental::build_guided_graph(n, m, start, end);
    for (const auto& walk : tavrel::experimental::chain_walks(graph, x, y)) std::cout << walk.first << ' ' << walk.second << '\n';
  } else {
    // The output step: the kept pairs, merged where an edge is shorter than the radius allows,
    // then numbered. Writes the representatives (or "none") and the four columns.
    double radius;
    int count;
    std::cin >> radius >> count;
    std::vector<Xy> vertices(count);
    for (Xy& v : vertices) std::cin >> v.x_ >> v.y_;
    int pairs;
    std::cin >> pairs;
    tavrel::experimental::KeptSkeletonEdges kept;
    for (int e = 0; e < pairs; ++e) {
      int a, b;
      std::cin >> a >> b;
      kept.emplace(a, b);
    }
    const std::vector<std::int32_t> representative = tavrel::experimental::merged_vertex_representatives(
        count, kept, [&](std::int32_t v) { return tavrel::experimental::VertexPosition{vertices[v].x(), vertices[v].y()}; },
        tavrel::experimental::short_edge_length(radius));
    if (representative.empty()) std::cout << "none";
    for (std::int32_t r : representative) std::cout << r << ' ';
    std::cout << '\n';
    if (!representative.empty()) kept = tavrel::experimental::join_represented_vertices(kept, representative);
    const tavrel::experimental::GuidedOutput out = tavrel::experimental::number_kept_edges(kept, vertices);
    std::cout.precision(17);
    for (double x : out.x) std::cout << x << ' ';
    std::cout << '\n';
    for (double y : out.y) std::cout << y << ' ';
    std::cout << '\n';
    for (long s : out.start) std::cout << s << ' ';
    std::cout << '\n';
    for (long e : out.end) std::cout << e << ' ';
    std::cout << '\n';
  }
}
"""


@pytest.fixture(scope="module")
def driver(tmp_path_factory):
    return cxx_driver(tmp_path_factory, "guided_graph", DRIVER)


def walks(driver, n, segments, coords=None):
    """The walks of the sources' chain_walks; the nodes lie on a unit circle in index order
    unless `coords` gives their (x, y)."""
    if coords is None:
        angles = 2 * np.pi * np.arange(n) / max(n, 1)
        coords = list(zip(np.cos(angles), np.sin(angles)))
    text = f"walks {n} {len(segments)} " + " ".join(f"{s} {e}" for s, e in segments)
    text += " " + " ".join(f"{float(x)!r} {float(y)!r}" for x, y in coords)
    return [tuple(map(int, line.split())) for line in driver(text).splitlines()]


SQUARE = [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0)]
# A 100 x 100 ring of eight nodes, two of them on its lower side and four on its upper side.
RECTANGLE_RING = [(0, 0), (50, 0), (100, 0), (100, 100), (75, 100), (50, 100), (25, 100), (0, 100)]
# A regular pentagon walked in the node order 3, 1, 4, 0, 2.
PENTAGON_ORDER = [3, 1, 4, 0, 2]
PENTAGON = [
    (
        np.cos(2 * np.pi * PENTAGON_ORDER.index(i) / 5),
        np.sin(2 * np.pi * PENTAGON_ORDER.index(i) / 5),
    )
    for i in range(5)
]


def ring(order):
    return list(zip(order, order[1:] + order[:1]))


@pytest.mark.parametrize(
    "n, segments, coords, expected",
    [
        # A straight path: three walks, from nodes 0, 1 and 2 to node 3, none from node 3.
        (4, [(0, 1), (1, 2), (2, 3)], None, [(0, 3), (1, 3), (2, 3)]),
        # The same path numbered backwards: every walk ends at node 0 or starts at the higher end.
        (4, [(3, 2), (2, 1), (1, 0)], None, [(0, 3), (1, 3), (2, 3)]),
        # A square ring, cut at node 0, 1 and 3: the part from 1 to 3 has as many segments as the
        # way back, so it is cut again at node 2.
        (4, ring([0, 1, 2, 3]), SQUARE, [(0, 1), (1, 2), (2, 3), (0, 3)]),
        # A regular hexagon: cut at nodes 0, 2 and 4, each part two segments.
        (6, ring(list(range(6))), None, [(0, 2), (2, 4), (0, 4)]),
        # A ring is cut at its lowest node, walked towards its first adjacency entry (node 4).
        (5, ring(PENTAGON_ORDER), PENTAGON, [(0, 1), (1, 3), (0, 3)]),
        # Cut at the thirds of its length (nodes 2 and 6); the part from 2 to 6 has four of the
        # eight segments and is cut again at node 3, nearest its middle.
        (8, ring(list(range(8))), RECTANGLE_RING, [(0, 2), (2, 3), (3, 6), (0, 6)]),
        # Two rows between two nodes: one walk; a lone self loop: none.
        (2, [(0, 1), (0, 1)], None, [(0, 1)]),
        (1, [(0, 0)], None, []),
        # A loop that leaves node 0 (degree 3) and comes back, plus a spur: the loop is walked
        # once, from node 0 towards node 1; the walks from its inner nodes end at node 0.
        (4, [(0, 1), (1, 2), (2, 0), (0, 3)], None, [(0, 1), (1, 2), (0, 2), (0, 3)]),
        # Two loops through node 0: each is walked once.
        (
            5,
            [(0, 1), (1, 2), (2, 0), (0, 3), (3, 4), (4, 0)],
            None,
            [(0, 1), (1, 2), (0, 2), (0, 3), (3, 4), (0, 4)],
        ),
        # A self loop on a node of degree 3 returns to it at once and adds nothing.
        (2, [(0, 0), (0, 1)], None, [(0, 1)]),
        # Two rows between a dead end and its neighbour: the dead end has degree 2, so the walk
        # from node 1 towards it turns back to node 1, a loop of two nodes walked once.
        (
            4,
            [(0, 1), (0, 1), (1, 2), (1, 3)],
            None,
            [(0, 1), (0, 1), (0, 1), (1, 2), (1, 3)],
        ),
        # Nodes without segments start nothing.
        (6, [(1, 2), (2, 4)], None, [(1, 4), (2, 4)]),
    ],
)
def test_chain_walks(driver, n, segments, coords, expected):
    assert walks(driver, n, segments, coords) == expected


def test_long_ring_walks_end(driver):
    n = 2000
    assert walks(driver, n, ring(list(range(n)))) == [(0, 667), (667, 1333), (0, 1333)]


@pytest.mark.parametrize(
    "kept, vertices, start, end",
    [
        ([(2, 5), (5, 9)], [2, 5, 9], [0, 1], [1, 2]),
        ([(1, 5), (2, 5)], [1, 5, 2], [0, 2], [1, 1]),
        ([], [], [], []),
    ],
)
def test_output_numbering(driver, kept, vertices, start, end):
    points = [(v + 0.5, -1.0 * v) for v in range(100)]
    assert output_step(driver, points, kept, 1.0) == (
        None,
        [points[v] for v in vertices],
        start,
        end,
    )


def output_step(driver, points, kept, radius):
    """The sources' output step on global vertices at `points`: (the representatives, or None
    when no edge is short; the output vertices' points; start; end)."""
    text = f"number {radius!r} {len(points)} " + " ".join(f"{x!r} {y!r}" for x, y in points)
    text += f" {len(kept)} " + " ".join(f"{a} {b}" for a, b in kept)
    lines = [line.split() for line in driver(text).splitlines()]
    representative = None if lines[0] == ["none"] else [int(v) for v in lines[0]]
    x, y = [float(v) for v in lines[1]], [float(v) for v in lines[2]]
    return representative, list(zip(x, y)), [int(v) for v in lines[3]], [int(v) for v in lines[4]]


# For the merge of the output step: 1 and 3 lie 1e-9 from 0, 4 lies 1e-9 from 3, 6 lies on 0;
# 2 and 5 are far away.
POINTS = [(0.0, 0.0), (1e-9, 0.0), (5.0, 0.0), (0.0, 1e-9), (0.0, 2e-9), (0.0, 5.0), (0.0, 0.0)]


@pytest.mark.parametrize(
    "kept, radius, representative, vertices, start, end",
    [
        # No edge that short: nothing is merged and the numbering is the usual one.
        ([(0, 2), (2, 5)], 1.0, None, [0, 2, 5], [0, 1], [1, 2]),
        ([(0, 2), (2, 5)], 1e-20, None, [0, 2, 5], [0, 1], [1, 2]),
        # A short edge goes away and its ends become the lower one, at its position.
        ([(0, 1), (1, 2)], 1.0, [0, 0, 2, 3, 4, 5, 6], [0, 2], [0], [1]),
        # 0, 3 and 4 become one through two short edges, and their edges to 2 one edge; 1 lies
        # as near to 0 but no kept edge joins them, so it stays a vertex of its own.
        (
            [(0, 3), (3, 4), (1, 2), (2, 4), (0, 2), (4, 5)],
            1.0,
            [0, 1, 2, 0, 0, 5, 6],
            [0, 2, 5, 1],
            [0, 0, 3],
            [1, 2, 1],
        ),
        # The limit scales with |radius|: 1e-9 is short at radius -1e-4 (limit 1e-8), not at
        # -1e-6 (limit 1e-10).
        ([(0, 1), (1, 2)], -1e-4, [0, 0, 2, 3, 4, 5, 6], [0, 2], [0], [1]),
        ([(0, 1), (1, 2)], -1e-6, None, [0, 1, 2], [0, 1], [1, 2]),
        # Shorter, strictly: at radius 0 not even an edge of length 0 is, but its ends are at one
        # position and become one all the same.
        ([(0, 6), (2, 6)], 0.0, [0, 1, 2, 3, 4, 5, 0], [0, 2], [0], [1]),
        ([(0, 6), (2, 6)], 1.0, [0, 1, 2, 3, 4, 5, 0], [0, 2], [0], [1]),
        # 0 and 6 are at one position with no edge between them: one vertex, whose edges to 2 and
        # 5 stay, and 2-5 with them.
        ([(0, 2), (2, 5), (5, 6)], 1.0, [0, 1, 2, 3, 4, 5, 0], [0, 2, 5], [0, 0, 1], [1, 2, 2]),
        # 3 moves onto 0 with its short edge; 6, which lay on 0 from the start, then joins them.
        ([(0, 3), (2, 3), (5, 6)], 1.0, [0, 1, 2, 0, 4, 5, 0], [0, 2, 5], [0, 0], [1, 2]),
    ],
)
def test_output_step_merges_short_edges(driver, kept, radius, representative, vertices, start, end):
    got = output_step(driver, POINTS, kept, radius)
    assert got == (representative, [POINTS[v] for v in vertices], start, end)


# 1 lies 9e-5 from 0; 2 lies 1.5e-4 from 1 but 8.9e-5 from 0; 3 and 4 are far away, 5 lies on 3.
CASCADE = [(0.0, 0.0), (9e-5, 0.0), (-4e-5, 8e-5), (1.0, 0.0), (2.0, 0.0), (1.0, 0.0)]


@pytest.mark.parametrize(
    "kept, representative, vertices, start, end",
    [
        # 1-2 is not short until 1 has joined 0, at 0's position; then it is, and 2 joins them.
        # 5 is on no edge and stays apart from 3.
        ([(0, 1), (1, 2), (2, 3)], [0, 0, 0, 3, 4, 5], [0, 3], [0], [1]),
        # The same, and 5 on an edge too: 3 and 5 become one, so 2-5 and 3-4 meet.
        ([(0, 1), (1, 2), (2, 5), (3, 4)], [0, 0, 0, 3, 4, 3], [0, 3, 4], [0, 1], [1, 2]),
    ],
)
def test_output_step_merges_to_a_fixed_point(driver, kept, representative, vertices, start, end):
    got = output_step(driver, CASCADE, kept, 1.0)
    assert got == (representative, [CASCADE[v] for v in vertices], start, end)


def reference_merge(points, kept, radius):
    """The rule in plain Python: groups at their lowest vertex, joined in rounds (first the kept
    edges between groups shorter than the limit where the groups sit, then the groups on an edge
    at one position) until a round joins nothing; the kept edges between different groups once,
    numbered in order of first sight."""
    limit = 1e-4 * abs(radius)
    parent = list(range(len(points)))

    def root(v):
        while parent[v] != v:
            v = parent[v]
        return v

    def join(a, b):
        a, b = root(a), root(b)
        parent[max(a, b)] = min(a, b)

    def between():
        return [(root(a), root(b)) for a, b in kept if root(a) != root(b)]

    def length(a, b):
        dx, dy = points[a][0] - points[b][0], points[a][1] - points[b][1]
        return math.sqrt(dx * dx + dy * dy)

    while True:
        short = [(a, b) for a, b in between() if length(a, b) < limit]
        for a, b in short:
            join(a, b)
        at = {}
        for v in sorted({v for edge in between() for v in edge}):
            join(at.setdefault(points[v], v), v)
        if not short:
            break
    joined = sorted({tuple(sorted(edge)) for edge in between()})
    index = {}
    for a, b in joined:
        index.setdefault(a, len(index))
        index.setdefault(b, len(index))
    vertices = sorted(index, key=index.get)
    return (
        [points[v] for v in vertices],
        [index[a] for a, _ in joined],
        [index[b] for _, b in joined],
    )


@pytest.mark.parametrize("spacing", [1e-7, 4e-5])
@pytest.mark.parametrize("seed", range(6))
def test_output_step_merges_as_the_rule_says_on_random_graphs(driver, seed, spacing):
    rng = np.random.default_rng(seed)
    # Clusters of points `spacing` apart around a few centres on an integer grid, so that many
    # edges are short, some centres coincide and some points are exactly 0 apart; at 4e-5 some
    # edges in a cluster are short and some only once a merge has moved one of their ends.
    centres = rng.integers(0, 4, size=(12, 2)).astype(float)
    points = [
        tuple(map(float, c + rng.integers(-2, 3, size=2) * spacing))
        for c in centres
        for _ in range(3)
    ]
    pairs = list(itertools.combinations(range(len(points)), 2))
    kept = sorted({pairs[int(k)] for k in rng.choice(len(pairs), size=80, replace=False)})
    _, vertices, start, end = output_step(driver, points, kept, 1.0)
    assert (vertices, start, end) == reference_merge(points, kept, 1.0)
