import math

import numpy as np
import pytest

from conftest import table
from quelmo import tavrel_core

simplify = tavrel_core.simplify_graph_tavrel_master_cgal

HUGE = 1e9  # factor_ajuste that leaves every chain as its two ends
TINY = 1e-9  # factor_ajuste that keeps every inner point off the chord


def node_table(coords):
    """Node rows from {id: (x, y)} in dict order."""
    return table([[i, x, y] for i, (x, y) in coords.items()], 3)


def segment_table(rows):
    """Segment rows from (u, v) pairs (edge ids 0, 1, ...) or (edge_id, u, v) triples."""
    return table([r if len(r) == 3 else (k, *r) for k, r in enumerate(rows)], 3)


def path(*ids):
    return list(zip(ids[:-1], ids[1:]))


def run(coords, rows, angle=180.0, factor_ajuste=HUGE, factor_epsilon=1.0, with_index=False):
    result = simplify(
        node_table(coords), segment_table(rows), angle, factor_ajuste, factor_epsilon, with_index
    )
    nodes, segments = result.graph
    return nodes, segments


def as_lists(nodes, segments):
    """(node ids in row order, segment rows as int triples)."""
    return ([int(i) for i in nodes[:, 0]], [tuple(int(c) for c in row) for row in segments])


def chain_rows(*polylines):
    """Expected segment rows of simplified chains given as id sequences, in chain order."""
    rows = []
    for ids in polylines:
        rows += [(len(rows) + k, u, v) for k, (u, v) in enumerate(path(*ids))]
    return rows


def first_appearance(*polylines):
    seen = []
    for ids in polylines:
        for i in ids:
            if i not in seen:
                seen.append(i)
    return seen


def voronoi_epsilons(points):
    """Per point: sqrt of its bounded Voronoi cell's area, else sqrt of the mean bounded area
    (factor_epsilon 1), from scipy's Qhull rather than CGAL."""
    spatial = pytest.importorskip("scipy.spatial")
    points = np.asarray(points, dtype=np.float64)
    vor = spatial.Voronoi(points)
    areas = {}
    for i, region_index in enumerate(vor.point_region):
        region = vor.regions[region_index]
        if not region or -1 in region:
            continue
        cell = vor.vertices[region]
        angle = np.arctan2(cell[:, 1] - points[i, 1], cell[:, 0] - points[i, 0])
        x, y = cell[np.argsort(angle)].T
        areas[i] = 0.5 * abs(np.dot(x, np.roll(y, -1)) - np.dot(np.roll(x, -1), y))
    default = math.sqrt(np.mean(list(areas.values()))) if areas else 10.0
    return [math.sqrt(areas[i]) if i in areas else default for i in range(len(points))]


def factor_for(points, wanted_tolerance):
    """factor_ajuste that gives a chain from points[0] to points[-1] the wanted tolerance."""
    eps = voronoi_epsilons(points)
    return wanted_tolerance / ((eps[-1] + eps[0]) * 0.5)


# --- input checks -----------------------------------------------------------------------------

NODES_MESSAGE = r"^Nodes must be Nx3 array \[id, x, y\]$"
SEGMENTS_MESSAGE = r"^Segments must be Mx3 array \[edge_id, u, v\]$"
GOOD = np.zeros((0, 3))


@pytest.mark.parametrize(
    "nodes, segments, message",
    [
        (np.zeros((2, 2)), GOOD, NODES_MESSAGE),
        (np.zeros(3), GOOD, NODES_MESSAGE),
        (np.zeros((1, 1, 3)), GOOD, NODES_MESSAGE),
        (np.zeros((2, 4)), np.zeros(3), NODES_MESSAGE),  # nodes are tested first
        (GOOD, np.zeros((2, 2)), SEGMENTS_MESSAGE),
        (GOOD, np.zeros(0), SEGMENTS_MESSAGE),
        (GOOD, np.zeros((1, 3, 1)), SEGMENTS_MESSAGE),
    ],
)
def test_table_shapes_are_checked(nodes, segments, message):
    with pytest.raises(RuntimeError, match=message):
        simplify(nodes, segments, 45.0, 1.0, 1.0, False)


