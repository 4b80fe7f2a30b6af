"""Chain tracing of the master engine: rings without a junction, repeated edge ids, and a plain
Python model of the tracing checked against the engine on random road graphs and grids."""

import math

import numpy as np
import pytest

from conftest import random_road_graph, table
from quelmo import tavrel_core
from test_master import HUGE, TINY, chain_rows, first_appearance, path

simplify = tavrel_core.simplify_graph_tavrel_master_cgal


def node_rows_of(coords):
    """Node rows from {id: (x, y)} in dict order, or from a list of [id, x, y] rows as given."""
    if isinstance(coords, dict):
        return [[i, x, y] for i, (x, y) in coords.items()]
    return [list(row) for row in coords]


def segment_rows_of(rows):
    """Segment rows from (u, v) pairs (edge ids 0, 1, ...) or (edge_id, u, v) triples."""
    return [list(r) if len(r) == 3 else [k, *r] for k, r in enumerate(rows)]


def run(node_rows, segment_rows, angle, factor_ajuste=HUGE):
    result = simplify(table(node_rows, 3), table(segment_rows, 3), angle, factor_ajuste, 1.0, False)
    nodes, segments = result.graph
    return [int(i) for i in nodes[:, 0]], [tuple(int(c) for c in row) for row in segments]


def expected(polylines):
    return first_appearance(*polylines), chain_rows(*polylines)


# --- a plain model of the tracing ------------------------------------------------------------


def cuts(c, a, b, n):
    """The angle test at b, from a-b to b-n, for the cosine c of the maximum angle."""
    d1x, d1y = b[0] - a[0], b[1] - a[1]
    l1 = d1x * d1x + d1y * d1y
    if not l1 > 0.0:
        return False
    d2x, d2y = n[0] - b[0], n[1] - b[1]
    l2 = d2x * d2x + d2y * d2y
    if not l2 > 0.0:
        return False
    dot = d2x * d1x + d2y * d1y
    p = (l1 * (c * c)) * l2
    if c >= 0.0:
        return dot < 0.0 or p > dot * dot
    return dot < 0.0 and dot * dot > p


def trace_model(node_rows, segment_rows, angle, rings=True, mark_rows=True):
    """The traced chains as node id paths, in chain order. With rings=False a ring of nodes that
    all have in- and out-degree 1 is left out, and with mark_rows=False a junction's
    out-segment whose edge id a walk has taken starts no chain: the former rules."""
    coords, order = {}, []
    for i, x, y in node_rows:
        coords[int(i)] = (float(x), float(y))
        order.append(int(i))
    rows, out, in_degree = [], {}, {}
    for e, u, v in segment_rows:
        e, u, v = int(e), int(u), int(v)
        if u in coords and v in coords:
            out.setdefault(u, []).append(len(rows))
            in_degree[v] = in_degree.get(v, 0) + 1
            rows.append((e, u, v))
    junctions = {i for i in order if in_degree.get(i, 0) != 1 or len(out.get(i, [])) != 1}
    c = math.cos(angle * 3.141592653589793 / 180.0)
    taken, taken_ids, chains, cut_nodes = [False] * len(rows), set(), [], []

    def take(r):
        taken[r] = True
        taken_ids.add(rows[r][0])

    def walk(start, r):
        chain = [start, rows[r][2]]
        take(r)
        while chain[-1] not in junctions and out.get(chain[-1]):
            following = out[chain[-1]][0]
            if taken[following]:
                break
            n = rows[following][2]
            if cuts(c, coords[chain[-2]], coords[chain[-1]], coords[n]):
                cut_nodes.append(chain[-1])
                break
            chain.append(n)
            take(following)
        chains.append(chain)

    def passes(starts):
        while starts:
            junctions.update(starts)
            for j in sorted(junctions):
                for r in out.get(j, []):
                    if not (taken[r] if mark_rows else rows[r][0] in taken_ids):
                        walk(j, r)
            starts = set(cut_nodes)
            cut_nodes.clear()

    passes(set(junctions))
    if rings:
        # every row left lies on a ring: follow it round and start it at its earliest node row
        first_row = {}
        for k, i in enumerate(order):
            first_row.setdefault(i, k)
        seen, ring_starts = set(), set()
        for r in range(len(rows)):
            if taken[r] or r in seen:
                continue
            ring = []
            while r not in seen:
                seen.add(r)
                ring.append(rows[r][1])
                r = out[rows[r][2]][0]
            ring_starts.add(min(ring, key=first_row.get))
        passes(ring_starts)
        assert all(taken)
    return chains


def model_result(node_rows, segment_rows, angle, keep_inner, **rules):
    chains = trace_model(node_rows, segment_rows, angle, **rules)
    return expected([chain if keep_inner else (chain[0], chain[-1]) for chain in chains])


