import math
from fractions import Fraction

import numpy as np
import pytest

from conftest import chain_links, random_road_graph, read_graph, table, unordered_map_order

NAN = float("nan")
INF = float("inf")
G = 10000000


def parallel(experimental, nodes, segments, distance, angle):
    return experimental.simplify_graph_parallel_cgal(
        table(nodes, 3), table(segments, 3), distance, angle
    )


# --- an independent model of the plain pair loop ----------------------------------------------
#
# The distance of two closed segments: 0 when they meet (decided by exact orientations), else
# the least of the four distances from an endpoint of one to the other, each computed with the
# same double expressions as CGAL's point-segment distance.


def orientation(p, q, r):
    det = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    magnitude = abs((q[0] - p[0]) * (r[1] - p[1])) + abs((q[1] - p[1]) * (r[0] - p[0]))
    if abs(det) <= 1e-12 * magnitude:
        p, q, r = ([Fraction(c) for c in point] for point in (p, q, r))
        det = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
    return (det > 0) - (det < 0)


def segments_meet(a, b, c, d):
    o1, o2 = orientation(a, b, c), orientation(a, b, d)
    o3, o4 = orientation(c, d, a), orientation(c, d, b)
    if o1 * o2 > 0 or o3 * o4 > 0:
        return False
    if o1 == o2 == o3 == o4 == 0:  # on one line (or points): the extents must overlap
        return all(
            max(min(a[k], b[k]), min(c[k], d[k])) <= min(max(a[k], b[k]), max(c[k], d[k]))
            for k in (0, 1)
        )
    return True


def point_line_sq(p, s, t):
    """The squared distance of p from the line through s and t (s != t), with the line's
    coefficients as CGAL builds them."""
    if s[1] == t[1]:
        a, b, c = (0.0, 1.0, -s[1]) if t[0] > s[0] else (0.0, -1.0, s[1])
    elif s[0] == t[0]:
        a, b, c = (-1.0, 0.0, s[0]) if t[1] > s[1] else (1.0, 0.0, -s[0])
    else:
        a, b = s[1] - t[1], t[0] - s[0]
        c = -s[0] * a - s[1] * b
    n = a * p[0] + b * p[1] + c
    return n * n / (a * a + b * b)


def point_segment_sq(p, s, t):
    dx, dy = p[0] - s[0], p[1] - s[1]
    ux, uy = t[0] - s[0], t[1] - s[1]
    dot = dx * ux + dy * uy
    if dot <= 0:
        return dx * dx + dy * dy
    if dot > ux * ux + uy * uy:
        ex, ey = p[0] - t[0], p[1] - t[1]
        return ex * ex + ey * ey
    return point_line_sq(p, s, t)


def segment_sq_distance(a, b, c, d):
    if segments_meet(a, b, c, d):
        return 0.0
    return min(
        point_segment_sq(a, c, d),
        point_segment_sq(b, c, d),
        point_segment_sq(c, a, b),
        point_segment_sq(d, a, b),
    )


