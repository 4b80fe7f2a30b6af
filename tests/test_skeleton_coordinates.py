"""One coordinate per output node: in every list-form result an edge tuple carries, bit for bit,
the coordinates of the node tuples of its two ends; the exact skeleton positions of
simplify_graph_minkowski_cgal become their correctly rounded doubles."""

import math
import struct
from fractions import Fraction

import numpy as np
import pytest

from conftest import random_road_graph, table


def bits(value):
    return struct.pack("<d", value)


def assert_edges_carry_node_coordinates(graph):
    """Every edge end has the bits of its node tuple's coordinates (so -0.0 differs from 0.0)."""
    nodes, edges = graph
    where = {n[0]: (bits(n[1]), bits(n[2])) for n in nodes}
    assert len(where) == len(nodes)
    for edge in edges:
        _, u, v, xu, yu, xv, yv = edge
        assert (bits(xu), bits(yu)) == where[u], edge
        assert (bits(xv), bits(yv)) == where[v], edge


def rows_of(points, segments):
    nodes = table([(i, x, y) for i, (x, y) in enumerate(points)], 3)
    rows = table([(k, u, v) for k, (u, v) in enumerate(segments)], 3)
    return nodes, rows


def grid(k, step=1.0):
    points = [(i * step, j * step) for j in range(k) for i in range(k)]
    segments = [(j * k + i, j * k + i + 1) for j in range(k) for i in range(k - 1)]
    segments += [(i * k + j, (i + 1) * k + j) for j in range(k) for i in range(k - 1)]
    return points, segments


def rotated(points, degrees, shift=(0.0, 0.0)):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return [(c * x - s * y + shift[0], s * x + c * y + shift[1]) for x, y in points]


def star(arms, length, angle):
    """A centre node with `arms` roads at odd angles, each a chain of two segments."""
    points, segments = [(0.0, 0.0)], []
    for a in range(arms):
        t = math.radians(angle + a * 360.0 / arms + 7.3 * a * a)
        mid = len(points)
        points += [(0.5 * length * math.cos(t), 0.5 * length * math.sin(t))]
        points += [(length * math.cos(t), length * math.sin(t) + 0.01 * a)]
        segments += [(0, mid), (mid, mid + 1)]
    return points, segments


TRIANGLE = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)]
GRID_3 = grid(3)
GRID_4 = grid(4, 0.7)

CASES = {
    "corner": (TRIANGLE, [(0, 1), (1, 2)], 0.2),
    "triangle": (TRIANGLE, [(0, 1), (1, 2), (2, 0)], 0.2),
    "grid": (*GRID_3, 0.3),
    "grid-negative-radius": (*GRID_3, -0.3),
    "grid-rotated-17": (rotated(GRID_3[0], 17.0), GRID_3[1], 0.3),
    "grid-rotated-shifted": (rotated(GRID_4[0], 31.7, (1e3, -2e3)), GRID_4[1], 0.21),
    "star": (*star(5, 3.0, 11.0), 0.25),
    "star-wide": (*star(7, 2.0, 3.0), 0.45),
}


@pytest.mark.parametrize("points, segments, radius", CASES.values(), ids=CASES.keys())
def test_minkowski_edges_carry_their_node_coordinates(experimental, points, segments, radius):
    graph = experimental.simplify_graph_minkowski_cgal(*rows_of(points, segments), radius).graph
    assert graph[1], "the case must produce edges"
    assert_edges_carry_node_coordinates(graph)


def test_minkowski_edges_carry_their_node_coordinates_on_random_roads(experimental):
    node_rows, segment_rows = random_road_graph(np.random.default_rng(5), 12)
    graph = experimental.simplify_graph_minkowski_cgal(
        table(node_rows, 3), table(segment_rows, 3), 1.5
    ).graph
    assert graph[1]
    assert_edges_carry_node_coordinates(graph)


@pytest.mark.parametrize(
    "x0, x1, radius",
    [
        (0.0, 1.0, 0.2),
        (0.0, 3.0, 0.2),
        (0.1, 3.0, 0.3),
        (1e-3, 7.0, 0.1),
        (-5.3, 2.9, 0.7),
        (1e6 + 0.1, 1e6 + 5.0, 1e-3),
    ],
)
@pytest.mark.parametrize("vertical", [False, True])
def test_minkowski_nodes_are_correctly_rounded(experimental, x0, x1, radius, vertical):
    # The skeleton of the band around one axis-parallel segment has its two nodes exactly at
    # x0 + radius and x1 - radius on the segment's line: sums of two doubles, which Python's
    # float arithmetic rounds correctly (to nearest, ties to even).
    points = [(x0, 0.0), (x1, 0.0)]
    if vertical:
        points = [(0.0, x0), (0.0, x1)]
    result = experimental.simplify_graph_minkowski_cgal(*rows_of(points, [(0, 1)]), radius)
    nodes, edges = result.graph
    along = {n[2] if vertical else n[1] for n in nodes}
    assert along == {x0 + radius, x1 - radius}
    assert along == {float(Fraction(x0) + Fraction(radius)), float(Fraction(x1) - Fraction(radius))}
    assert {n[1] if vertical else n[2] for n in nodes} == {0.0}
    assert len(edges) == 1
    assert_edges_carry_node_coordinates((nodes, edges))


LIST_FORMS = {
    "topological": lambda ex, nodes, rows: ex.simplify_graph_topological_cgal(nodes, rows),
    "geometric": lambda ex, nodes, rows: ex.simplify_graph_geometric_cgal(nodes, rows, 2.0),
    "parallel": lambda ex, nodes, rows: ex.simplify_graph_parallel_cgal(nodes, rows, 1.0, 20.0),
}


@pytest.mark.parametrize("simplify", LIST_FORMS.values(), ids=LIST_FORMS.keys())
@pytest.mark.parametrize("seed", [1, 2])
def test_other_list_forms_carry_their_node_coordinates(experimental, simplify, seed):
    node_rows, segment_rows = random_road_graph(np.random.default_rng(seed), 40)
    graph = simplify(experimental, table(node_rows, 3), table(segment_rows, 3)).graph
    assert graph[1]
    assert_edges_carry_node_coordinates(graph)
