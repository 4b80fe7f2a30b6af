import math

import numpy as np
import pytest
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components

from conftest import brute_force_distances, brute_force_nearest, table

F64 = "typing.Annotated[numpy.typing.ArrayLike, numpy.float64]"
FLOAT = "typing.SupportsFloat | typing.SupportsIndex"


# --- registration ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name, signature, docstring",
    [
        (
            "match_point",
            f"(query_points: {F64}, target_points: {F64}) -> tuple",
            "Encuentra el punto objetivo más cercano para cada punto de consulta.",
        ),
        (
            "find_clusters_cgal",
            f"(points: {F64}, threshold: {FLOAT}) -> list",
            "Encuentra clústeres de puntos dentro de un umbral (O(N log N)).",
        ),
        (
            "match_segment",
            f"(query_points: {F64}, segments: {F64}) -> tuple",
            "Encuentra el segmento de línea más cercano mediante AABB Tree (O(N log M)).",
        ),
    ],
)
def test_docstring(core, name, signature, docstring):
    assert getattr(core, name).__doc__ == f"{name}{signature}\n\n{docstring}\n"


def test_registered_after_the_class_in_order(core):
    names = list(vars(core))
    positions = [
        names.index(n)
        for n in ("SimplificationResult", "match_point", "find_clusters_cgal", "match_segment")
    ]
    assert positions == sorted(positions)


def test_arguments_by_keyword(core):
    assert core.match_point(target_points=[[0, 0]], query_points=[[3, 4]]) == ([0], [5.0])
    assert core.find_clusters_cgal(threshold=1.0, points=[[0, 0], [1, 0]]) == [[0, 1]]
    assert core.match_segment(segments=[[0, 0, 1, 0]], query_points=[[2, 0]]) == ([0], [1.0])


# --- shape errors -----------------------------------------------------------------------------

QUERY_MSG = "query_points must be Nx2 array"
BAD_TABLES = [np.zeros((3, 3)), np.zeros(4), np.zeros((2, 2, 2)), np.float64(1.0)]


@pytest.mark.parametrize("bad", BAD_TABLES)
@pytest.mark.parametrize(
    "func, second_cols, second_msg",
    [
        ("match_point", 2, "target_points must be Mx2 array"),
        ("match_segment", 4, "segments must be Mx4 array"),
    ],
)
def test_shape_errors_query_table_first(core, func, second_cols, second_msg, bad):
    f = getattr(core, func)
    good_second = np.zeros((1, second_cols))
    with pytest.raises(RuntimeError, match=f"^{QUERY_MSG}$"):
        f(bad, good_second)
    with pytest.raises(RuntimeError, match=f"^{QUERY_MSG}$"):
        f(bad, np.zeros((1, second_cols + 1)))  # both malformed: the query message wins
    with pytest.raises(RuntimeError, match=f"^{second_msg}$"):
        f(np.zeros((1, 2)), bad)
    with pytest.raises(RuntimeError, match=f"^{second_msg}$"):
        f(np.zeros((0, 2)), np.zeros((0, second_cols + 1)))  # rows are never what is tested


@pytest.mark.parametrize("bad", BAD_TABLES + [np.zeros((0, 3))])
def test_cluster_shape_error(core, bad):
    with pytest.raises(RuntimeError, match=r"^points must be Nx2 array$"):
        core.find_clusters_cgal(bad, 1.0)


# --- non-finite coordinates and empty targets -------------------------------------------------