def expected_graph(node_rows, segment_rows, distance, angle):
    """The graph that the pair loop over all (i, j) gives, or None for an input where floating
    point could decide a test either way."""
    coords, degree, adjacency, records = read_graph(node_rows, segment_rows)
    if not records:
        return [], []
    cos_t = math.cos(angle * math.pi / 180)
    parent = list(range(len(records)))

    def root(x):
        while parent[x] != x:
            x = parent[x]
        return x

    d2 = distance * distance
    for i in range(len(records)):
        a, b = coords[records[i][0]], coords[records[i][1]]
        box_i = (min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1]))
        for j in range(i + 1, len(records)):
            c, d = coords[records[j][0]], coords[records[j][1]]
            gap_x = max(min(c[0], d[0]) - box_i[2], box_i[0] - max(c[0], d[0]), 0.0)
            gap_y = max(min(c[1], d[1]) - box_i[3], box_i[1] - max(c[1], d[1]), 0.0)
            if gap_x * gap_x + gap_y * gap_y > 2 * d2 + 1e-9:
                continue  # the boxes are never farther apart than the segments
            sq = segment_sq_distance(a, b, c, d)
            if abs(sq - d2) <= 1e-9 * (1 + d2):
                return None
            if sq > d2:
                continue
            dxi, dyi, dxj, dyj = b[0] - a[0], b[1] - a[1], d[0] - c[0], d[1] - c[1]
            h = (dxj * dxj + dyj * dyj) * (dxi * dxi + dyi * dyi)
            if h == 0:
                continue
            r = abs((dxj * dxi + dyj * dyi) / math.sqrt(h))
            if abs(r - cos_t) < 1e-9:
                return None
            if r > cos_t:
                ri, rj = root(i), root(j)
                if ri != rj:
                    parent[ri] = rj
    groups = {}
    for k in range(len(records)):
        groups.setdefault(root(k), []).append(k)
    group_ends = [
        sorted({n for k in members for n in records[k]})
        for _, members in sorted(groups.items())
        if len(members) > 1
    ]
    grouped = {n for ends in group_ends for n in ends}
    kept = [
        n
        for n in unordered_map_order([int(r[0]) for r in node_rows])
        if degree[n] != 2 and n not in grouped
    ]
    first = G
    if any(G <= n < G + len(group_ends) for n in kept):
        first = max(coords) + 1
    out_id, out_xy, group_nodes = {}, {}, []
    for g, ends in enumerate(group_ends):
        sum_x = sum_y = 0.0  # plain left-to-right sums (the built-in sum compensates)
        for e in ends:
            sum_x += coords[e][0]
            sum_y += coords[e][1]
        xy = (sum_x / len(ends), sum_y / len(ends))
        for e in ends:
            out_id[e] = first + g
        group_nodes.append((first + g, *xy))
        out_xy[first + g] = xy
    for n in kept:
        out_id[n] = n
        out_xy[n] = coords[n]
    links = chain_links(adjacency, out_id)
    edges = [(k, a, b, *out_xy[a], *out_xy[b]) for k, (a, b) in enumerate(sorted(links))]
    return group_nodes + [(n, *coords[n]) for n in kept], edges


def check_against_pair_loop(experimental, node_rows, segment_rows, distance, angle):
    expected = expected_graph(node_rows, segment_rows, distance, angle)
    assert expected is not None, "borderline input: choose another seed"
    nodes, edges = expected
    assert parallel(experimental, node_rows, segment_rows, distance, angle).graph == (nodes, edges)
    return nodes


def carriageways(rng, size, turns=True):
    """A random road graph plus, for a third of its segments, a copy (on nodes of its own) that
    is shifted by a small random offset and, with `turns`, turned by 1 to 8 degrees, so that
    groups of near-parallel segments form."""
    node_rows, segment_rows = random_road_graph(rng, size)
    coords = {int(r[0]): np.array(r[1:]) for r in node_rows}
    next_id = max(coords) + 1
    for _, u, v in list(segment_rows):
        if rng.random() < 0.33 and u != v:
            middle = (coords[u] + coords[v]) / 2
            offset = rng.normal(0, 0.4, size=2)
            turn = math.radians(rng.uniform(1, 8)) * rng.choice([-1, 1]) if turns else 0.0
            rotation = np.array(
                [[math.cos(turn), -math.sin(turn)], [math.sin(turn), math.cos(turn)]]
            )
            ends = []
            for n in (u, v):
                node_rows.append([next_id, *(middle + offset + rotation @ (coords[n] - middle))])
                ends.append(next_id)
                next_id += 1
            segment_rows.append([len(segment_rows), *ends])
    return node_rows, segment_rows


# --- the worked examples ------------------------------------------------------------------------


