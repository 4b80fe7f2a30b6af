"""minkowski_guided_simplify: input checks, empty forms, walks, searches and output numbering."""

import numpy as np
import pytest

from conftest import cxx_driver

DIMENSION_MESSAGE = r"^array has incorrect number of dimensions: {}; expected 1$"

# A rectangle loop (0,0)-(20,0)-(20,10)-(0,10) with a rung from A = (10,0) to B = (10,10). The
# loop corners are reflex vertices of the buffer's outer boundary, so they snap to contour
# vertices and their searches find nothing; A and B lie on skeleton nodes, and the one search
# from A to B follows the rung.
THETA_X = [0.0, 20.0, 20.0, 0.0, 10.0, 10.0]
THETA_Y = [0.0, 0.0, 10.0, 10.0, 0.0, 10.0]
THETA_SEGMENTS = [(0, 4), (4, 1), (1, 2), (2, 5), (5, 3), (3, 0), (4, 5)]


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
    assert edge_set(graph) == {frozenset({(10.0, 0.0), (10.0, 10.0)})}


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


def test_star_snapping_to_a_reflex_contour_vertex_gives_no_edge(guided):
    # Node 0 lies on the reflex vertex that the flat rectangle ends leave at the origin; every
    # walk starts there, at a vertex without skeleton neighbours.
    result = run(
        guided, [0.0, 10.0, 0.0, 7.0], [0.0, 0.0, 10.0, 7.0], [(0, 1), (0, 2), (0, 3)], 1.0
    )
    assert_empty(result.graph, NO_EDGE)


@pytest.mark.parametrize(
    "xs, ys, segments",
    [
        ([0.0, 10.0, 10.0, 0.0], [0.0, 0.0, 10.0, 10.0], [(0, 1), (1, 2), (2, 3), (3, 0)]),  # ring
        ([0.0, 10.0], [0.0, 0.0], [(0, 1), (1, 0)]),  # two rows between two nodes
        ([0.0, 10.0, 3.0], [0.0, 0.0, 3.0], [(0, 1), (1, 0), (2, 2)]),  # plus a lone self loop
    ],
)
def test_rings_of_degree_two_nodes_end_and_add_nothing(guided, xs, ys, segments):
    assert_empty(run(guided, xs, ys, segments, 1.0).graph, NO_EDGE)


# --- results --------------------------------------------------------------------------------


def test_theta_graph_keeps_the_rung(guided):
    result = run(guided, THETA_X, THETA_Y, THETA_SEGMENTS, 1.0)
    x, y, start, end = result.graph
    assert [a.dtype for a in result.graph] == list(NO_EDGE)
    assert all(a.flags.c_contiguous and a.flags.writeable and a.flags.owndata for a in result.graph)
    assert edge_set(result.graph) == {frozenset({(10.0, 0.0), (10.0, 10.0)})}
    assert len(start) == len(end) == 1 and len(x) == len(y) == 2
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
    assert edge_set(graph) == {frozenset({(10.0, 0.0), (10.0, 10.0)})}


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
    # Every output vertex is on an edge; distinct skeleton vertices may share a position (the
    # skeleton of a crossing), so only the index pairs are known to be distinct.
    assert len(x) == len(y) and sorted(set(start) | set(end)) == list(range(len(x)))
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
    const tavrel::experimental::GuidedGraph graph = tavrel::experimental::build_guided_graph(n, m, start, end);
    for (const auto& walk : tavrel::experimental::chain_walks(graph)) std::cout << walk.first << ' ' << walk.second << '\n';
  } else {
    int count;
    std::cin >> count;
    tavrel::experimental::KeptSkeletonEdges kept;
    for (int e = 0; e < count; ++e) {
      int a, b;
      std::cin >> a >> b;
      kept.emplace(a, b);
    }
    std::vector<Xy> vertices;
    for (int v = 0; v < 100; ++v) vertices.push_back({v + 0.5, -1.0 * v});
    const tavrel::experimental::GuidedOutput out = tavrel::experimental::number_kept_edges(kept, vertices);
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


def walks(driver, n, segments):
    text = f"walks {n} {len(segments)} " + " ".join(f"{s} {e}" for s, e in segments)
    return [tuple(map(int, line.split())) for line in driver(text).splitlines()]


@pytest.mark.parametrize(
    "n, segments, expected",
    [
        # A straight path: three walks, from nodes 0, 1 and 2 to node 3, none from node 3.
        (4, [(0, 1), (1, 2), (2, 3)], [(0, 3), (1, 3), (2, 3)]),
        # The same path numbered backwards: every walk ends at node 0 or starts at the higher end.
        (4, [(3, 2), (2, 1), (1, 0)], [(0, 3), (1, 3), (2, 3)]),
        # Rings of degree-2 nodes: a square, two rows between two nodes, a lone self loop.
        (4, [(0, 1), (1, 2), (2, 3), (3, 0)], []),
        (2, [(0, 1), (0, 1)], []),
        (1, [(0, 0)], []),
        # A loop that leaves node 0 (degree 3) and comes back, plus a spur: only the spur counts,
        # and the walks from the loop's inner nodes end at node 0.
        (4, [(0, 1), (1, 2), (2, 0), (0, 3)], [(0, 3)]),
        # A self loop on a node of degree 3 returns to it at once.
        (2, [(0, 0), (0, 1)], [(0, 1)]),
        # Two rows between a dead end and its neighbour: the dead end has degree 2, so the walk
        # from node 1 towards it turns back to node 1.
        (4, [(0, 1), (0, 1), (1, 2), (1, 3)], [(0, 1), (0, 1), (1, 2), (1, 3)]),
        # Nodes without segments start nothing.
        (6, [(1, 2), (2, 4)], [(1, 4), (2, 4)]),
    ],
)
def test_chain_walks(driver, n, segments, expected):
    assert walks(driver, n, segments) == expected


def test_long_ring_walks_end(driver):
    n = 2000
    ring = [(i, (i + 1) % n) for i in range(n)]
    assert walks(driver, n, ring) == []


@pytest.mark.parametrize(
    "kept, vertices, start, end",
    [
        ([(2, 5), (5, 9)], [2, 5, 9], [0, 1], [1, 2]),
        ([(1, 5), (2, 5)], [1, 5, 2], [0, 2], [1, 1]),
        ([], [], [], []),
    ],
)
def test_output_numbering(driver, kept, vertices, start, end):
    text = f"number {len(kept)} " + " ".join(f"{a} {b}" for a, b in kept)
    lines = [line.split() for line in driver(text).splitlines()]
    assert [float(v) for v in lines[0]] == [v + 0.5 for v in vertices]
    assert [float(v) for v in lines[1]] == [-1.0 * v for v in vertices]
    assert [int(v) for v in lines[2]] == start
    assert [int(v) for v in lines[3]] == end
