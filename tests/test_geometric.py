import numpy as np
import pytest

from conftest import (
    nodes_of,
    random_road_graph,
    read_graph,
    segments_of,
    topological,
    unordered_map_order,
)

NAN = float("nan")
INF = float("inf")


def geometric(experimental, nodes, segments, threshold):
    return experimental.simplify_graph_geometric_cgal(
        nodes_of(nodes), segments_of(segments), threshold
    )


@pytest.mark.parametrize("threshold", [0.0, NAN])
def test_without_merging_clusters_follow_the_key_node_order(experimental, threshold):
    # Nothing merges, so cluster c is key row c, in the iteration order of the degree map; the
    # topological simplifier emits its nodes in the same order.
    rng = np.random.default_rng(11)
    node_rows, segment_rows = random_road_graph(rng, 40)
    coords, degree, _, _ = read_graph(node_rows, segment_rows)
    order = [n for n in unordered_map_order([int(r[0]) for r in node_rows]) if degree[n] != 2]
    geo_nodes, _ = geometric(experimental, node_rows, segment_rows, threshold).graph
    assert geo_nodes == [(c, *coords[n]) for c, n in enumerate(order)]
    topo_nodes, _ = topological(experimental, node_rows, segment_rows).graph
    assert topo_nodes == [(n, *coords[n]) for n in order]


# Merging of nearby key nodes.


def test_pair_at_exactly_the_threshold_merges(experimental):
    nodes_out, edges = geometric(experimental, [[10, 0, 0], [20, 3, 4]], [], 5.0).graph
    assert nodes_out == [(0, 1.5, 2.0)]
    assert edges == []


def test_chain_of_three_merges_at_threshold_one(experimental):
    nodes = [[1, 0, 0], [2, 1, 0], [3, 2, 0]]
    nodes_out, _ = geometric(experimental, nodes, [], 1.0).graph
    assert nodes_out == [(0, 1.0, 0.0)]


def test_single_key_node(experimental):
    assert geometric(experimental, [[42, 2.5, -1]], [], 3.0).graph == ([(0, 2.5, -1.0)], [])


@pytest.mark.parametrize(
    "threshold,xs",
    [
        (0.0, [0.0, 1.0, 5.0]),
        (1.0, [0.5, 5.0]),
        (-1.0, [0.5, 5.0]),
        (NAN, [0.0, 1.0, 5.0]),
        (INF, [2.0]),
    ],
)
def test_threshold_values(experimental, threshold, xs):
    nodes = [[1, 0, 0], [2, 1, 0], [3, 5, 0]]
    nodes_out, _ = geometric(experimental, nodes, [], threshold).graph
    assert [n[0] for n in nodes_out] == list(range(len(xs)))
    assert sorted(n[1] for n in nodes_out) == xs


def test_equal_coordinates_merge(experimental):
    nodes = [[1, 2.0, 3.0], [2, 2.0, 3.0], [3, 50.0, 50.0]]
    nodes_out, edges = geometric(experimental, nodes, [], 1.0).graph
    assert sorted(n[1:] for n in nodes_out) == [(2.0, 3.0), (50.0, 50.0)]
    assert edges == []