# --- rings without a junction ------------------------------------------------------------------

TRIANGLE = {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (0.0, 1.0)}
TRIANGLE_B = {10: (5.0, 0.0), 11: (6.0, 0.0), 12: (5.0, 1.0)}
STREET = {1: (0.0, 0.0), 2: (1.0, 0.0)}

RING_CASES = {
    "triangle cut at every corner": (
        TRIANGLE,
        path(1, 2, 3, 1),
        30.0,
        HUGE,
        [(1, 2), (2, 3), (3, 1)],
    ),
    "triangle in one chain": (TRIANGLE, path(1, 2, 3, 1), 180.0, TINY, [(1, 2, 3, 1)]),
    "triangle simplified to a loop": (TRIANGLE, path(1, 2, 3, 1), 180.0, HUGE, [(1, 1)]),
    "two-way street": (STREET, [(1, 2), (2, 1)], 45.0, HUGE, [(1, 2), (2, 1)]),
    "two-way street at 180": (STREET, [(1, 2), (2, 1)], 180.0, TINY, [(1, 2, 1)]),
    # the junction is the node of the earliest node row, not the smallest id
    "earliest node row": (
        {3: (0.0, 1.0), 1: (0.0, 0.0), 2: (1.0, 0.0)},
        path(1, 2, 3, 1),
        180.0,
        TINY,
        [(3, 1, 2, 3)],
    ),
    "earliest of repeated node rows": (
        [[2, 9.0, 9.0], [1, 0.0, 0.0], [3, 0.0, 1.0], [2, 1.0, 0.0]],
        path(1, 2, 3, 1),
        180.0,
        TINY,
        [(2, 3, 1, 2)],
    ),
    "lone self loop": ({4: (0.0, 0.0), 5: (3.0, 3.0)}, [(5, 5)], 45.0, HUGE, [(5, 5)]),
    # the row from 99, which has no node row, is left out, so the ring has no junction
    "ring entered from an unknown id": (
        TRIANGLE,
        [(99, 1)] + path(1, 2, 3, 1),
        180.0,
        TINY,
        [(1, 2, 3, 1)],
    ),
    # each ring gets its own junction; their chains follow in ascending junction order
    "two rings": (
        node_rows_of(TRIANGLE_B) + node_rows_of({2: (1.0, 0.0), 1: (0.0, 0.0), 3: (0.0, 1.0)}),
        path(1, 2, 3, 1) + path(10, 11, 12, 10),
        180.0,
        TINY,
        [(2, 3, 1, 2), (10, 11, 12, 10)],
    ),
    # ring chains come after all others, those from cut nodes included, even with smaller ids
    "after every other chain": (
        {**TRIANGLE, 20: (0.0, 5.0), 21: (1.0, 5.0), 22: (1.0, 6.0)},
        path(20, 21, 22) + path(1, 2, 3, 1),
        30.0,
        HUGE,
        [(20, 21), (21, 22), (1, 2), (2, 3), (3, 1)],
    ),
    # cut rings go on pass by pass, side by side (turns of 135, 135 and 90 degrees)
    "rings cut in passes": (
        {**TRIANGLE, **TRIANGLE_B, 20: (0.0, 5.0), 21: (1.0, 5.0)},
        path(10, 11, 12, 10) + path(20, 21) + path(1, 2, 3, 1),
        100.0,
        HUGE,
        [(20, 21), (1, 2), (10, 11), (2, 3), (11, 12), (3, 1), (12, 10)],
    ),
    # a ring through a junction was always traced: from the junction, in row order
    "figure eight through a junction": (
        {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (1.0, 1.0), 4: (-1.0, 0.0), 5: (-1.0, -1.0)},
        path(1, 2, 3, 1) + path(1, 4, 5, 1),
        180.0,
        TINY,
        [(1, 2, 3, 1), (1, 4, 5, 1)],
    ),
}


@pytest.mark.parametrize(
    "coords, rows, angle, factor_ajuste, polylines", RING_CASES.values(), ids=RING_CASES.keys()
)
def test_rings_without_junction(coords, rows, angle, factor_ajuste, polylines):
    node_rows, segment_rows = node_rows_of(coords), segment_rows_of(rows)
    assert run(node_rows, segment_rows, angle, factor_ajuste) == expected(polylines)
    keep_inner = factor_ajuste == TINY
    assert model_result(node_rows, segment_rows, angle, keep_inner) == expected(polylines)


