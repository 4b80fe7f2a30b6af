import numpy as np
import pytest

from conftest import (
    chain_links,
    nodes_of,
    random_road_graph,
    read_graph,
    segments_of,
    table,
    topological,
    unordered_map_order,
)

NAN = float("nan")
INF = float("inf")


PATH = [[5, 0.0, 0.0], [7, 1.0, 0.0], [3, 2.0, 0.0], [2, 3.0, 1.0]]


def test_path_keeps_its_two_ends(experimental):
    result = topological(experimental, PATH, [[0, 5, 7], [1, 3, 7], [2, 3, 2]])
    nodes, edges = result.graph
    assert sorted(nodes) == [(2, 3.0, 1.0), (5, 0.0, 0.0)]
    assert edges == [(0, 2, 5, 3.0, 1.0, 0.0, 0.0)]
    assert all(isinstance(v, int) for v in edges[0][:3])
    assert all(type(v) is float for v in edges[0][3:])
    assert result.node_lineage == {} and result.edge_lineage == {}


@pytest.mark.parametrize(
    "segments",
    [
        # two chains between 1 and 2
        [[0, 1, 10], [1, 10, 2], [2, 2, 11], [3, 11, 1]],
        # a chain and a direct segment
        [[0, 1, 10], [1, 10, 2], [2, 2, 1], [3, 11, 11]],
        # the same direct segment twice, in both directions
        # the same direct segment twice, in both directions; 10 and 11 form a ring of two
        [[0, 1, 2], [1, 2, 1], [2, 10, 11], [3, 11, 10]],
    ],
    ids=["two-chains", "chain-and-direct", "doubled-row"],
)
def test_several_connections_give_one_edge(experimental, segments):
    nodes = [[1, 0, 0], [2, 4, 0], [10, 2, 1], [11, 2, -1], [13, -1, 0], [14, 5, 0]]
    spurs = [[20, 13, 1], [21, 2, 14]]
    nodes_out, edges = topological(experimental, nodes, segments + spurs).graph
    assert sorted(n[0] for n in nodes_out) == [1, 2, 13, 14]
    assert edges == [
        (0, 1, 2, 0.0, 0.0, 4.0, 0.0),
        (1, 1, 13, 0.0, 0.0, -1.0, 0.0),
        (2, 2, 14, 4.0, 0.0, 5.0, 0.0),
    ]


def test_loop_back_to_a_key_node_and_self_loops(experimental):
    nodes = [[1, 0, 0], [2, 1, 0], [3, 1, 1], [4, 5, 5], [9, 9, 9]]
    # 1-2-3-1 returns to 1 (1 also has a self loop, degree 4); 4 has only a self loop (degree 2);
    # 9 is isolated.
    segments = [[0, 1, 2], [1, 2, 3], [2, 3, 1], [3, 1, 1], [4, 4, 4]]
    nodes_out, edges = topological(experimental, nodes, segments).graph
    assert sorted(nodes_out) == [(1, 0.0, 0.0), (9, 9.0, 9.0)]
    assert edges == []


@pytest.mark.parametrize(
    "nodes,segments",
    [
        ([], []),
        ([[1, 0, 0], [2, 1, 0], [3, 0, 1]], [[0, 1, 2], [1, 2, 3], [2, 3, 1]]),
    ],
    ids=["empty", "ring"],
)
def test_no_key_node_gives_empty_graph(experimental, nodes, segments):
    result = topological(experimental, nodes, segments)
    assert result.graph == ([], [])


def test_nodes_without_segments_all_stay(experimental):
    nodes = [[4, 1.5, 2.5], [-8, 0.0, 0.0], [4, 3.0, 3.0], [6, -1.0, 7.25]]
    nodes_out, edges = topological(experimental, nodes, []).graph
    assert sorted(nodes_out) == [(-8, 0.0, 0.0), (4, 3.0, 3.0), (6, -1.0, 7.25)]
    assert edges == []


def test_ids_truncate_toward_zero_and_absent_ids_are_skipped(experimental):
    nodes = [[7.9, 0, 0], [-2.5, 1, 0], [3.2, 2, 0]]
    # node 99 does not exist: the row adds no degree, so 3 keeps degree 1 from its only row
    segments = [[0.5, 7.2, -2.9], [1, -2.1, 3.7], [2, 3, 99], [3, 99, 98]]
    nodes_out, edges = topological(experimental, nodes, segments).graph
    assert sorted(nodes_out) == [(3, 2.0, 0.0), (7, 0.0, 0.0)]
    assert edges == [(0, 3, 7, 2.0, 0.0, 0.0, 0.0)]


def test_edge_ids_follow_ascending_pairs(experimental):
    # a star around 50 with its rows in descending order of the leaf
    nodes = [[50, 0, 0], [40, 1, 0], [30, 0, 1], [20, -1, 0], [10, 0, -1]]
    segments = [[9, 50, 40], [8, 30, 50], [7, 50, 20], [6, 10, 50]]
    _, edges = topological(experimental, nodes, segments).graph
    assert [e[:3] for e in edges] == [(0, 10, 50), (1, 20, 50), (2, 30, 50), (3, 40, 50)]


