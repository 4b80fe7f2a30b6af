"""One bound on the magnitude of coordinates and radii, shared by every function."""

import math

import numpy as np
import pytest

from conftest import table

BOUND = 1e75
BEYOND = math.nextafter(BOUND, math.inf)
BOUND_TEXT = r"\[-1e\+75, 1e\+75\]"


def outside(what, value):
    text = repr(value).replace("+", r"\+").replace(".", r"\.")
    return rf"^{what} {text} is outside {BOUND_TEXT}$"


def run_master(core, nodes, segments):
    return core.simplify_graph_tavrel_master_cgal(
        table(nodes, 3), table(segments, 3), 30, 1, 1, True
    )


def run_guided(experimental, xs, ys, starts, ends, radius):
    return experimental.minkowski_guided_simplify(
        np.array(xs, np.float64),
        np.array(ys, np.float64),
        np.array(starts, np.int64),
        np.array(ends, np.int64),
        radius,
    )


@pytest.mark.parametrize("value", [BEYOND, -BEYOND, 2.8e300, 1e308])
def test_spatial_tables_refuse_coordinates_beyond_the_bound(core, value):
    with pytest.raises(ValueError, match=outside("query_points row 1: coordinate", value)):
        core.match_point([[0, 0], [value, 0]], [[0, 0]])
    with pytest.raises(ValueError, match=outside("target_points row 0: coordinate", value)):
        core.match_point([[0, 0]], [[0, value]])
    with pytest.raises(ValueError, match=outside("points row 1: coordinate", value)):
        core.find_clusters_cgal([[0, 0], [0, value]], 1e200)
    with pytest.raises(ValueError, match=outside("segments row 0: coordinate", value)):
        core.match_segment([[0, 0]], [[0, 0, value, 0]])
    with pytest.raises(ValueError, match=outside("segments row 1: coordinate", value)):
        core.match_segment([[0, 0]], [[0, 0, 1, 0], [1, 1, 1, value]])


def test_spatial_answers_at_the_bound_are_exact(core):
    assert core.match_point([[-BOUND, 0]], [[BOUND, 0], [BOUND, BOUND]]) == ([0], [2 * BOUND])
    # Squared distances of points at the bound stay finite, so an infinite threshold joins them,
    # and a finite one joins only what lies within it.
    assert core.find_clusters_cgal([[-BOUND, 0], [BOUND, 0]], math.inf) == [[0, 1]]
    assert core.find_clusters_cgal([[-BOUND, 0], [BOUND, 0]], 1e200) == [[0, 1]]
    assert core.find_clusters_cgal([[-BOUND, 0], [BOUND, 0]], 1e75) == [[0], [1]]
    rows, distances = core.match_segment(
        [[0, 2 * BOUND / 3], [0, 0]],
        [[-BOUND, BOUND, BOUND, BOUND], [BOUND, -BOUND, BOUND, -BOUND]],
    )
    assert rows == [0, 0]
    assert distances[0] == pytest.approx(BOUND / 3)


def test_master_refuses_coordinates_beyond_the_bound(core):
    with pytest.raises(ValueError, match=outside("nodes row 1: coordinate", -BEYOND)):
        run_master(core, [[1, 0, 0], [2, 0, -BEYOND]], [])
    nodes, segments = run_master(
        core, [[1, -BOUND, 0], [2, 0, BOUND], [3, BOUND, 0]], [[0, 1, 2], [1, 2, 3]]
    ).graph
    assert nodes[:, 0].tolist() == [1, 2, 3]


@pytest.mark.parametrize(
    "function, extra, error, what",
    [
        ("simplify_graph_geometric_cgal", (1.0,), ValueError, "nodes: key node 2: coordinate"),
        (
            "simplify_graph_parallel_cgal",
            (1.0, 10.0),
            ValueError,
            "segments row 0: node 2: coordinate",
        ),
        (
            "simplify_graph_minkowski_cgal",
            (1.0,),
            OverflowError,
            "segments row 0: node 2: coordinate",
        ),
    ],
)
def test_graph_simplifiers_refuse_coordinates_beyond_the_bound(
    experimental, function, extra, error, what
):
    nodes = table([[1, 0, 0], [2, BEYOND, 0]], 3)
    segments = table([[0, 1, 2]], 3)
    with pytest.raises(error, match=outside(what, BEYOND)):
        getattr(experimental, function)(nodes, segments, *extra)


@pytest.mark.parametrize("radius", [BEYOND, -1e155, 1e308])
def test_buffer_simplifiers_refuse_radii_beyond_the_bound(experimental, radius):
    # These radii used to kill the process inside the exact union.
    nodes = table([[0, 0, 0], [1, 1, 0], [2, 1, 1]], 3)
    segments = table([[0, 0, 1], [1, 1, 2]], 3)
    with pytest.raises(OverflowError, match=outside("radius", radius)):
        experimental.simplify_graph_minkowski_cgal(nodes, segments, radius)
    with pytest.raises(OverflowError, match=outside("radius", radius)):
        run_guided(experimental, [0, 1, 1], [0, 0, 1], [0, 1], [1, 2], radius)


def test_guided_refuses_coordinates_beyond_the_bound(experimental):
    with pytest.raises(OverflowError, match=outside("node 1: coordinate", 1e308)):
        run_guided(experimental, [0, 0], [-1.0, 1e308], [0], [1], 1.0)


@pytest.mark.parametrize("scale, radius", [(1.0, BOUND), (BOUND, 1.0), (BOUND / 2, BOUND / 2)])
def test_buffer_simplifiers_run_at_the_bound(experimental, scale, radius):
    xs = [0.0, scale, scale]
    ys = [0.0, 0.0, scale]
    nodes = table([[i, x, y] for i, (x, y) in enumerate(zip(xs, ys))], 3)
    segments = table([[0, 0, 1], [1, 1, 2]], 3)
    node_list, edge_list = experimental.simplify_graph_minkowski_cgal(nodes, segments, radius).graph
    assert node_list and edge_list
    assert all(math.isfinite(x) and math.isfinite(y) for _, x, y in node_list)
    graph = run_guided(experimental, xs, ys, [0, 1], [1, 2], radius).graph
    assert all(np.isfinite(a).all() for a in graph[:2])