def test_long_ring_is_one_chain():
    # 5000 nodes round a wobbly circle, one edge id for all, the rows in a scrambled order: one
    # chain from the node of row 0 round to itself, every point kept
    n = 5000
    rng = np.random.default_rng(7)
    ids = rng.permutation(n) * 3 - n
    t = 2.0 * np.pi * np.arange(n) / n
    r = 1.0 + 0.01 * rng.random(n)
    nodes = np.column_stack([ids, r * np.cos(t), r * np.sin(t)])
    order = rng.permutation(n)
    segments = np.column_stack([np.zeros(n), ids[order], ids[(order + 1) % n]])
    out_nodes, out_segments = simplify(nodes, segments, 180.0, TINY, 1.0, False).graph
    assert np.array_equal(out_nodes, nodes)
    assert np.array_equal(out_segments, np.column_stack([np.arange(n), ids, np.roll(ids, -1)]))


# --- repeated edge ids -------------------------------------------------------------------------

T_SHAPE = {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (2.0, 0.0), 4: (3.0, 0.0), 5: (2.0, 1.0)}
ROAD_BOTH_WAYS = {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (2.0, 0.0), 4: (3.0, 0.0)}

REPEATED_ID_CASES = {
    "small T of one way": (
        T_SHAPE,
        [(7, 1, 2), (7, 2, 3), (7, 3, 4), (7, 3, 5)],
        45.0,
        [(1, 3), (3, 4), (3, 5)],
    ),
    "two out-segments of a junction": (
        {1: (0.0, 0.0), 2: (1.0, 0.0), 3: (0.0, 1.0)},
        [(7, 1, 2), (7, 1, 3)],
        45.0,
        [(1, 2), (1, 3)],
    ),
    # the ids of the rows a walk passes come back on rows that junctions start later
    "ids of a walk's rows": (
        T_SHAPE,
        [(0, 1, 2), (5, 2, 3), (5, 3, 4), (0, 3, 5)],
        45.0,
        [(1, 3), (3, 4), (3, 5)],
    ),
    "road both ways, one id": (
        ROAD_BOTH_WAYS,
        [(0, *r) for r in [(1, 2), (2, 1), (2, 3), (3, 2), (3, 4), (4, 3)]],
        179.0,
        [(2, 1), (2, 3), (3, 2), (3, 4), (1, 2), (4, 3)],
    ),
    "doubled rows": (STREET, [(3, 1, 2), (3, 1, 2), (3, 2, 1)], 45.0, [(1, 2), (1, 2), (2, 1)]),
}


@pytest.mark.parametrize(
    "coords, rows, angle, polylines", REPEATED_ID_CASES.values(), ids=REPEATED_ID_CASES.keys()
)
def test_repeated_edge_ids_lose_no_segment(coords, rows, angle, polylines):
    node_rows, segment_rows = node_rows_of(coords), segment_rows_of(rows)
    assert run(node_rows, segment_rows, angle) == expected(polylines)
    unique = [[k, u, v] for k, (_, u, v) in enumerate(segment_rows)]
    assert run(node_rows, unique, angle) == expected(polylines)


def test_edge_ids_do_not_change_the_result():
    rng = np.random.default_rng(11)
    node_rows, segment_rows = random_road_graph(rng, 80)
    nodes, segments = table(node_rows, 3), table(segment_rows, 3)
    reference = simplify(nodes, segments, 40.0, 0.3, 1.0, True).graph
    for ids in (
        np.zeros(len(segments)),
        rng.integers(0, 4, size=len(segments)),
        segments[::-1, 0],
        np.full(len(segments), -(2.0**63)),
    ):
        relabelled = segments.copy()
        relabelled[:, 0] = ids
        got = simplify(nodes, relabelled, 40.0, 0.3, 1.0, True).graph
        assert all(np.array_equal(a, b) for a, b in zip(got, reference))


# --- the model against the engine ------------------------------------------------------------


def jittered_road_graph(seed, size):
    """random_road_graph, rings and doubled rows included, with every node moved a little, so
    that no inner point of a chain lies on a chord and a tiny tolerance keeps every point."""
    rng = np.random.default_rng(seed)
    node_rows, segment_rows = random_road_graph(rng, size)
    node_rows = [[i, x + rng.normal(0, 0.05), y + rng.normal(0, 0.05)] for i, x, y in node_rows]
    return rng, node_rows, segment_rows