def test_group_ids_follow_roots(experimental):
    nodes = [
        [1, 0, 0],
        [2, 10, 0],
        [3, 0, 100],
        [4, 10, 100],
        [5, 0, 101],
        [6, 10, 101],
        [7, 0, 1],
        [8, 10, 1],
    ]
    segments = [[0, 1, 2], [1, 3, 4], [2, 5, 6], [3, 7, 8]]
    result = parallel(experimental, nodes, segments, 2, 10)
    assert result.graph == ([(G, 5.0, 100.5), (G + 1, 5.0, 0.5)], [])
    assert result.node_lineage == {} and result.edge_lineage == {}


def test_shared_node_goes_to_the_later_group(experimental):
    nodes = [[1, 0, 0], [2, 10, 0], [3, 0, 1], [4, 10, 1], [5, 10, -10], [6, 11, 0], [7, 11, -10]]
    segments = [[0, 1, 2], [1, 3, 4], [2, 2, 5], [3, 6, 7]]
    nodes_out, edges = parallel(experimental, nodes, segments, 1.5, 10).graph
    assert nodes_out == [(G, 5.0, 0.5), (G + 1, 10.5, -5.0)]
    assert edges == [(0, G, G + 1, 5.0, 0.5, 10.5, -5.0)]


def test_three_pairwise_records_have_the_last_as_root(experimental):
    # three parallel rows 0.1 apart, with a fourth far away that stays alone
    nodes = [
        [i, x, y]
        for i, (x, y) in enumerate(
            [(0, 0), (5, 0), (0, 0.1), (5, 0.1), (0, 0.2), (5, 0.2), (50, 50), (55, 50)]
        )
    ]
    segments = [[0, 0, 1], [1, 2, 3], [2, 4, 5], [3, 6, 7]]
    nodes_out, edges = parallel(experimental, nodes, segments, 0.5, 5).graph
    assert nodes_out[0] == (G, 2.5, pytest.approx(0.1, abs=1e-15))
    assert sorted(nodes_out[1:]) == [(6, 50.0, 50.0), (7, 55.0, 50.0)]
    assert [e[:3] for e in edges] == [(0, 6, 7)]


def test_single_segment_keeps_both_nodes(experimental):
    nodes_out, edges = parallel(experimental, [[1, 0, 0], [2, 3, 4]], [[9, 2, 1]], 1, 10).graph
    assert sorted(nodes_out) == [(1, 0.0, 0.0), (2, 3.0, 4.0)]
    assert edges == [(0, 1, 2, 0.0, 0.0, 3.0, 4.0)]


@pytest.mark.parametrize(
    "nodes,segments",
    [
        ([[1, 0, 0], [2, 1, 1]], []),
        ([[1, 0, 0], [2, 1, 1]], [[0, 1, 3], [1, 4, 2]]),
        ([], [[0, 1, 2]]),
    ],
    ids=["no-segments", "absent-ids", "no-nodes"],
)
def test_no_accepted_segment_gives_empty_graph(experimental, nodes, segments):
    assert parallel(experimental, nodes, segments, 1, 10).graph == ([], [])


@pytest.mark.parametrize(
    "segments", [[[0, 1, 2], [1, 1, 2]], [[0, 1, 2], [1, 2, 1]]], ids=["same-direction", "opposite"]
)
def test_two_rows_between_the_same_nodes_merge(experimental, segments):
    nodes = [[1, 0, 0], [2, 4, 2], [3, 9, 9]]
    nodes_out, edges = parallel(experimental, nodes, segments, 0, 1).graph
    assert nodes_out == [(G, 2.0, 1.0), (3, 9.0, 9.0)]
    assert edges == []


def test_straight_run_forms_one_group(experimental):
    nodes = [[1, 0, 0], [2, 1, 0.01], [3, 2, 0], [4, 3, 0.01], [5, 3, 5]]
    segments = [[0, 1, 2], [1, 2, 3], [2, 3, 4], [3, 4, 5]]
    nodes_out, edges = parallel(experimental, nodes, segments, 0.001, 10).graph
    # the run 1-2-3-4 turns by about 1 degree; the last segment 4-5 turns by 90 degrees
    assert nodes_out == [(G, 1.5, 0.005), (5, 3.0, 5.0)]
    assert edges == [(0, 5, G, 3.0, 5.0, 1.5, 0.005)]


