"""The segment buffer (rectangle corners, union) and simplify_graph_minkowski_cgal."""

import math
import random

import numpy as np
import pytest

from conftest import cxx_driver, lowest_roots, table


@pytest.fixture(scope="module")
def minkowski(experimental):
    return experimental.simplify_graph_minkowski_cgal


def graph_of(minkowski, points, segments, radius, first_id=0):
    """Runs the simplifier on nodes with ids first_id, first_id + 1, ... at `points` and on
    segment rows (k, u, v) given as pairs of point positions."""
    nodes = table([(first_id + i, x, y) for i, (x, y) in enumerate(points)], 3)
    rows = table([(k, first_id + u, first_id + v) for k, (u, v) in enumerate(segments)], 3)
    result = minkowski(nodes, rows, radius)
    assert result.node_lineage == {} and result.edge_lineage == {}
    return result.graph


def assert_graph_lists(graph):
    """The list form, with ids 0, 1, 2, ... in list order and edge coordinates equal to those of
    their nodes; returns the node coordinates by id and the edges as id pairs."""
    nodes, edges = graph
    assert isinstance(graph, tuple) and isinstance(nodes, list) and isinstance(edges, list)
    assert [n[0] for n in nodes] == list(range(len(nodes)))
    assert [e[0] for e in edges] == list(range(len(edges)))
    where = {n[0]: (n[1], n[2]) for n in nodes}
    for _, u, v, xu, yu, xv, yv in edges:
        assert u < v
        assert where[u] == (xu, yu) and where[v] == (xv, yv)
    return where, [(e[1], e[2]) for e in edges]


def segment_set(graph):
    """The edges as unordered pairs of coordinates (the numbering follows CGAL's halfedge order)."""
    where, edges = assert_graph_lists(graph)
    return {frozenset({where[u], where[v]}) for u, v in edges}


def components_and_cycle_rank(graph):
    where, edges = assert_graph_lists(graph)
    components = len(set(lowest_roots(where, edges).values()))
    return components, len(edges) - len(where) + components


# --- the corner arithmetic, compiled on its own ----------------------------------------------

CORNER_DRIVER = r"""
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include "experimental/buffer_corners.hpp"

int main() {
  std::string cell[5];
  while (std::cin >> cell[0] >> cell[1] >> cell[2] >> cell[3] >> cell[4]) {
    double v[5];
    for (int i = 0; i < 5; ++i) v[i] = std::strtod(cell[i].c_str(), nullptr);
    try {
      const auto corners = tavrel::experimental::buffer_corners(v[0], v[1], v[2], v[3], v[4]);
      if (!corners) {
        std::printf("none\n");
        continue;
      }
      for (double c : *corners) std::printf("%a ", c);
      std::printf("\n");
    } catch (const std::overflow_error& e) {
      std::printf("overflow %s\n", e.what());
    }
  }
}
"""


@pytest.fixture(scope="module")
def corners_of(tmp_path_factory):
    run = cxx_driver(tmp_path_factory, "buffer_corners", CORNER_DRIVER)

    def corners_of(cases):
        text = "\n".join(" ".join(float(v).hex() for v in case) for case in cases)
        result = []
        for line in run(text).splitlines():
            if line == "none" or line.startswith("overflow"):
                result.append(line)
            else:
                result.append([float.fromhex(v) for v in line.split()])
        return result

    return corners_of


def reference_corners(x_u, y_u, x_v, y_v, radius):
    """The corner arithmetic step by step in Python's doubles."""
    dx = x_v - x_u
    dy = y_v - y_u
    length = math.sqrt(dx * dx + dy * dy)
    if length == 0:
        return "none"
    ox = (-dy / length) * radius
    oy = (dx / length) * radius
    return [x_u + ox, y_u + oy, x_v + ox, y_v + oy, x_v - ox, y_v - oy, x_u - ox, y_u - oy]


def same_doubles(a, b):
    return [v.hex() for v in a] == [v.hex() for v in b]


@pytest.mark.parametrize(
    "case, expected",
    [
        ((0, 0, 4, 0, 1), [0, 1, 4, 1, 4, -1, 0, -1]),
        ((0, 0, 4, 0, -1), [0, -1, 4, -1, 4, 1, 0, 1]),
        ((0, 0, 3, 4, 1), [-0.8, 0.6, 2.2, 4.6, 3.8, 3.4, 0.8, -0.6]),
        ((0, 0, 3, 4, -1), [0.8, -0.6, 3.8, 3.4, 2.2, 4.6, -0.8, 0.6]),
        # Vanished offsets: the corners coincide in pairs (the union drops such rectangles).
        ((0, 0, 4, 0, 0), [0, 0, 4, 0, 4, 0, 0, 0]),
        ((0, 1e6, 1, 1e6, 1e-12), [0, 1e6, 1, 1e6, 1, 1e6, 0, 1e6]),
        # dx * dx overflows: the length is infinite and the offset zero.
        ((0, 0, 1e155, 0, 1), [0, 0, 1e155, 0, 1e155, 0, 0, 0]),
    ],
)
def test_corner_examples(corners_of, case, expected):
    (got,) = corners_of([case])
    assert got == pytest.approx(expected, abs=1e-15)
    assert same_doubles(got, reference_corners(*map(float, case)))