def grid_graph(seed, size):
    """Integer grid nodes and a random part of the grid's edges, each one way or both ways,
    exact right angles and reversals for the angle test; twin ids at grid points joined by
    zero-length rows, repeated node rows, a one-way ring and a two-way street off the grid."""
    rng = np.random.default_rng(seed)
    ids = (rng.permutation(size * size + size + 6) - 40).tolist()
    at = {(x, y): ids[x * size + y] for x in range(size) for y in range(size)}
    node_rows = [[i, float(x), float(y)] for (x, y), i in at.items()]
    twins = [
        [ids[size * size + k], *map(float, rng.integers(0, size, size=2))] for k in range(size)
    ]
    ring = ids[-6:-2]
    street = ids[-2:]
    corners = [(-3.0, 0.0), (-2.0, 0.0), (-2.0, 1.0), (-3.0, 1.0), (-3.0, 3.0), (-3.0, 4.0)]
    extra = [[i, *corner] for i, corner in zip(ring + street, corners)]
    node_rows += twins + extra
    node_rows += [list(node_rows[int(k)]) for k in rng.integers(0, len(node_rows), size)]
    node_rows = [node_rows[int(k)] for k in rng.permutation(len(node_rows))]
    pairs = []
    for (x, y), i in at.items():
        for j in (at.get((x + 1, y)), at.get((x, y + 1))):
            if j is None or rng.random() < 0.3:
                continue
            kind = rng.random()
            pairs += [(i, j)] if kind < 0.4 else [(j, i)] if kind < 0.8 else [(i, j), (j, i)]
    for twin, x, y in twins:
        on_grid = at[(int(x), int(y))]
        pairs.append((on_grid, twin) if rng.random() < 0.5 else (twin, on_grid))
    pairs += list(zip(ring, ring[1:] + ring[:1])) + [tuple(street), tuple(street[::-1])]
    pairs = [pairs[int(k)] for k in rng.permutation(len(pairs))]
    return rng, node_rows, [[k, u, v] for k, (u, v) in enumerate(pairs)]


def without_rings(node_rows, segment_rows):
    """The rows minus those on rings whose nodes all have in- and out-degree 1."""
    known = {int(row[0]) for row in node_rows}
    rows = [r for r in segment_rows if int(r[1]) in known and int(r[2]) in known]
    out, in_degree = {}, {}
    for _, u, v in rows:
        out.setdefault(int(u), []).append(int(v))
        in_degree[int(v)] = in_degree.get(int(v), 0) + 1
    plain = {i for i in known if in_degree.get(i, 0) == 1 and len(out.get(i, [])) == 1}
    on_rings = set()
    for start in plain:
        node, steps = out[start][0], 1
        while node in plain and node != start and steps <= len(plain):
            node, steps = out[node][0], steps + 1
        if node == start:
            on_rings.add(start)
    return [r for r in rows if int(r[1]) not in on_rings]


GRAPHS = [("road", seed, 60 + 40 * seed) for seed in range(4)]
GRAPHS += [("grid", seed, 4 + 2 * seed) for seed in range(4)]
ANGLES = [0.0, 30.0, 90.0, 135.0, 179.0, 180.0]


def make_graph(kind, seed, size):
    """(rng, node rows, segment rows, whether a tiny tolerance keeps every inner point)."""
    if kind == "road":
        return (*jittered_road_graph(seed, size), True)
    return (*grid_graph(seed, size), False)


@pytest.mark.parametrize("kind, seed, size", GRAPHS)
def test_engine_follows_the_model(kind, seed, size):
    rng, node_rows, segment_rows, keep_inner = make_graph(kind, seed, size)
    assert len(without_rings(node_rows, segment_rows)) < len(segment_rows)
    repeated = [[int(rng.integers(0, 5)), u, v] for _, u, v in segment_rows]
    for rows in (segment_rows, repeated):
        for angle in ANGLES:
            for factor_ajuste in (HUGE, TINY) if keep_inner else (HUGE,):
                got = run(node_rows, rows, angle, factor_ajuste)
                assert got == model_result(node_rows, rows, angle, factor_ajuste == TINY)


@pytest.mark.parametrize("kind, seed, size", GRAPHS)
def test_without_rings_and_repeated_ids_nothing_changes(kind, seed, size):
    _, node_rows, segment_rows, keep_inner = make_graph(kind, seed, size)
    rows = without_rings(node_rows, segment_rows)
    for angle in ANGLES:
        for factor_ajuste in (HUGE, TINY) if keep_inner else (HUGE,):
            former = model_result(
                node_rows, rows, angle, factor_ajuste == TINY, rings=False, mark_rows=False
            )
            assert run(node_rows, rows, angle, factor_ajuste) == former


@pytest.mark.parametrize("seed", range(3))
def test_every_row_is_traced_once(seed):
    # a tiny tolerance keeps every point, so the output segments are the input rows themselves
    rng, node_rows, segment_rows = jittered_road_graph(seed, 80)
    rows = [[int(rng.integers(0, 3)), u, v] for _, u, v in segment_rows]
    for angle in (20.0, 180.0):
        _, segments = run(node_rows, rows, angle, TINY)
        assert sorted((u, v) for _, u, v in segments) == sorted((u, v) for _, u, v in rows)