@pytest.mark.parametrize("angle,merged", [(90, False), (120, True), (-120, True), (180, True)])
def test_perpendicular_crossing(experimental, angle, merged):
    nodes = [[1, -1, 0], [2, 1, 0], [3, 0, -1], [4, 0, 1]]
    nodes_out, edges = parallel(experimental, nodes, [[0, 1, 2], [1, 3, 4]], 0, angle).graph
    if merged:
        assert nodes_out == [(G, 0.0, 0.0)] and edges == []
    else:
        assert sorted(n[0] for n in nodes_out) == [1, 2, 3, 4]
        assert [e[1:3] for e in edges] == [(1, 2), (3, 4)]


def test_angle_zero_needs_a_ratio_above_one(experimental):
    # exactly parallel unit rows: the ratio is exactly 1, which is not above cos(0) = 1
    nodes = [[1, 0, 0], [2, 1, 0], [3, 0, 0.5], [4, 1, 0.5]]
    nodes_out, _ = parallel(experimental, nodes, [[0, 1, 2], [1, 3, 4]], 1, 0).graph
    assert len(nodes_out) == 4
    nodes_out, _ = parallel(experimental, nodes, [[0, 1, 2], [1, 3, 4]], 1, 1e-6).graph
    assert nodes_out == [(G, 0.5, 0.25)]


def test_zero_length_segments_never_group(experimental):
    # a self loop on node 1 and a row between two nodes at equal coordinates, both touching
    # the row 1-2
    nodes = [[1, 0, 0], [2, 5, 0], [3, 2, 0], [4, 2, 0]]
    segments = [[0, 1, 1], [1, 3, 4], [2, 1, 2]]
    nodes_out, edges = parallel(experimental, nodes, segments, 1, 180).graph
    assert not any(n[0] >= G for n in nodes_out)


@pytest.mark.parametrize("distance", [NAN, INF, 1e300, 1e308])
def test_unbounded_distance_tests_every_pair(experimental, distance):
    # the two rows are 1000 apart, parallel: every path that lets all pairs through the
    # distance test merges them
    nodes = [[1, 0, 0], [2, 1, 0], [3, 0, 1000], [4, 1, 1000]]
    nodes_out, _ = parallel(experimental, nodes, [[0, 1, 2], [1, 3, 4]], distance, 10).graph
    assert nodes_out == [(G, 0.5, 500.0)]


def test_unbounded_distance_paths_agree_on_random_input(experimental):
    rng = np.random.default_rng(3)
    node_rows, segment_rows = carriageways(rng, 30)
    graphs = [
        parallel(experimental, node_rows, segment_rows, d, 3).graph
        for d in (NAN, INF, -INF, 1e300, 1e308)
    ]
    assert all(g == graphs[0] for g in graphs)


def test_nan_angle_merges_nothing(experimental):
    nodes = [[1, 0, 0], [2, 1, 0], [3, 0, 0.1], [4, 1, 0.1]]
    nodes_out, _ = parallel(experimental, nodes, [[0, 1, 2], [1, 3, 4]], 1, NAN).graph
    assert sorted(n[0] for n in nodes_out) == [1, 2, 3, 4]


@pytest.mark.parametrize("distance", [0.2, -0.2])
def test_negative_distance_acts_as_its_absolute_value(experimental, distance):
    nodes = [[1, 0, 0], [2, 1, 0], [3, 0, 0.1], [4, 1, 0.1]]
    nodes_out, _ = parallel(experimental, nodes, [[0, 1, 2], [1, 3, 4]], distance, 10).graph
    assert nodes_out == [(G, 0.5, 0.05)]