@pytest.mark.parametrize("seed", range(6))
def test_topological_matches_chain_walk_on_random_graphs(experimental, seed):
    rng = np.random.default_rng(seed)
    node_rows, segment_rows = random_road_graph(rng, 60)
    coords, degree, adjacency, _ = read_graph(node_rows, segment_rows)
    key = {n for n, d in degree.items() if d != 2}
    pairs = chain_links(adjacency, {n: n for n in key})
    nodes_out, edges = topological(experimental, node_rows, segment_rows).graph
    order = unordered_map_order([int(r[0]) for r in node_rows])
    assert nodes_out == [(n, *coords[n]) for n in order if n in key]
    assert [e[1:3] for e in edges] == sorted(pairs)
    assert [e[0] for e in edges] == list(range(len(edges)))
    assert all(e[3:5] == coords[e[1]] and e[5:7] == coords[e[2]] for e in edges)


# Shape and value checks, shared by every simplifier built on the graph model.

SHAPES = [
    (np.zeros((2, 2)), np.zeros((0, 3)), "Nodes must be Nx3 array [id, x, y]"),
    (np.zeros(3), np.zeros((0, 3)), "Nodes must be Nx3 array [id, x, y]"),
    (np.zeros((1, 3, 1)), np.zeros((0, 3)), "Nodes must be Nx3 array [id, x, y]"),
    (np.zeros((2, 4)), np.zeros(5), "Nodes must be Nx3 array [id, x, y]"),
    (np.zeros((0, 3)), np.zeros((1, 2)), "Segments must be Mx3 array [edge_id, u, v]"),
    (np.zeros((0, 3)), np.zeros(3), "Segments must be Mx3 array [edge_id, u, v]"),
]


def call_each(experimental, nodes, segments):
    """Every list-form simplifier of the graph model that is built, with ordinary parameters."""
    calls = {
        "simplify_graph_topological_cgal": (),
        "simplify_graph_geometric_cgal": (1.0,),
        "simplify_graph_parallel_cgal": (1.0, 10.0),
        "simplify_graph_minkowski_cgal": (1.0,),
    }
    for name, extra in calls.items():
        function = getattr(experimental, name, None)
        if function is not None:
            yield name, lambda f=function, e=extra: f(nodes, segments, *e)


@pytest.mark.parametrize("nodes,segments,message", SHAPES)
def test_shapes_are_checked_nodes_first(experimental, nodes, segments, message):
    for name, call in call_each(experimental, nodes, segments):
        with pytest.raises(RuntimeError) as raised:
            call()
        assert str(raised.value) == message, name


@pytest.mark.parametrize(
    "nodes,segments,fragment",
    [
        ([[NAN, 0, 0]], [], "nodes row 0: id"),
        ([[1, 0, 0], [9.3e18, 0, 0]], [], "nodes row 1: id"),
        ([[1, 0, 0], [-INF, 0, 0]], [], "nodes row 1: id"),
        ([[1, 0, 0]], [[0, 1, 1], [1, 1, NAN]], "segments row 1: v"),
        ([[1, 0, 0]], [[0, 2e19, 1]], "segments row 0: u"),
        ([[1, 0, 0]], [[NAN, 1, 1]], "segments row 0: edge_id"),
    ],
)
def test_ids_must_be_int64(experimental, nodes, segments, fragment):
    for name, call in call_each(experimental, nodes_of(nodes), segments_of(segments)):
        with pytest.raises(ValueError, match=fragment):
            call()


def test_largest_ids_are_accepted(experimental):
    big = 9.2e18  # below 2**63
    nodes = [[-big, 0, 0], [big, 1, 0]]
    nodes_out, edges = topological(experimental, nodes, [[0, big, -big]]).graph
    assert edges == [(0, int(-big), int(big), 0.0, 0.0, 1.0, 0.0)]
    assert sorted(n[0] for n in nodes_out) == [int(-big), int(big)]


ARRAY = "typing.Annotated[numpy.typing.ArrayLike, numpy.float64]"
FLOAT = "typing.SupportsFloat | typing.SupportsIndex"


@pytest.mark.parametrize(
    "name,params,doc",
    [
        (
            "simplify_graph_topological_cgal",
            [("nodes", ARRAY), ("segments", ARRAY)],
            "Simplifica un grafo eliminando nodos de grado 2 (C++).",
        ),
        (
            "simplify_graph_geometric_cgal",
            [("nodes", ARRAY), ("segments", ARRAY), ("threshold", FLOAT)],
            "Simplifica un grafo fusionando intersecciones cercanas (C++).",
        ),
        (
            "simplify_graph_parallel_cgal",
            [
                ("nodes", ARRAY),
                ("segments", ARRAY),
                ("distance_threshold", FLOAT),
                ("angle_threshold_deg", FLOAT),
            ],
            "Simplifica un grafo fusionando segmentos paralelos (e.g., doble calzada) (C++).",
        ),
    ],
)
def test_registration(experimental, name, params, doc):
    function = getattr(experimental, name)
    signature = ", ".join(f"{p}: {t}" for p, t in params)
    assert function.__doc__ == (
        f"{name}({signature}) -> quelmo.tavrel_core.SimplificationResult\n\n{doc}\n"
    )
    keywords = {p: (table([], 3) if t == ARRAY else 1.0) for p, t in params}
    assert function(**keywords).graph == ([], [])