def test_merged_clusters_link_through_chains(experimental):
    # junction pairs {1, 2} and {3, 4}, 0.5 apart each, joined by the chain 1-10-11-3 and the
    # direct segment 2-4; the chain 1-12-2 and the segment 3-4 lie inside one cluster each.
    nodes = [
        [1, 0, 0],
        [2, 0.5, 0],
        [3, 10, 0],
        [4, 10.5, 0],
        [10, 4, 0],
        [11, 6, 0],
        [12, 0.25, 1],
        [13, -3, 0],
        [14, 13, 0],
        [15, 0.5, -5],
        [16, 10, -5],
    ]
    segments = [
        [0, 1, 10],
        [1, 10, 11],
        [2, 11, 3],
        [3, 2, 4],
        [4, 1, 12],
        [5, 12, 2],
        [6, 13, 1],
        [7, 14, 4],
        [8, 3, 4],
        [9, 2, 15],
        [10, 3, 16],
    ]
    nodes_out, edges = geometric(experimental, nodes, segments, 1.0).graph
    assert [n[0] for n in nodes_out] == list(range(6))
    at = {n[1:]: n[0] for n in nodes_out}
    assert sorted(at) == [
        (-3.0, 0.0),
        (0.25, 0.0),
        (0.5, -5.0),
        (10.0, -5.0),
        (10.25, 0.0),
        (13.0, 0.0),
    ]
    left, right = at[(0.25, 0.0)], at[(10.25, 0.0)]
    expected = {
        (left, right),
        (left, at[(-3.0, 0.0)]),
        (left, at[(0.5, -5.0)]),
        (right, at[(13.0, 0.0)]),
        (right, at[(10.0, -5.0)]),
    }
    assert [e[1:3] for e in edges] == sorted(tuple(sorted(p)) for p in expected)
    assert [e[0] for e in edges] == list(range(5))
    by_id = {n[0]: n[1:] for n in nodes_out}
    for _, a, b, xa, ya, xb, yb in edges:
        assert (xa, ya) == by_id[a] and (xb, yb) == by_id[b]


def test_clusters_match_single_linkage(experimental):
    from scipy.sparse.csgraph import connected_components
    from scipy.spatial.distance import cdist

    rng = np.random.default_rng(5)
    points = rng.uniform(0, 30, size=(120, 2))
    nodes = [[i * 3 - 100, x, y] for i, (x, y) in enumerate(points)]
    threshold = 2.0
    count, labels = connected_components(cdist(points, points) <= threshold, directed=False)
    nodes_out, _ = geometric(experimental, nodes, [], threshold).graph
    assert len(nodes_out) == count
    expected = sorted(tuple(points[labels == c].mean(axis=0)) for c in range(count))
    got = sorted(n[1:] for n in nodes_out)
    assert np.allclose(got, expected, rtol=0, atol=1e-12)


def test_cluster_numbering_follows_roots(experimental):
    # rows 0 and 2 close, row 1 far: the pair is cluster 0 or cluster 1 depending on which
    # vertex the triangulation presents first; the far node is the other one.
    nodes = [[1, 0, 0], [2, 100, 0], [3, 0.5, 0]]
    nodes_out, _ = geometric(experimental, nodes, [], 1.0).graph
    assert sorted(nodes_out, key=lambda n: n[1]) in (
        [(0, 0.25, 0.0), (1, 100.0, 0.0)],
        [(1, 0.25, 0.0), (0, 100.0, 0.0)],
    )


@pytest.mark.parametrize("bad", [NAN, INF, -INF])
def test_non_finite_key_coordinates_are_refused(experimental, bad):
    with pytest.raises(ValueError, match="finite"):
        geometric(experimental, [[1, 0, 0], [2, bad, 0]], [], 1.0)
    with pytest.raises(ValueError, match="finite"):
        geometric(experimental, [[1, 0, 0], [2, 1, bad]], [], 1.0)


def test_non_finite_coordinates_of_dropped_nodes_are_harmless(experimental):
    nodes = [[1, 0, 0], [2, NAN, INF], [3, 4, 0]]
    nodes_out, edges = geometric(experimental, nodes, [[0, 1, 2], [1, 2, 3]], 1.0).graph
    assert sorted(n[1:] for n in nodes_out) == [(0.0, 0.0), (4.0, 0.0)]
    assert len(edges) == 1 and edges[0][:3] == (0, 0, 1)


@pytest.mark.parametrize(
    "nodes,segments",
    [
        ([], []),
        ([[1, 0, 0], [2, 1, 0], [3, 0, 1]], [[0, 1, 2], [1, 2, 3], [2, 3, 1]]),
        # degree-2 nodes only, one of them at NaN: the fallback builds no triangulation
        ([[1, NAN, 0], [2, 1, 0]], [[0, 1, 2], [1, 2, 1], [2, 7, 1]]),
    ],
    ids=["empty", "ring", "two-cycle"],
)
def test_fallback_without_key_nodes_is_the_topological_result(experimental, nodes, segments):
    result = geometric(experimental, nodes, segments, NAN)
    assert result.graph == topological(experimental, nodes, segments).graph == ([], [])
    assert result.node_lineage == {} and result.edge_lineage == {}