def test_corner_arithmetic_order(corners_of):
    # Random segments over many magnitudes, where a scaled hypot or another order of the
    # multiplication and the division would move corners by an ulp.
    rng = random.Random(7)
    cases = []
    for _ in range(400):
        scale = 10.0 ** rng.randint(-8, 12)
        x_u, y_u = rng.uniform(-1, 1) * scale, rng.uniform(-1, 1) * scale
        length = scale * 10.0 ** rng.uniform(-6, 0)
        angle = rng.uniform(0, 2 * math.pi)
        radius = rng.choice([-1, 1]) * length * 10.0 ** rng.uniform(-3, 1)
        cases.append(
            (x_u, y_u, x_u + length * math.cos(angle), y_u + length * math.sin(angle), radius)
        )
    for case, got in zip(cases, corners_of(cases)):
        assert same_doubles(got, reference_corners(*case)), case


def test_zero_length_segment_has_no_rectangle(corners_of):
    assert corners_of([(2.5, -1, 2.5, -1, 1)]) == ["none"]


@pytest.mark.parametrize(
    "case",
    [
        (0, -1e308, 0, 1e308, 1),  # dy overflows: NaN offset
        (0, 1e308, 1, 1e308, 1e308),  # y + offset overflows
    ],
)
def test_overflowing_corners_raise(corners_of, case):
    (got,) = corners_of([case])
    assert got.startswith("overflow the buffer rectangle of the segment from")


# --- simplify_graph_minkowski_cgal ------------------------------------------------------------


def test_signature_and_docstring(minkowski):
    array = "typing.Annotated[numpy.typing.ArrayLike, numpy.float64]"
    assert minkowski.__doc__ == (
        f"simplify_graph_minkowski_cgal(nodes: {array}, segments: {array}, "
        "radius: typing.SupportsFloat | typing.SupportsIndex) -> "
        "quelmo.tavrel_core.SimplificationResult\n\n"
        "Simplifica un grafo usando Minkowski Buffers y Straight Skeleton vectorial (C++).\n"
    )


def test_arguments_by_keyword(minkowski):
    graph = minkowski(radius=1, segments=[[0, 1, 2]], nodes=[[1, 0, 0], [2, 4, 0]]).graph
    assert sorted((x, y) for _, x, y in graph[0]) == [(1.0, 0.0), (3.0, 0.0)]


@pytest.mark.parametrize("radius", [1.0, -1.0])
def test_single_segment_gives_its_centre_line(minkowski, radius):
    nodes = table([(1, 0, 0), (2, 4, 0)], 3)
    graph = minkowski(nodes, table([(0, 1, 2)], 3), radius).graph
    where, edges = assert_graph_lists(graph)
    assert sorted(where.values()) == [(1.0, 0.0), (3.0, 0.0)]
    assert edges == [(0, 1)]


def test_diagonal_segment_same_region_for_either_sign(minkowski):
    positive = graph_of(minkowski, [(0, 0), (3, 4)], [(0, 1)], 1.0)
    negative = graph_of(minkowski, [(0, 0), (3, 4)], [(0, 1)], -1.0)
    assert segment_set(positive) == segment_set(negative)
    ((a, b),) = segment_set(positive)
    assert sorted([a, b]) == [
        pytest.approx((0.6, 0.8), abs=1e-12),
        pytest.approx((2.4, 3.2), abs=1e-12),
    ]


def test_output_ids_are_new_numbers(minkowski):
    graph = graph_of(minkowski, [(0, 0), (4, 0)], [(0, 1)], 1.0, first_id=100)
    assert [n[0] for n in graph[0]] == [0, 1]


@pytest.mark.parametrize(
    "points, segments, radius",
    [
        ([(0, 0), (4, 0)], [(0, 1)], 0.0),  # radius 0 drops every rectangle
        ([(0, 1e6), (1, 1e6)], [(0, 1)], 1e-12),  # an offset lost in the rounding
        ([(0, 0), (4, 0)], [], 1.0),  # no segment row
        ([(0, 0), (0, 0), (4, 0)], [(0, 1), (2, 2)], 1.0),  # zero-length rows only
    ],
)
def test_no_rectangle_gives_empty_lists(minkowski, points, segments, radius):
    assert graph_of(minkowski, points, segments, radius) == ([], [])