@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf])
def test_non_finite_coordinates_name_the_table(core, value):
    bad2 = table([[0, 0], [1, value]], 2)
    bad4 = table([[0, 0, 1, 1], [value, 0, 1, 1]], 4)
    with pytest.raises(ValueError, match=r"^query_points row 1: coordinates must be finite$"):
        core.match_point(bad2, [[0, 0]])
    with pytest.raises(ValueError, match=r"^target_points row 1: coordinates must be finite$"):
        core.match_point([[0, 0]], bad2)
    with pytest.raises(ValueError, match=r"^target_points row 1"):
        core.match_point(np.zeros((0, 2)), bad2)  # checked even with no query
    with pytest.raises(ValueError, match=r"^points row 1: coordinates must be finite$"):
        core.find_clusters_cgal(bad2, 1.0)
    with pytest.raises(ValueError, match=r"^query_points row 1: coordinates must be finite$"):
        core.match_segment(bad2, [[0, 0, 1, 1]])
    with pytest.raises(ValueError, match=r"^segments row 1: coordinates must be finite$"):
        core.match_segment([[0, 0]], bad4)
    with pytest.raises(ValueError, match=r"^segments row 0: coordinates must be finite$"):
        core.match_segment([[0, 0]], [[0, 0, 1, value]])  # the end point too


def test_queries_need_a_target(core):
    with pytest.raises(
        ValueError,
        match=r"^target_points must not be empty when there are "
        r"query points$",
    ):
        core.match_point([[0, 0]], np.zeros((0, 2)))
    with pytest.raises(
        ValueError,
        match=r"^segments must not be empty when there are "
        r"query points$",
    ):
        core.match_segment([[0, 0]], np.zeros((0, 4)))


@pytest.mark.parametrize("targets", [0, 3])
def test_empty_queries(core, targets):
    assert core.match_point(np.zeros((0, 2)), np.arange(targets * 2.0).reshape(-1, 2)) == ([], [])
    assert core.match_segment(np.zeros((0, 2)), np.arange(targets * 4.0).reshape(-1, 4)) == ([], [])


@pytest.mark.parametrize("threshold", [1.0, math.nan, math.inf])
def test_empty_and_single_point_clusters(core, threshold):
    assert core.find_clusters_cgal(np.zeros((0, 2)), threshold) == []
    assert core.find_clusters_cgal([[3.5, -2]], threshold) == [[0]]


# --- match_point ------------------------------------------------------------------------------


def distance(q, p):
    dx, dy = q[0] - p[0], q[1] - p[1]
    return math.sqrt(dx * dx + dy * dy)


@pytest.mark.parametrize(
    "targets, queries, expected",
    [
        ([[0, 0], [10, 0]], [[1, 0], [9, 1]], ([0, 1], [1.0, math.sqrt(2)])),
        ([[0, 0], [5, 5], [0, 0]], [[0.1, 0]], ([2], [0.1])),  # last duplicate row
        ([[-0.0, 1.0], [0.0, 1.0], [7, 7]], [[0.5, 1]], ([1], [0.5])),  # -0.0 equals 0.0
        ([[2, 2], [4, 4], [2, 2]], [[4, 4], [2, 2]], ([1, 2], [0.0, 0.0])),  # coinciding queries
        ([[1, 1]], [[4, 5], [1, 1], [-2, -3]], ([0, 0, 0], [5.0, 0.0, 5.0])),
        ([[1, 1]] * 4, [[4, 5], [1, 1]], ([3, 3], [5.0, 0.0])),  # one point, four rows
        (
            [[0, 0], [1, 1], [2, 2], [3, 3]],
            [[2.9, 3.1], [-1, -1]],  # collinear targets
            ([3, 0], [distance((2.9, 3.1), (3, 3)), math.sqrt(2)]),
        ),
    ],
)
def test_match_point_cases(core, targets, queries, expected):
    assert core.match_point(queries, targets) == expected


def test_match_point_equidistant_targets(core):
    indices, distances = core.match_point([[0, 0]], [[1, 0], [-1, 0]])
    assert indices[0] in (0, 1) and distances == [1.0]


def test_match_point_result_types(core):
    indices, distances = core.match_point([[1, 0]], [[0, 0]])
    assert type(indices) is list and type(distances) is list
    assert type(indices[0]) is int and type(distances[0]) is float


