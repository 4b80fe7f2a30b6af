"""What every output graph of the two buffer simplifiers must satisfy, and the inputs that used
to break it. Shared by the tests and by the children of test_skeleton_builds.py (and so by
fuzz_skeleton_builds.py)."""

import itertools
import math

import numpy as np


def run_buffer_simplifier(experimental, function, xs, ys, segments, radius):
    """Runs "guided" (minkowski_guided_simplify) or "minkowski" (simplify_graph_minkowski_cgal)
    on nodes i at (xs[i], ys[i]) and segments given as pairs of node indices. Returns the bytes
    of its graph (the arrays' dtypes and data, or the repr of the lists, which writes each float
    exactly), the output vertex positions by index or id, and the edges as pairs of them."""
    xs, ys = np.asarray(xs, dtype=np.float64), np.asarray(ys, dtype=np.float64)
    pairs = np.asarray(segments, dtype=np.int64).reshape(-1, 2)
    if function == "guided":
        graph = experimental.minkowski_guided_simplify(
            xs, ys, pairs[:, 0].copy(), pairs[:, 1].copy(), radius
        ).graph
        x, y, start, end = graph
        raw = b"".join(a.dtype.str.encode() + a.tobytes() for a in graph)
        return raw, list(zip(x.tolist(), y.tolist())), list(zip(start.tolist(), end.tolist()))
    nodes = np.column_stack([np.arange(len(xs)), xs, ys])
    rows = np.column_stack([np.arange(len(pairs)), pairs]).astype(np.float64)
    node_tuples, edge_tuples = graph = experimental.simplify_graph_minkowski_cgal(
        nodes, rows, radius
    ).graph
    points = {n[0]: (n[1], n[2]) for n in node_tuples}
    if sorted(points) != list(range(len(points))):
        raise AssertionError(f"node ids are not 0 .. {len(points) - 1}")
    points = [points[i] for i in range(len(points))]
    return repr(graph).encode(), points, [(e[1], e[2]) for e in edge_tuples]


def violations(points, edges, radius):
    """The rules that the output breaks: "position" (two vertices at equal doubles), "short" (an
    edge shorter than 1e-4 x |radius|), "listed twice", "self loop", "off every edge" (a vertex
    that is no end of an edge)."""
    broken = []
    if len(set(points)) != len(points):
        broken.append("position")
    limit = 1e-4 * abs(radius)

    def length(a, b):
        dx, dy = points[a][0] - points[b][0], points[a][1] - points[b][1]
        return math.sqrt(dx * dx + dy * dy)

    if any(length(a, b) < limit for a, b in edges if a != b):
        broken.append("short")
    if len({frozenset(edge) for edge in edges}) != len(edges):
        broken.append("listed twice")
    if any(a == b for a, b in edges):
        broken.append("self loop")
    if set(itertools.chain.from_iterable(edges)) != set(range(len(points))):
        broken.append("off every edge")
    return broken


# --- inputs ---------------------------------------------------------------------------------


def soup(rng, count, extent=50.0):
    """`count` segments with independent end points uniform in [0, extent)^2: they cross without
    sharing nodes, as bridges and tunnels do."""
    ends = rng.uniform(0, extent, size=(2 * count, 2))
    return ends[:, 0], ends[:, 1], [(2 * k, 2 * k + 1) for k in range(count)]


def triangular_lattice(n):
    """n x n nodes at (i + j/2, j sqrt(3)/2), each joined to its neighbours (i + 1, j), (i, j + 1)
    and (i - 1, j + 1)."""
    index = {(i, j): i + n * j for j in range(n) for i in range(n)}
    xs = np.array([i + j / 2 for j in range(n) for i in range(n)])
    ys = np.array([j * math.sqrt(3) / 2 for j in range(n) for i in range(n)])
    segments = [
        (a, index[i + di, j + dj])
        for (i, j), a in index.items()
        for di, dj in ((1, 0), (0, 1), (-1, 1))
        if (i + di, j + dj) in index
    ]
    return xs, ys, segments


def polar_web(rings, spokes, spacing=10.0):
    """A centre with `spokes` straight roads out through `rings` concentric ring roads."""
    xs, ys, segments = [0.0], [0.0], []
    for r in range(1, rings + 1):
        for s in range(spokes):
            angle = 2 * math.pi * s / spokes
            xs.append(r * spacing * math.cos(angle))
            ys.append(r * spacing * math.sin(angle))
            node = len(xs) - 1
            segments.append((node - spokes if r > 1 else 0, node))
            segments.append((node, node + 1 if s + 1 < spokes else node + 1 - spokes))
    return np.array(xs), np.array(ys), segments


def random_walk(rng, steps, extent=50.0):
    """A walk of `steps` segments of length 1 to 8 from a point in [0, extent)^2, and its extent
    (the diagonal of its bounding box)."""
    moves = rng.normal(size=(steps, 2))
    moves *= rng.uniform(1, 8, size=(steps, 1)) / np.linalg.norm(moves, axis=1)[:, None]
    points = np.cumsum(np.vstack([rng.uniform(0, extent, size=2), moves]), axis=0)
    size = float(np.linalg.norm(points.max(axis=0) - points.min(axis=0)))
    return points[:, 0], points[:, 1], [(k, k + 1) for k in range(steps)], size
