"""Every function against an earlier build, byte for byte: the package installed in the folder
that the variable QUELMO_REFERENCE_BUILD names (`pip install --no-build-isolation --no-deps
--target DIR .` in a checkout of it), skipped when it is unset. For changes that must leave every
output as it was, such as build options or the order in which exact numbers are evaluated. Each
build runs the cases in a child process of its own (see test_skeleton_builds.run_in_children)."""

import os

import numpy as np
import pytest

from conftest import random_road_graph
from test_guided import (
    DOUBLE_SKELETON_FAILS,
    STAR_SEGMENTS,
    STAR_X,
    STAR_Y,
    small_street_network,
    street_network,
)
from test_skeleton_builds import (
    DEGENERATE_STREETS,
    GRID_RADII,
    NINE_PIECE_STREET,
    case,
    run_in_children,
    unit_grid,
)

BUFFER_FUNCTIONS = ("guided", "minkowski")
# Projected metres (UTM), where the doubles are 9.3e-10 apart.
PROJECTED = (4.5e5, 6.2e6)


@pytest.fixture(scope="module")
def reference():
    folder = os.environ.get("QUELMO_REFERENCE_BUILD")
    if not folder:
        pytest.skip("QUELMO_REFERENCE_BUILD names no earlier build")
    return folder


def assert_same_bytes(tmp_path, reference, cases):
    now = run_in_children(tmp_path, cases, processes=1, calls=1, timeout=1800)
    before = run_in_children(tmp_path, cases, processes=1, calls=1, timeout=1800, package=reference)
    # An earlier build's output that breaks the output rules (see buffer_invariants.py) is
    # not kept: the new one must keep them instead.
    differing = [
        cases[k]
        for k, ((a,), (b,)) in enumerate(zip(now[0], before[0]))
        if (a != b if b[2] == "" else a[2] != "")
    ]
    assert not differing, differing[:3]


def street_cases():
    cases = []
    for seed in (3, 7):
        xs, ys, segments = street_network(seed, blocks=4)
        for offset_x, offset_y in ((0.0, 0.0), PROJECTED):
            for radius in (1.5, 5.0):
                for function in BUFFER_FUNCTIONS:
                    cases.append(case(function, xs + offset_x, ys + offset_y, segments, radius))
    return cases


def grid_cases():
    """Unit grids, full of split events tied in time, point and angle; one with its first
    column at -0.0 and every segment given twice, and straight chains, exactly collinear or
    collinear up to rounding."""
    cases = [
        case(function, *unit_grid(columns, rows), radius)
        for columns in range(2, 6)
        for rows in range(columns, 6)
        for radius in GRID_RADII
        for function in BUFFER_FUNCTIONS
    ]
    xs, ys, segments = unit_grid(4, 3)
    xs = [-0.0 if x == 0 else x for x in xs]
    ys = [-0.0 if y == 0 else y for y in ys]
    chains = [
        ([float(k) for k in range(8)], [0.0] * 8),
        ([0.1 * k for k in range(8)], [0.1 * k / 3 for k in range(8)]),
    ]
    for function in BUFFER_FUNCTIONS:
        cases.append(case(function, xs, ys, segments + segments, 0.3))
        for chain_x, chain_y in chains:
            cases.append(case(function, chain_x, chain_y, [(k, k + 1) for k in range(7)], 0.05))
    return cases


def skeleton_build_cases():
    """The degenerate builds of the skeleton tests, and the polygons whose skeleton on doubles
    fails, so that minkowski_guided_simplify builds them exactly."""
    cases = [
        case(function, *street)
        for street in (*DEGENERATE_STREETS.values(), NINE_PIECE_STREET)
        for function in BUFFER_FUNCTIONS
    ]
    cases.append(case("guided", STAR_X, STAR_Y, STAR_SEGMENTS, 3.0))
    for seed, radius in DOUBLE_SKELETON_FAILS:
        cases.append(case("guided", *small_street_network(seed), radius))
    return cases


def call_case(function, *arguments):
    return {
        "function": function,
        "arguments": [a.tolist() if isinstance(a, np.ndarray) else a for a in arguments],
    }


def other_function_cases():
    """The master engine, the other experimental simplifiers and the spatial queries, on random
    input and on an integer grid, whose points are tied and repeated."""
    rng = np.random.default_rng(29)
    node_rows, segment_rows = random_road_graph(rng, 300)
    nodes, segments = np.array(node_rows, float), np.array(segment_rows, float)
    points = rng.uniform(0, 100, size=(3000, 2))
    grid = np.array([(i, j) for i in range(20) for j in range(20)] * 2, dtype=float)
    half_steps = np.array([(i + 0.5, j + 0.5) for i in range(19) for j in range(19)])
    lines = rng.uniform(0, 100, size=(2000, 4))
    grid_lines = np.column_stack([grid[:400], grid[:400] + [1.0, 0.0]])
    return [
        call_case("simplify_graph_tavrel_master_cgal", nodes, segments, 30.0, 1.0, 0.5, False),
        call_case("simplify_graph_tavrel_master_cgal", nodes, segments, 30.0, 1.0, 0.5, True),
        call_case("simplify_graph_topological_cgal", nodes, segments),
        call_case("simplify_graph_geometric_cgal", nodes, segments, 3.0),
        call_case("simplify_graph_parallel_cgal", nodes, segments, 2.0, 15.0),
        call_case("match_point", points[:1500], points[1500:]),
        call_case("match_point", half_steps, grid),
        call_case("find_clusters_cgal", points, 1.5),
        call_case("find_clusters_cgal", grid, 1.0),
        call_case("match_segment", points, lines),
        call_case("match_segment", half_steps, grid_lines),
    ]


CASES = {
    "streets": street_cases,
    "grids": grid_cases,
    "skeleton_builds": skeleton_build_cases,
    "other_functions": other_function_cases,
}


@pytest.mark.parametrize("name", CASES)
def test_outputs_are_the_bytes_of_the_earlier_build(tmp_path, reference, name):
    assert_same_bytes(tmp_path, reference, CASES[name]())