def test_rows_naming_absent_nodes_give_empty_lists(minkowski):
    nodes = table([(1, 0, 0), (2, 4, 0)], 3)
    assert minkowski(nodes, table([(0, 1, 3), (1, 7, 2)], 3), 1.0).graph == ([], [])
    assert minkowski(table([], 3), table([(0, 1, 2)], 3), 1.0).graph == ([], [])


def test_overlapping_parallel_rows_give_one_centre_line(minkowski):
    graph = graph_of(minkowski, [(0, 0), (10, 0), (0, 0.5), (10, 0.5)], [(0, 1), (2, 3)], 1.0)
    # One tree whose only long edge runs midway between the rows (the short ones lead to the
    # vertices that the second rectangle's corners leave on the flat ends).
    assert components_and_cycle_rank(graph) == (1, 0)
    long_edges = [e for e in segment_set(graph) if math.dist(*e) > 2]
    assert long_edges == [frozenset({(1.25, 0.25), (8.75, 0.25)})]


def test_closed_square_skeleton_lies_in_the_ring(minkowski):
    graph = graph_of(
        minkowski, [(0, 0), (10, 0), (10, 10), (0, 10)], [(0, 1), (1, 2), (2, 3), (3, 0)], 1.0
    )
    where, edges = assert_graph_lists(graph)
    # One polygon with one hole: a connected skeleton with exactly one cycle.
    assert components_and_cycle_rank(graph) == (1, 1)
    for x, y in where.values():
        assert -1 <= x <= 11 and -1 <= y <= 11
        assert not (1 < x < 9 and 1 < y < 9)  # not inside the hole
        assert not ((x < 0 or x > 10) and (y < 0 or y > 10))  # not in a left-out corner square
    assert {(x, y) for x, y in where.values() if x == 0.5} == {(0.5, 0.5), (0.5, 9.5)}


def test_grid_skeleton_topology_matches_the_union(minkowski):
    pytest.importorskip("shapely")
    from shapely.geometry import LineString, Point
    from shapely.ops import unary_union

    # A 3 x 3 grid of roads 10 apart with a diagonal across one cell, and a road apart.
    points = [(10.0 * i, 10.0 * j) for j in range(3) for i in range(3)] + [(50, 0), (50, 20)]
    segments = [(3 * j + i, 3 * j + i + 1) for j in range(3) for i in range(2)]
    segments += [(3 * i + j, 3 * (i + 1) + j) for j in range(3) for i in range(2)]
    segments += [(0, 4), (9, 10)]
    radius = 1.0
    graph = graph_of(minkowski, points, segments, radius)

    union = unary_union(
        [LineString([points[u], points[v]]).buffer(radius, cap_style="flat") for u, v in segments]
    )
    polygons = list(union.geoms) if union.geom_type == "MultiPolygon" else [union]
    holes = sum(len(p.interiors) for p in polygons)
    assert (len(polygons), holes) == (2, 5)
    # The skeleton of a polygon with holes is connected and has one cycle per hole.
    assert components_and_cycle_rank(graph) == (len(polygons), holes)
    region = union.buffer(1e-9)
    where, _ = assert_graph_lists(graph)
    assert all(region.contains(Point(p)) for p in where.values())


@pytest.mark.parametrize(
    "nodes, segments, radius, error, message",
    [
        ([(1, 0, 0), (2, 4, 0)], [(0, 1, 2)], math.nan, ValueError, r"^radius must be finite$"),
        ([(1, 0, 0), (2, 4, 0)], [(0, 1, 2)], math.inf, ValueError, r"^radius must be finite$"),
        (
            [(1, 0, math.nan), (2, 4, 0)],
            [(0, 1, 2)],
            1.0,
            ValueError,
            r"^segments row 0: node 1: coordinates must be finite$",
        ),
        (
            [(1, 0, -1e308), (2, 0, 1e308)],
            [(0, 1, 2)],
            1.0,
            OverflowError,
            r"^segments row 0: node 1: coordinate -1e\+308 is outside \[-1e\+75, 1e\+75\]$",
        ),
    ],
)
def test_bad_values_raise(minkowski, nodes, segments, radius, error, message):
    with pytest.raises(error, match=message):
        minkowski(table(nodes, 3), table(segments, 3), radius)


def test_non_finite_node_off_every_segment_is_not_read(minkowski):
    nodes = table([(1, 0, 0), (2, 4, 0), (3, math.nan, math.inf)], 3)
    where, edges = assert_graph_lists(minkowski(nodes, table([(0, 1, 2)], 3), 1.0).graph)
    assert sorted(where.values()) == [(1.0, 0.0), (3.0, 0.0)]


def test_table_shapes_are_checked(minkowski):
    with pytest.raises(RuntimeError, match=r"^Nodes must be Nx3 array \[id, x, y\]$"):
        minkowski(np.zeros((2, 2)), table([], 3), 1.0)