@pytest.mark.parametrize(
    "nodes, segments, message",
    [
        ([[1, 0, 0], [2, np.nan, 0]], [], "nodes row 1: coordinates must be finite"),
        ([[1, 0, np.inf]], [], "nodes row 0: coordinates must be finite"),
        ([[1, 0, 0], [np.nan, 1, 1]], [], "nodes row 1: id is NaN or outside the int64 range"),
        ([[2.0**63, 0, 0]], [], "nodes row 0: id is NaN or outside the int64 range"),
        (
            [[1, 0, 0], [2, 1, 0]],
            [[0, 1, 2], [1, 2, np.nan]],
            "segments row 1: v is NaN or outside the int64 range",
        ),
        ([[1, 0, 0]], [[1e19, 1, 1]], "segments row 0: edge_id is NaN or outside the int64 range"),
        ([[1, 0, 0]], [[0, -np.inf, 1]], "segments row 0: u is NaN or outside the int64 range"),
        # checked even where the row would be left out for naming an unknown id
        ([[1, 0, 0]], [[0, 5, np.nan]], "segments row 0: v is NaN or outside the int64 range"),
    ],
)
def test_non_finite_cells_raise_value_error(nodes, segments, message):
    with pytest.raises(ValueError, match="^" + message + "$"):
        simplify(table(nodes, 3), table(segments, 3), 45.0, 1.0, 1.0, True)


def test_largest_int64_ids_pass():
    big = -(2.0**63)
    nodes, segments = run({big: (0.0, 0.0), 2.0**62: (1.0, 0.0)}, [(big, 2.0**62)])
    assert nodes[:, 0].tolist() == [big, 2.0**62]
    assert segments.tolist() == [[0.0, big, 2.0**62]]


# --- result form ------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "coords, rows",
    [
        ({}, []),
        ({1: (0.0, 0.0), 2: (1.0, 1.0)}, []),  # isolated nodes start nothing
        ({}, [(1, 2), (2, 3)]),  # segments without node rows are left out
    ],
)
def test_empty_results_are_0_by_3(coords, rows):
    result = simplify(node_table(coords), segment_table(rows), 45.0, 1.0, 1.0, True)
    assert isinstance(result, tavrel_core.SimplificationResult)
    assert type(result.graph) is tuple and len(result.graph) == 2
    for array in result.graph:
        assert array.shape == (0, 3) and array.dtype == np.float64
    assert result.node_lineage == {} and result.edge_lineage == {}


def test_result_arrays_and_lineage():
    result = simplify(
        node_table({1: (0.0, 0.0), 2: (1.0, 2.0)}), segment_table([(1, 2)]), 45.0, 1.0, 1.0, False
    )
    nodes, segments = result.graph
    for array in (nodes, segments):
        assert array.dtype == np.float64 and array.flags.c_contiguous and array.flags.writeable
    assert nodes.tolist() == [[1.0, 0.0, 0.0], [2.0, 1.0, 2.0]]
    assert segments.tolist() == [[0.0, 1.0, 2.0]]
    assert result.node_lineage == {} and result.edge_lineage == {}


def test_docstring():
    assert simplify.__doc__ == (
        "simplify_graph_tavrel_master_cgal("
        "nodes: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], "
        "segments: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], "
        "angulo_maximo_desviacion: typing.SupportsFloat | typing.SupportsIndex, "
        "factor_ajuste: typing.SupportsFloat | typing.SupportsIndex, "
        "factor_epsilon: typing.SupportsFloat | typing.SupportsIndex, "
        "with_index: bool) -> quelmo.tavrel_core.SimplificationResult\n"
        "\n"
        "Motor Maestro Híbrido TAVREL: Simplificación topológica vectorial y geométrica de "
        "Voronoi.\n"
    )
    assert simplify.__doc__.splitlines()[0].endswith(
        "-> " + tavrel_core.__name__ + ".SimplificationResult"
    )


# --- chain tracing (a huge tolerance leaves every chain as its two ends) --------------------

SQUARE_TURN = {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (1.0, 1.0)}
REVERSAL = {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (0.5, 0.0)}

