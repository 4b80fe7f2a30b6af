"""Both buffer simplifiers make the ends of an output edge shorter than 1e-4 x |radius| one
vertex: the debris that the rounded corners of the buffer rectangles leave where their flat ends
meet, far below the coordinates' precision."""

import itertools
import math

import numpy as np
import pytest

from conftest import cxx_driver, table
from test_guided import midpoint_coverage, street_network

# --- the merge, compiled on its own ------------------------------------------------------------

DRIVER = r"""
#include <iostream>
#include <vector>
#include "experimental/guided_graph.hpp"
#include "experimental/short_edges.hpp"

struct Xy {
  double x_, y_;
  double x() const { return x_; }
  double y() const { return y_; }
};

// Reads: radius, the vertex count and their points, the kept pairs; writes the representatives
// (or "none") and the output columns of the merged edges.
int main() {
  using namespace tavrel::experimental;
  double radius;
  int count;
  std::cin >> radius >> count;
  std::vector<Xy> vertices(count);
  for (Xy& v : vertices) std::cin >> v.x_ >> v.y_;
  int pairs;
  std::cin >> pairs;
  KeptSkeletonEdges kept;
  for (int e = 0; e < pairs; ++e) {
    int a, b;
    std::cin >> a >> b;
    kept.emplace(a, b);
  }
  const double min_length = short_edge_length(radius);
  const std::vector<std::int32_t> representative =
      short_edge_representatives(count, kept, [&](std::int32_t a, std::int32_t b) {
        return is_short_edge(vertices[a].x(), vertices[a].y(), vertices[b].x(), vertices[b].y(),
                             min_length);
      });
  if (representative.empty()) std::cout << "none";
  for (std::int32_t r : representative) std::cout << r << ' ';
  std::cout << '\n';
  if (!representative.empty()) kept = join_represented_vertices(kept, representative);
  const GuidedOutput out = number_kept_edges(kept, vertices);
  std::cout.precision(17);
  for (double x : out.x) std::cout << x << ' ';
  std::cout << '\n';
  for (double y : out.y) std::cout << y << ' ';
  std::cout << '\n';
  for (long s : out.start) std::cout << s << ' ';
  std::cout << '\n';
  for (long e : out.end) std::cout << e << ' ';
  std::cout << '\n';
}
"""


@pytest.fixture(scope="module")
def merge(tmp_path_factory):
    run = cxx_driver(tmp_path_factory, "short_edges", DRIVER)

    def merge(points, kept, radius):
        text = f"{radius!r} {len(points)} " + " ".join(f"{x!r} {y!r}" for x, y in points)
        text += f" {len(kept)} " + " ".join(f"{a} {b}" for a, b in kept)
        lines = [line.split() for line in run(text).splitlines()]
        representative = None if lines[0] == ["none"] else [int(v) for v in lines[0]]
        x, y = [float(v) for v in lines[1]], [float(v) for v in lines[2]]
        start, end = [int(v) for v in lines[3]], [int(v) for v in lines[4]]
        return representative, list(zip(x, y)), start, end

    return merge


# Vertices 0 .. 6: 1 and 3 lie 1e-9 from 0, 4 lies 1e-9 from 3, 6 lies on 0; 2 and 5 are far
# away.
POINTS = [(0.0, 0.0), (1e-9, 0.0), (5.0, 0.0), (0.0, 1e-9), (0.0, 2e-9), (0.0, 5.0), (0.0, 0.0)]


@pytest.mark.parametrize(
    "kept, radius, representative, vertices, start, end",
    [
        # No edge that short: nothing is merged and the numbering is the usual one.
        ([(0, 2), (2, 5)], 1.0, None, [0, 2, 5], [0, 1], [1, 2]),
        ([(0, 2), (2, 5)], 1e-20, None, [0, 2, 5], [0, 1], [1, 2]),
        # A short edge goes away and its ends become the lower one, at its position.
        ([(0, 1), (1, 2)], 1.0, [0, 0, 2, 3, 4, 5, 6], [0, 2], [0], [1]),
        # 0, 3 and 4 become one through two short edges, and their edges to 2 one edge; 1 lies
        # as near to 0 but no kept edge joins them, so it stays a vertex of its own.
        (
            [(0, 3), (3, 4), (1, 2), (2, 4), (0, 2), (4, 5)],
            1.0,
            [0, 1, 2, 0, 0, 5, 6],
            [0, 2, 5, 1],
            [0, 0, 3],
            [1, 2, 1],
        ),
        # The limit scales with |radius|: 1e-9 is short at radius -1e-4 (limit 1e-8), not at
        # -1e-6 (limit 1e-10).
        ([(0, 1), (1, 2)], -1e-4, [0, 0, 2, 3, 4, 5, 6], [0, 2], [0], [1]),
        ([(0, 1), (1, 2)], -1e-6, None, [0, 1, 2], [0, 1], [1, 2]),
        # Shorter, strictly: at radius 0 not even an edge of length 0 is.
        ([(0, 6), (2, 6)], 0.0, None, [0, 6, 2], [0, 2], [1, 1]),
        ([(0, 6), (2, 6)], 1.0, [0, 1, 2, 3, 4, 5, 0], [0, 2], [0], [1]),
    ],
)
def test_merge_rule(merge, kept, radius, representative, vertices, start, end):
    got = merge(POINTS, kept, radius)
    assert got == (representative, [POINTS[v] for v in vertices], start, end)


def reference_merge(points, kept, radius):
    """The rule in plain Python: components of the short kept edges, each at its lowest vertex,
    the kept edges between different components once, numbered in order of first sight."""
    limit = 1e-4 * abs(radius)
    group = list(range(len(points)))

    def root(v):
        while group[v] != v:
            v = group[v]
        return v

    for a, b in kept:
        if math.hypot(points[a][0] - points[b][0], points[a][1] - points[b][1]) < limit:
            ra, rb = root(a), root(b)
            group[max(ra, rb)] = min(ra, rb)
    joined = sorted({tuple(sorted((root(a), root(b)))) for a, b in kept if root(a) != root(b)})
    index = {}
    for a, b in joined:
        index.setdefault(a, len(index))
        index.setdefault(b, len(index))
    vertices = sorted(index, key=index.get)
    return (
        [points[v] for v in vertices],
        [index[a] for a, _ in joined],
        [index[b] for _, b in joined],
    )


@pytest.mark.parametrize("seed", range(6))
def test_merge_matches_the_rule_on_random_graphs(merge, seed):
    rng = np.random.default_rng(seed)
    # Clusters of points 1e-7 apart around a few centres on an integer grid, so that many
    # edges are short, some centres coincide and some points are exactly 0 apart.
    centres = rng.integers(0, 4, size=(12, 2)).astype(float)
    points = [
        tuple(map(float, c + rng.integers(-2, 3, size=2) * 1e-7)) for c in centres for _ in range(3)
    ]
    pairs = list(itertools.combinations(range(len(points)), 2))
    kept = sorted({pairs[int(k)] for k in rng.choice(len(pairs), size=80, replace=False)})
    _, vertices, start, end = merge(points, kept, 1.0)
    assert (vertices, start, end) == reference_merge(points, kept, 1.0)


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