def test_match_point_converts_its_arguments(core):
    rng = np.random.default_rng(7)
    targets = rng.integers(-50, 50, size=(40, 2))
    queries = np.asfortranarray(rng.integers(-60, 60, size=(30, 2)))
    expected = core.match_point(
        np.ascontiguousarray(queries, np.float64), targets.astype(np.float64)
    )
    assert core.match_point(queries, targets) == expected
    assert core.match_point(queries.tolist(), targets[::1].tolist()) == expected


def test_match_point_against_brute_force(core):
    rng = np.random.default_rng(12345)
    distinct = rng.uniform(-100, 100, size=(800, 2))
    # duplicates of 200 points appended in shuffled order; queries include exact targets
    targets = np.vstack([distinct, distinct[rng.permutation(800)[:200]]])
    queries = np.vstack([rng.uniform(-120, 120, size=(1500, 2)), targets[::37]])
    indices, distances = core.match_point(queries, targets)

    expected_rows, expected_distances = brute_force_nearest(queries, distinct, targets)
    assert indices == expected_rows
    assert distances == expected_distances


# --- find_clusters_cgal ------------------------------------------------------------------------

THREE = [[0, 0], [1, 0], [10, 0]]


@pytest.mark.parametrize(
    "points, threshold, expected",
    [
        (THREE, 1.5, [[0, 1], [2]]),
        (THREE, 1.0, [[0, 1], [2]]),  # inclusive
        (THREE, 0.5, [[0], [1], [2]]),
        (THREE, -1.5, [[0, 1], [2]]),  # only the square is used
        (THREE, 9.0, [[0, 1, 2]]),
        (THREE, math.nan, [[0], [1], [2]]),
        ([[0, 0], [1, 0], [0, 0]], 2.0, [[0, 1, 2]]),  # equal points are 0 apart
        ([[0.0, 1.0], [-0.0, 1.0]], 5.0, [[0, 1]]),  # -0.0 and 0.0 are one point
        ([[4, 4]] * 4, 1.0, [[0, 1, 2, 3]]),
        ([[0, 0], [5, 0], [0, 0], [9, 9]], math.inf, [[0, 1, 2, 3]]),
        ([[0, 0], [3, 4], [100, 0]], 0.0, [[0], [1], [2]]),
        ([[0, 0], [1e-200, 0], [5, 5]], 0.0, [[0, 1], [2]]),  # the squared distance underflows to 0
    ],
)
def test_cluster_cases(core, points, threshold, expected):
    assert core.find_clusters_cgal(points, threshold) == expected


def test_cluster_root_decides_the_order(core):
    # Rows 0 and 2 join, row 1 stays alone; whichever of 0 and 2 ends as the root places the
    # pair before or after [1].
    result = core.find_clusters_cgal([[0, 0], [50, 50], [0.5, 0]], 1.0)
    assert result in ([[0, 2], [1]], [[1], [0, 2]])


def clusters_are_in_some_ascending_root_order(clusters):
    previous = -1
    for cluster in clusters:
        later = [m for m in cluster if m > previous]
        if not later:
            return False
        previous = min(later)
    return True


def threshold_components(points, threshold):
    d = brute_force_distances(points, points)
    i, j = np.nonzero(np.triu(d <= threshold, k=1))
    graph = coo_matrix((np.ones(len(i)), (i, j)), shape=(len(points),) * 2)
    _, labels = connected_components(graph, directed=False)
    return {frozenset(np.flatnonzero(labels == label).tolist()) for label in set(labels)}