TRACING_CASES = {
    "gentle turns": (
        {1: (0, 0), 2: (1, 0.1), 3: (2, 0), 4: (3, 0.1)},
        path(1, 2, 3, 4),
        30.0,
        [(1, 4)],
    ),
    "sharp turn at c": (
        {1: (0, 0), 2: (1, 0), 3: (2, 0), 4: (2, 1)},
        path(1, 2, 3, 4),
        30.0,
        [(1, 3), (3, 4)],
    ),
    "right angle at 90": (SQUARE_TURN, path(1, 2, 3), 90.0, [(1, 2), (2, 3)]),
    "right angle at 89": (SQUARE_TURN, path(1, 2, 3), 89.0, [(1, 2), (2, 3)]),
    "right angle at 91": (SQUARE_TURN, path(1, 2, 3), 91.0, [(1, 3)]),
    "right angle at -91": (SQUARE_TURN, path(1, 2, 3), -91.0, [(1, 3)]),
    "right angle at 0": (SQUARE_TURN, path(1, 2, 3), 0.0, [(1, 2), (2, 3)]),
    "right angle at NaN": (SQUARE_TURN, path(1, 2, 3), math.nan, [(1, 3)]),
    "straight at 0": ({1: (0, 0), 2: (1, 0), 3: (2, 0)}, path(1, 2, 3), 0.0, [(1, 3)]),
    "reversal at 180": (REVERSAL, path(1, 2, 3), 180.0, [(1, 3)]),
    "reversal at 179": (REVERSAL, path(1, 2, 3), 179.0, [(1, 2), (2, 3)]),
    "reversal at NaN": (REVERSAL, path(1, 2, 3), math.nan, [(1, 3)]),
    "zero-length step never cuts": (
        {1: (0, 0), 2: (1, 0), 3: (1, 0), 4: (1, 1)},
        path(1, 2, 3, 4),
        0.0,
        [(1, 4)],
    ),
    "isolated node": ({1: (5, 5), 2: (0, 0), 3: (1, 0)}, path(2, 3), 45.0, [(2, 3)]),
    "cycle without junction": (
        {1: (0, 0), 2: (1, 0), 3: (0, 1)},
        path(1, 2, 3, 1),
        180.0,
        [(1, 1)],
    ),
    "lone self loop": ({1: (0, 0)}, [(1, 1)], 180.0, [(1, 1)]),
    "self loop at a junction": ({1: (0, 0), 2: (1, 0)}, [(1, 1), (1, 2)], 45.0, [(1, 1), (1, 2)]),
    "edge id repeated at a junction": (
        {1: (0, 0), 2: (1, 0), 3: (0, 1)},
        [(7, 1, 2), (7, 1, 3)],
        45.0,
        [(1, 2), (1, 3)],
    ),
    "edge id taken along a walk": (
        {1: (0, 0), 2: (1, 0), 3: (2, 0.5)},
        [(3, 1, 2), (3, 2, 3)],
        180.0,
        [(1, 3)],
    ),
    "unknown node left out": (
        {1: (0, 0), 2: (1, 0.5), 3: (2, 0)},
        path(1, 2, 3) + [(2, 99)],
        180.0,
        [(1, 3)],
    ),
    "cycle of unknown nodes": ({1: (0, 0)}, [(1, 98), (98, 99), (99, 98)], 180.0, []),
    "junctions in ascending id order": (
        {5: (0, 0), 6: (1, 0), 2: (0, 1), 3: (1, 1)},
        [(5, 6), (2, 3)],
        45.0,
        [(2, 3), (5, 6)],
    ),
    "out-segments in row order": (
        {1: (0, 0), 2: (1, 0), 3: (0, 1)},
        [(1, 3), (1, 2)],
        45.0,
        [(1, 3), (1, 2)],
    ),
    "cut nodes start chains in the next pass": (
        {1: (0, 0), 2: (1, 0), 3: (1, 1), 4: (5, 5), 5: (6, 5)},
        path(1, 2, 3) + [(4, 5)],
        45.0,
        [(1, 2), (4, 5), (2, 3)],
    ),
}


@pytest.mark.parametrize(
    "coords, rows, angle, chains", TRACING_CASES.values(), ids=TRACING_CASES.keys()
)
def test_chain_tracing(coords, rows, angle, chains):
    got = as_lists(*run(coords, rows, angle))
    assert got == (first_appearance(*chains), chain_rows(*chains))


ROAD_BOTH_WAYS = {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (2.0, 0.0), 4: (3.0, 0.0)}
ROAD_ROWS = [(1, 2), (2, 1), (2, 3), (3, 2), (3, 4), (4, 3)]


