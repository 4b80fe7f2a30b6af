"""Both buffer simplifiers make the ends of an output edge shorter than 1e-4 x |radius| one
vertex: the debris that the rounded corners of the buffer rectangles leave where their flat ends
meet, far below the coordinates' precision."""

import math

import pytest

from conftest import table
from test_guided import midpoint_coverage, street_network

# --- both simplifiers on a street network in projected metres ----------------------------------

# About the magnitude of projected coordinates (UTM northings), where the doubles are 9.3e-10
# apart: the rounded corners of the rectangles leave debris near every junction.
OFFSET = (4.5e5, 6.2e6)


@pytest.fixture(scope="module")
def projected_streets():
    xs, ys, segments = street_network(3)
    return xs + OFFSET[0], ys + OFFSET[1], segments


def guided_edges(experimental, xs, ys, segments, radius):
    graph = experimental.minkowski_guided_simplify(
        xs, ys, segments[:, 0].copy(), segments[:, 1].copy(), radius
    ).graph
    x, y, start, end = graph
    return graph, [((x[a], y[a]), (x[b], y[b])) for a, b in zip(start, end)]


def minkowski_edges(experimental, xs, ys, segments, radius):
    nodes = table([(i, x, y) for i, (x, y) in enumerate(zip(xs, ys))], 3)
    rows = table([(k, u, v) for k, (u, v) in enumerate(segments)], 3)
    graph = experimental.simplify_graph_minkowski_cgal(nodes, rows, radius).graph
    return graph, [((e[3], e[4]), (e[5], e[6])) for e in graph[1]]


@pytest.mark.parametrize("radius", [1.0, 3.0])
@pytest.mark.parametrize("edges_of", [guided_edges, minkowski_edges])
def test_no_debris_near_the_junctions(experimental, projected_streets, edges_of, radius):
    _, edges = edges_of(experimental, *projected_streets, radius)
    assert len(edges) > 100
    lengths = [math.dist(p, q) for p, q in edges]
    assert min(lengths) >= 1e-4 * radius
    # No edge is listed twice, by its coordinates either.
    assert len({frozenset(edge) for edge in edges}) == len(edges)


@pytest.mark.parametrize("radius", [1.0, 3.0])
def test_merged_minkowski_lists_keep_their_numbering(experimental, projected_streets, radius):
    (nodes, edges), _ = minkowski_edges(experimental, *projected_streets, radius)
    assert [n[0] for n in nodes] == list(range(len(nodes)))
    assert [e[0] for e in edges] == list(range(len(edges)))
    where = {n[0]: (n[1], n[2]) for n in nodes}
    for _, u, v, xu, yu, xv, yv in edges:
        assert u < v and where[u] == (xu, yu) and where[v] == (xv, yv)
    # Every node is an end of an edge, and each node is first seen no later than its id says:
    # ids follow first sight over the edges' halfedges, the smaller end first.
    seen = sorted({u for _, u, *_ in edges} | {v for _, _, v, *_ in edges})
    assert seen == list(range(len(nodes)))


@pytest.mark.parametrize("radius", [1.0, 3.0])
def test_merged_guided_output_still_covers_the_streets(experimental, projected_streets, radius):
    xs, ys, segments = projected_streets
    graph, _ = guided_edges(experimental, xs, ys, segments, radius)
    assert midpoint_coverage(xs, ys, segments, graph, 2 * radius) >= 0.9