def test_isolated_node_stays(experimental):
    nodes = [[1, 0, 0], [2, 1, 0], [7, 5, 5]]
    nodes_out, edges = parallel(experimental, nodes, [[0, 1, 2]], 1, 10).graph
    assert sorted(nodes_out) == [(1, 0.0, 0.0), (2, 1.0, 0.0), (7, 5.0, 5.0)]
    assert len(edges) == 1


@pytest.mark.parametrize("seed", range(4))
def test_equals_topological_when_no_group_forms(experimental, seed):
    rng = np.random.default_rng(seed)
    node_rows, segment_rows = random_road_graph(rng, 40)
    expected = experimental.simplify_graph_topological_cgal(
        table(node_rows, 3), table(segment_rows, 3)
    ).graph
    assert parallel(experimental, node_rows, segment_rows, 5, NAN).graph == expected


# --- group ids and kept ids ---------------------------------------------------------------------

TWO_ROWS = [[1, 0, 0], [2, 10, 0], [3, 0, 1], [4, 10, 1]]


def test_group_ids_move_above_a_colliding_kept_id(experimental):
    nodes = TWO_ROWS + [[G, 50, 50], [G - 7, 60, 60]]
    nodes_out, edges = parallel(
        experimental, nodes, [[0, 1, 2], [1, 3, 4], [2, G, G - 7]], 1.5, 10
    ).graph
    assert nodes_out[0] == (G + 1, 5.0, 0.5)
    assert sorted(nodes_out[1:]) == [(G - 7, 60.0, 60.0), (G, 50.0, 50.0)]
    assert edges == [(0, G - 7, G, 60.0, 60.0, 50.0, 50.0)]


def test_group_ids_start_above_the_largest_input_id(experimental):
    nodes = TWO_ROWS + [
        [G, 50, 50],
        [9 * G, 70, 70],
        [5, 20, 0],
        [6, 30, 0],
        [7, 20, 1],
        [8, 30, 1],
    ]
    segments = [[0, 1, 2], [1, 3, 4], [2, 5, 6], [3, 7, 8]]
    nodes_out, _ = parallel(experimental, nodes, segments, 1.5, 10).graph
    # the two groups would be G and G + 1, and G is kept: both move above 9 * G
    assert nodes_out[:2] == [(9 * G + 1, 5.0, 0.5), (9 * G + 2, 25.0, 0.5)]
    assert sorted(n[0] for n in nodes_out[2:]) == [G, 9 * G]


@pytest.mark.parametrize(
    "extra",
    [
        [[G + 1, 50, 50]],  # kept, but outside the range of the single group id
        [[G - 1, 50, 50]],
        [],
    ],
)
def test_group_ids_stay_when_no_kept_id_collides(experimental, extra):
    nodes_out, _ = parallel(experimental, TWO_ROWS + extra, [[0, 1, 2], [1, 3, 4]], 1.5, 10).graph
    assert nodes_out[0] == (G, 5.0, 0.5)


def test_grouped_input_id_in_the_range_does_not_move_the_groups(experimental):
    nodes = [[G, 0, 0], [2, 10, 0], [3, 0, 1], [4, 10, 1]]
    nodes_out, _ = parallel(experimental, nodes, [[0, G, 2], [1, 3, 4]], 1.5, 10).graph
    assert nodes_out == [(G, 5.0, 0.5)]


@pytest.mark.parametrize("groups", [1023, 1024])
def test_group_ids_up_to_the_int64_limit(experimental, groups):
    top = 2**63 - 1024  # the largest id below 2**63 that a double holds
    nodes, segments = [[G, -50, -50], [top, -60, -60]], []
    for k in range(groups):
        a, b, c, d = (4 * k + n for n in range(1, 5))
        nodes += [[a, 100 * k, 0], [b, 100 * k + 10, 0], [c, 100 * k, 1], [d, 100 * k + 10, 1]]
        segments += [[0, a, b], [0, c, d]]
    if groups == 1024:
        with pytest.raises(OverflowError, match="group node ids"):
            parallel(experimental, nodes, segments, 1.5, 10)
    else:
        nodes_out, _ = parallel(experimental, nodes, segments, 1.5, 10).graph
        assert [n[0] for n in nodes_out[:groups]] == list(range(top + 1, 2**63))