@pytest.mark.parametrize(
    "angle, factor_ajuste, polylines",
    [
        # the walks from 2 and 3 turn back at 1 and 4 and are cut there; 1 -> 2 and 4 -> 3 follow
        (179.0, HUGE, [(2, 1), (2, 3), (3, 2), (3, 4), (1, 2), (4, 3)]),
        # an exact reversal does not cut: chains [2, 1, 2] and [3, 4, 3] keep their far point ...
        (180.0, TINY, [(2, 1, 2), (2, 3), (3, 2), (3, 4, 3)]),
        # ... or, under a tolerance above 1, collapse to a loop at their junction
        (180.0, 1.0, [(2, 2), (2, 3), (3, 2), (3, 3)]),
    ],
)
def test_road_in_both_directions(angle, factor_ajuste, polylines):
    got = as_lists(*run(ROAD_BOTH_WAYS, ROAD_ROWS, angle, factor_ajuste))
    assert got == (first_appearance(*polylines), chain_rows(*polylines))


def test_repeated_node_id_takes_its_last_row():
    nodes = table([[1, 0, 0], [2, 1, 0], [3, 2, 0], [2, 1, 1]], 3)
    result = simplify(nodes, segment_table(path(1, 2, 3)), 10.0, HUGE, 1.0, False)
    out_nodes, out_segments = result.graph
    # the turn at (1, 1) cuts the chain at 2, which is written with its last coordinates
    assert out_nodes.tolist() == [[1, 0, 0], [2, 1, 1], [3, 2, 0]]
    assert out_segments.tolist() == [[0, 1, 2], [1, 2, 3]]


# --- output rows keep the ids of the kept points ----------------------------------------------


def test_kept_inner_points_keep_their_ids():
    coords = {
        1: (10.0, 10.0),
        2: (11.0, 10.0),
        10: (0.0, 0.0),
        11: (1.0, 0.5),
        12: (2.0, 1.0),
        13: (3.0, 0.0),
    }
    rows = path(10, 11, 12, 13) + [(1, 2)]
    nodes, segments = run(coords, rows, factor_ajuste=TINY)
    # [10, 11, 12, 13] becomes [10, 12, 13]: 11 lies on the chord from 10 to 12
    assert nodes.tolist() == [[1, 10, 10], [2, 11, 10], [10, 0, 0], [12, 2, 1], [13, 3, 0]]
    assert segments.tolist() == [[0, 1, 2], [1, 10, 12], [2, 12, 13]]


# --- tolerances -------------------------------------------------------------------------------

FIVE_POINTS = {1: (0.0, 0.0), 2: (2.0, 0.0), 3: (2.0, 2.0), 4: (0.0, 2.0), 5: (1.0, 1.0)}
HALF_ROOT = 1.0 / math.sqrt(2.0)


@pytest.mark.parametrize(
    "factor_epsilon, factor_ajuste",
    [
        (1.0, 0.7),
        (1.0, 0.71),
        (1.0, HALF_ROOT),
        (1.0, math.nextafter(HALF_ROOT, 0.0)),
        (1.0, math.nextafter(HALF_ROOT, 1.0)),
        (2.0, 0.35),
        (2.0, 0.36),
        (0.0, 5.0),
        (-1.0, 0.7),
        (-1.0, 0.71),
        (math.nan, 1.0),
        (1.0, math.nan),
        (1.0, 0.0),
    ],
)
def test_every_node_of_the_five_point_square_gets_root_two(factor_epsilon, factor_ajuste):
    # The centre's cell is the square (1, 0), (2, 1), (1, 2), (0, 1) of area 2; the corners lie
    # on the hull and take the mean-area default, the same sqrt(2). The chain (0, 0) -> (1, 1)
    # -> (2, 0) keeps its middle point, at squared distance 1, iff 1 > tolerance squared.
    epsilon = math.sqrt(2.0) * factor_epsilon
    tolerance = (epsilon + epsilon) * 0.5 * factor_ajuste
    kept = 1.0 > tolerance * tolerance
    _, segments = run(
        FIVE_POINTS, path(1, 5, 2), factor_ajuste=factor_ajuste, factor_epsilon=factor_epsilon
    )
    assert as_lists(np.zeros((0, 3)), segments)[1] == chain_rows((1, 5, 2) if kept else (1, 2))