@pytest.mark.parametrize("shape, threshold", [("plane", 0.03), ("plane", 0.045), ("line", 0.01)])
def test_clusters_against_connected_components(core, shape, threshold):
    rng = np.random.default_rng(2024)
    if shape == "plane":
        points = rng.uniform(0, 1, size=(700, 2))
    else:  # collinear points: a one-dimensional triangulation
        t = rng.uniform(0, 1, size=300)
        points = np.column_stack([t, 0.5 * t + 0.25])
    clusters = core.find_clusters_cgal(points, threshold)

    assert sorted(m for c in clusters for m in c) == list(range(len(points)))
    assert all(c == sorted(c) for c in clusters)
    assert clusters_are_in_some_ascending_root_order(clusters)
    assert {frozenset(c) for c in clusters} == threshold_components(points, threshold)
    assert 1 < len(clusters) < len(points)  # the threshold actually joins and separates


def test_equal_calls_give_equal_clusters(core):
    # Copies of the array live at other addresses, and so do the faces of each triangulation:
    # neither the partition nor the order of the clusters may follow them.
    points = np.random.default_rng(5).uniform(0, 1, size=(500, 2))
    runs = [core.find_clusters_cgal(points.copy(), 0.05) for _ in range(3)]
    assert runs[1] == runs[0] and runs[2] == runs[0]


# --- match_segment ----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "segments, queries, expected",
    [
        ([[0, 0, 10, 0]], [[3, 4], [-3, 4], [13, -4], [5, 0]], ([0] * 4, [4.0, 5.0, 5.0, 0.0])),
        (
            [[0, 0, 10, 0], [20, 20, 20, 20]],
            [[21, 20], [12, 0]],
            ([1, 0], [1.0, 2.0]),
        ),  # zero length
        ([[1, 1, 1, 1]], [[4, 5], [1, 1]], ([0, 0], [5.0, 0.0])),  # a single point-like segment
        ([[0, 0, 0, 10], [5, 0, 5, 10], [0, 0, 5, 0]], [[4, 5], [2, -3]], ([1, 2], [1.0, 3.0])),
    ],
)
def test_match_segment_cases(core, segments, queries, expected):
    assert core.match_segment(queries, segments) == expected


def test_match_segment_identical_rows(core):
    indices, distances = core.match_segment([[1, 1]], [[0, 0, 2, 0], [0, 0, 2, 0]])
    assert indices[0] in (0, 1) and distances == [1.0]


def test_match_segment_converts_its_arguments(core):
    rng = np.random.default_rng(3)
    segments = rng.integers(-20, 20, size=(25, 4))
    queries = rng.integers(-25, 25, size=(40, 2))
    expected = core.match_segment(queries.astype(np.float64), segments.astype(np.float64))
    assert core.match_segment(queries.T.copy().T, segments.astype(np.float32)) == expected


def point_segment_distances(queries, segments):
    a, b = segments[None, :, :2], segments[None, :, 2:]
    q = queries[:, None, :]
    ab = b - a
    length2 = (ab * ab).sum(axis=2)
    with np.errstate(invalid="ignore", divide="ignore"):
        t = np.where(length2 > 0, ((q - a) * ab).sum(axis=2) / length2, 0.0)
    foot = a + np.clip(t, 0, 1)[..., None] * ab
    return np.sqrt(((q - foot) ** 2).sum(axis=2))


def test_match_segment_against_brute_force(core):
    rng = np.random.default_rng(99)
    starts = rng.uniform(0, 100, size=(400, 2))
    segments = np.hstack([starts, starts + rng.normal(0, 4, size=(400, 2))])
    segments[::25, 2:] = segments[::25, :2]  # some zero-length segments
    queries = np.vstack([rng.uniform(-10, 110, size=(1500, 2)), segments[::9, :2]])
    indices, distances = core.match_segment(queries, segments)

    all_d = point_segment_distances(queries, segments)
    best = all_d.min(axis=1)
    chosen = all_d[np.arange(len(queries)), indices]
    np.testing.assert_allclose(distances, best, rtol=1e-12, atol=1e-12)
    np.testing.assert_allclose(chosen, best, rtol=1e-12, atol=1e-12)
    assert all(d == 0.0 for d in distances[1500:])  # queries on an end point