# --- coordinates --------------------------------------------------------------------------------


@pytest.mark.parametrize("bad", [NAN, INF])
def test_non_finite_segment_coordinates_are_refused(experimental, bad):
    with pytest.raises(ValueError, match="^segments row 1: node 4: coordinates must be finite$"):
        parallel(experimental, TWO_ROWS[:3] + [[4, bad, 1]], [[0, 1, 2], [1, 3, 4]], 1, 10)


def test_non_finite_coordinates_off_the_segments_are_harmless(experimental):
    nodes_out, _ = parallel(
        experimental, TWO_ROWS + [[9, NAN, INF]], [[0, 1, 2], [1, 3, 4]], 1.5, 10
    ).graph
    assert nodes_out[0] == (G, 5.0, 0.5)


# --- the candidate search against the plain pair loop -------------------------------------------


@pytest.mark.parametrize(
    "seed,distance,angle,turns",
    [
        (0, 0.5, 10, True),
        (1, 0.8, 20, True),
        (2, 0.3, 5, True),
        (3, 1.5, 45, True),
        (4, 0.05, 10, True),
        (5, 0.6, 130, True),
        # shifted copies only: nearly parallel pairs
        (6, 0.5, 10, False),
        (7, 0.3, 3, False),
        (8, 1.0, 20, False),
    ],
)
def test_candidate_search_equals_pair_loop(experimental, seed, distance, angle, turns):
    rng = np.random.default_rng(seed)
    node_rows, segment_rows = carriageways(rng, 45, turns)
    nodes_out = check_against_pair_loop(experimental, node_rows, segment_rows, distance, angle)
    assert any(n[0] >= G for n in nodes_out), "the input should form groups"


NEARLY_PARALLEL = [
    [1, 33.611706054566035, 15.027946689483906],
    [2, 30.095877669502272, 11.752674495136258],
    [3, 26.80982618024355, 8.852380423206995],
    [4, 30.325654565307314, 12.127652617554643],
]


@pytest.mark.parametrize("distance,merged", [(0.2, True), (0.118, True), (0.117, False)])
def test_nearly_parallel_rows_are_measured_by_their_true_distance(experimental, distance, merged):
    # The end (30.10, 11.75) of the first row is about 0.1177 from the second row; a distance
    # that picks its endpoints by comparing cross products in doubles measures from the first
    # row's other end instead and gives about 4.38.
    ends = [tuple(r[1:]) for r in NEARLY_PARALLEL]
    assert segment_sq_distance(*ends) == pytest.approx(0.013864219691547, rel=1e-12)
    nodes_out, edges = parallel(
        experimental, NEARLY_PARALLEL, [[0, 1, 2], [1, 3, 4]], distance, 10
    ).graph
    if merged:
        sum_x = sum_y = 0.0
        for x, y in ends:
            sum_x += x
            sum_y += y
        assert (nodes_out, edges) == ([(G, sum_x / 4, sum_y / 4)], [])
    else:
        assert sorted(n[0] for n in nodes_out) == [1, 2, 3, 4]
        assert [e[1:3] for e in edges] == [(1, 2), (3, 4)]


def test_candidate_search_with_huge_coordinates(experimental):
    # far from the origin, the margin of the candidate boxes must still keep touching rows
    rng = np.random.default_rng(9)
    node_rows, segment_rows = carriageways(rng, 30)
    shifted = [[i, x + 1e9, y - 1e9] for i, x, y in node_rows]
    check_against_pair_loop(experimental, shifted, segment_rows, 0.5, 10)