@pytest.mark.parametrize(
    "factor_epsilon, factor_ajuste",
    [
        (1.0, 0.39),
        (1.0, 0.41),
        (2.0, 0.19),
        (2.0, 0.21),
        (-1.0, 0.39),
        (-1.0, 0.41),
        (0.0, 100.0),
        (math.nan, 1.0),
    ],
)
def test_collinear_nodes_take_ten_times_factor_epsilon(factor_epsilon, factor_ajuste):
    # (0, 0) -> (5, 0) -> (1, 0): the middle point is at squared distance 16 from the chord.
    coords = {1: (0.0, 0.0), 2: (5.0, 0.0), 3: (1.0, 0.0)}
    epsilon = 10.0 * factor_epsilon
    tolerance = (epsilon + epsilon) * 0.5 * factor_ajuste
    kept = 16.0 > tolerance * tolerance
    _, segments = run(
        coords, path(1, 2, 3), factor_ajuste=factor_ajuste, factor_epsilon=factor_epsilon
    )
    assert as_lists(np.zeros((0, 3)), segments)[1] == chain_rows((1, 2, 3) if kept else (1, 3))


def grid_ids(ix, iy):
    return 100 + 10 * ix + iy


# A 4 x 3 grid with columns at x = 0, 1, 3, 7: the two inner nodes (1, 1) and (3, 1) have cells
# of area 1.5 and 3, so the default epsilon is sqrt(2.25) = 1.5, not the mean of the roots.
# Node 1 sits on (1, 1) too, in an earlier row, so that point's vertex is named 111.
GRID = {1: (1.0, 1.0)}
GRID.update(
    {
        grid_ids(ix, iy): (x, float(iy))
        for ix, x in enumerate([0.0, 1.0, 3.0, 7.0])
        for iy in range(3)
    }
)


@pytest.mark.parametrize(
    "chain, squared_distance, eps_s, eps_e, factor_ajuste",
    [
        ((102, 110, 122), 4.0, 1.5, 1.5, 1.3),
        ((102, 110, 122), 4.0, 1.5, 1.5, 1.34),
        ((111, 120, 121), 1.0, math.sqrt(1.5), math.sqrt(3.0), 0.67),
        ((111, 120, 121), 1.0, math.sqrt(1.5), math.sqrt(3.0), 0.68),
        ((1, 120, 121), 1.0, 1.5, math.sqrt(3.0), 0.61),
        ((1, 120, 121), 1.0, 1.5, math.sqrt(3.0), 0.63),
    ],
)
def test_chain_tolerance_from_its_end_nodes(chain, squared_distance, eps_s, eps_e, factor_ajuste):
    tolerance = (eps_e + eps_s) * 0.5 * factor_ajuste
    kept = squared_distance > tolerance * tolerance
    _, segments = run(GRID, path(*chain), factor_ajuste=factor_ajuste)
    expected = chain if kept else (chain[0], chain[-1])
    assert as_lists(np.zeros((0, 3)), segments)[1] == chain_rows(expected)


# --- Douglas-Peucker through single-chain graphs ---------------------------------------------

WORKED = [(0.0, 0.0), (1.0, 0.2), (2.0, -0.1), (3.0, 2.0), (4.0, 0.0)]
EQUAL_FARTHEST = [(0.0, 0.0), (1.0, 1.0), (2.0, 0.5), (3.0, 1.0), (4.0, 0.0)]


@pytest.mark.parametrize(
    "points, tolerance, kept",
    [
        (WORKED, 0.5, [0, 2, 3, 4]),  # point 1 is 0.062 squared from the chord of 0..2
        (WORKED, 0.2, [0, 1, 2, 3, 4]),
        (WORKED, 2.5, [0, 4]),
        (EQUAL_FARTHEST, 0.8, [0, 1, 4]),  # 1 and 3 tie; 1 is kept, then 3 is judged from 1
    ],
)
def test_douglas_peucker_through_a_chain(points, tolerance, kept):
    coords = {10 + k: p for k, p in enumerate(points)}
    ids = list(coords)
    nodes, segments = run(coords, path(*ids), factor_ajuste=factor_for(points, tolerance))
    assert nodes.tolist() == [[ids[k], *points[k]] for k in kept]
    assert as_lists(nodes, segments)[1] == chain_rows([ids[k] for k in kept])


def test_left_nested_ranges_keep_every_point():
    # Points on a square spiral around the start: the farthest point of every range from the
    # start is the one just before its end, so the left parts nest as deep as the chain is long.
    n = 3000
    k = np.arange(n, dtype=np.float64)
    quarter = np.arange(n) % 4
    x = np.choose(quarter, [k, 0 * k, -k, 0 * k])
    y = np.choose(quarter, [0 * k, k, 0 * k, -k])
    nodes = np.column_stack([k, x, y])
    segments = np.column_stack([k[:-1], k[:-1], k[1:]])
    result = simplify(nodes, segments, 180.0, 1e-4, 1.0, False)
    out_nodes, out_segments = result.graph
    assert np.array_equal(out_nodes, nodes)
    assert out_segments.shape == (n - 1, 3)


def test_long_random_chain_matches_shapely():
    shapely = pytest.importorskip("shapely")
    rng = np.random.default_rng(20261216)
    n = 4000
    points = np.cumsum(rng.normal(size=(n, 2)), axis=0)
    nodes = np.column_stack([np.arange(n), points])
    segments = np.column_stack([np.arange(n - 1), np.arange(n - 1), np.arange(1, n)])
    eps = voronoi_epsilons(points)
    line = shapely.LineString(points)
    for factor_ajuste in (0.1, 1.0, 5.0):
        result = simplify(nodes, segments, 180.0, factor_ajuste, 1.0, False)
        out_nodes, out_segments = result.graph
        tolerance = (eps[-1] + eps[0]) * 0.5 * factor_ajuste
        expected = shapely.get_coordinates(line.simplify(tolerance, preserve_topology=False))
        assert 2 < len(expected) < n
        assert np.array_equal(out_nodes[:, 1:], expected)
        ids = out_nodes[:, 0]
        assert np.array_equal(out_segments[:, 1], ids[:-1])
        assert np.array_equal(out_segments[:, 2], ids[1:])
        again = simplify(nodes, segments, 180.0, factor_ajuste, 1.0, False)
        assert all(np.array_equal(a, b) for a, b in zip(result.graph, again.graph))


# --- crossing check against the traced segments ------------------------------------------------

# 1 -> 2 ends at junction 2, which starts 2 -> 3 -> 4 and 2 -> 5: the first segment of the
# simplified chain [2, 3, 4] touches four traced segments, so the chain is simplified again
# with tolerance 0.5, which drops 3 (0.25 off the chord).
AT_JUNCTION = {1: (-2.0, 0.0), 2: (0.0, 0.0), 3: (1.0, 0.25), 4: (2.0, 0.0), 5: (0.0, -2.0)}
AT_JUNCTION_ROWS = [(1, 2), (2, 3), (3, 4), (2, 5)]
AT_JUNCTION_PLAIN = [(1, 2), (2, 3, 4), (2, 5)]
AT_JUNCTION_CHECKED = [(1, 2), (2, 4), (2, 5)]


@pytest.mark.parametrize(
    "coords, rows, plain, checked",
    [
        (AT_JUNCTION, AT_JUNCTION_ROWS, AT_JUNCTION_PLAIN, AT_JUNCTION_CHECKED),
        # alone, each segment of [1, 2, 3] meets itself and its neighbour only: nothing changes
        ({1: (0.0, 0.0), 2: (1.0, 1.0), 3: (2.0, 0.0)}, path(1, 2, 3), [(1, 2, 3)], [(1, 2, 3)]),
        # four or more points are always simplified again: here 2 goes, 3 and 4 stay under 0.5
        (
            {1: (0.0, 0.0), 2: (1.0, 0.3), 3: (2.0, -0.3), 4: (3.0, 2.0), 5: (4.0, 0.0)},
            path(1, 2, 3, 4, 5),
            [(1, 2, 3, 4, 5)],
            [(1, 3, 4, 5)],
        ),
        # a traced segment of zero length, the loops at 9, lies on the first simplified segment
        (
            {9: (0.0, 0.0), 1: (-2.0, 0.0), 2: (1.0, 0.0), 3: (2.0, -0.3)},
            [(9, 9), (9, 9)] + path(1, 2, 3),
            [(1, 2, 3), (9, 9), (9, 9)],
            [(1, 3), (9, 9), (9, 9)],
        ),
    ],
)
def test_crossing_check(coords, rows, plain, checked):
    for with_index, polylines in ((False, plain), (True, checked)):
        got = as_lists(*run(coords, rows, factor_ajuste=TINY, with_index=with_index))
        assert got == (first_appearance(*polylines), chain_rows(*polylines))


# --- arguments at the Python boundary -----------------------------------------------------------


def junction_tables():
    return node_table(AT_JUNCTION), segment_table(AT_JUNCTION_ROWS)


def junction_result(with_index, nodes=None, segments=None):
    default_nodes, default_segments = junction_tables()
    result = simplify(
        default_nodes if nodes is None else nodes,
        default_segments if segments is None else segments,
        180.0,
        TINY,
        1.0,
        with_index,
    )
    return [array.tolist() for array in result.graph]


@pytest.mark.parametrize(
    "value, expected",
    [
        (True, True),
        (1, True),
        (2.5, True),
        (np.True_, True),
        (False, False),
        (0, False),
        (None, False),
        (np.False_, False),
    ],
)
def test_with_index_conversion(value, expected):
    assert junction_result(value) == junction_result(expected)
    assert junction_result(True) != junction_result(False)


@pytest.mark.parametrize("value", ["yes", "", [], (1,)])
def test_with_index_refuses_non_numbers(value):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        simplify(*junction_tables(), 180.0, TINY, 1.0, value)


# (0, 0) -> (8, 0) -> (1, 0): squared distance 49 against a tolerance of 10 x factor_ajuste.
FAR_BACK = {1: (0.0, 0.0), 2: (8.0, 0.0), 3: (1.0, 0.0)}


def far_back(factor_ajuste):
    result = simplify(
        node_table(FAR_BACK), segment_table(path(1, 2, 3)), 180.0, factor_ajuste, 1.0, False
    )
    return result.graph[1].tolist()


@pytest.mark.parametrize(
    "value, same_as", [(1, 1.0), (np.float32(0.5), 0.5), (True, 1.0), (np.int64(1), 1.0)]
)
def test_float_parameter_conversion(value, same_as):
    assert far_back(value) == far_back(same_as)
    assert far_back(1.0) != far_back(0.5)


@pytest.mark.parametrize("position", [2, 3, 4])
@pytest.mark.parametrize("value", ["1.0", None, 10**400, [1.0]])
def test_float_parameters_refuse(position, value):
    arguments = [*junction_tables(), 180.0, 1.0, 1.0, False]
    arguments[position] = value
    with pytest.raises(TypeError, match="incompatible function arguments"):
        simplify(*arguments)


def strided(array):
    wide = np.zeros((2 * array.shape[0], 2 * array.shape[1]))
    wide[::2, ::2] = array
    return wide[::2, ::2]


@pytest.mark.parametrize(
    "convert",
    [
        lambda a: a.astype(np.float32),
        np.asfortranarray,
        strided,
        lambda a: a.tolist(),
        lambda a: a.astype(np.int64) if np.array_equal(a, a.astype(np.int64)) else a,
    ],
    ids=["float32", "fortran", "strided", "lists", "int64"],
)
def test_table_layouts_give_the_same_result(convert):
    nodes, segments = junction_tables()
    assert not strided(nodes).flags.c_contiguous
    expected = junction_result(False)
    assert junction_result(False, convert(nodes), convert(segments)) == expected


def test_read_only_tables_are_accepted_and_left_unchanged():
    nodes, segments = junction_tables()
    before = nodes.copy(), segments.copy()
    nodes.flags.writeable = False
    segments.flags.writeable = False
    assert junction_result(True, nodes, segments) == junction_result(True)
    assert np.array_equal(nodes, before[0]) and np.array_equal(segments, before[1])


def test_keyword_arguments():
    nodes, segments = junction_tables()
    result = simplify(
        with_index=True,
        factor_epsilon=1.0,
        segments=segments,
        angulo_maximo_desviacion=180.0,
        nodes=nodes,
        factor_ajuste=TINY,
    )
    assert [a.tolist() for a in result.graph] == junction_result(True)


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((180.0, 1.0, 1.0), {}),
        ((180.0, 1.0, 1.0, False, 0), {}),
        ((180.0, 1.0, 1.0, False), {"extra": 1}),
        ((180.0, 1.0, 1.0, False), {"nodes": np.zeros((0, 3))}),
    ],
)
def test_argument_binding_errors(args, kwargs):
    with pytest.raises(TypeError):
        simplify(*junction_tables(), *args, **kwargs)


def test_unconvertible_table_is_refused():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        simplify([["a", "b", "c"]], np.zeros((0, 3)), 45.0, 1.0, 1.0, False)
