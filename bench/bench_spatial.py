"""Spatial queries of tavrel_core against SciPy and Shapely on random points.

    .venv/bin/python bench/bench_spatial.py [--sizes 100000,1000000]

For every size n (uniform points in the unit square, the same arrays for both sides):
  match_point         n targets        vs scipy cKDTree(targets).query(queries)
                      and an integer grid of about n targets with n queries on half steps,
                      most of them exactly as near to two or four targets
  match_segment       n segments       vs shapely STRtree(lines).query_nearest(points)
  find_clusters_cgal  n points         vs cKDTree.query_pairs(r) + connected_components,
                      on uniform points and on about n points of a shuffled integer grid
                      (half of its nodes kept; threshold 1 joins grid neighbours)
  collinear           n targets (match_point, n queries near the line) and n points
                      (find_clusters_cgal, threshold 1 joins line neighbours) exactly on one
                      line, in random order, vs the same points in line order and vs cKDTree
  line then strip     n points exactly on one line, in line order, then n / 5 in a strip beside
                      it (match_point with n queries in the strip, find_clusters_cgal with
                      threshold 1), vs the same points with one strip point first (no point
                      comes while all lie on one line) and vs cKDTree; then with the line in
                      random order, vs cKDTree only (with a strip point first, every point of the
                      line would fall on an edge, located from the default start)
Each line gives both times of the same run and their ratio (tavrel / reference; below 1 means
tavrel is faster). Times include building the index; Shapely's geometry creation is reported
apart and not counted.

match_point and find_clusters_cgal insert their points one at a time through the Delaunay
hierarchy, and match_point visits its queries in spatial order, each located from the face of the
one before; both run at every size. On the integer grids most insertions (and half-step queries)
fall on triangulation edges, where the location is taken again from the default start, so the
grids keep most of the cost of that walk. Points on one line are located by binary search, in
any order, on every level of the hierarchy, so that the points after them are located through
the levels as well.
"""

import argparse
import time

import numpy as np
import shapely
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components
from scipy.spatial import cKDTree

from quelmo import tavrel_core as core

FULL_SIZE_UP_TO = 100_000


def timed(func, repeat):
    best, result = float("inf"), None
    for _ in range(repeat):
        start = time.perf_counter()
        result = func()
        best = min(best, time.perf_counter() - start)
    return best, result


def report(name, detail, ours, reference, agree):
    print(
        f"  {name:<19} {detail:<42} tavrel {ours:8.3f} s   reference {reference:8.3f} s   "
        f"ratio {ours / reference:7.2f}   {'agree' if agree else 'DIFFER'}",
        flush=True,
    )


def bench_match_point(rng, n, repeat):
    targets = rng.uniform(0, 1, size=(n, 2))
    queries = rng.uniform(0, 1, size=(n, 2))
    ours, (_, distances) = timed(lambda: core.match_point(queries, targets), repeat)
    reference, (ref_d, _) = timed(lambda: cKDTree(targets).query(queries), repeat)
    agree = np.allclose(distances, ref_d, rtol=0, atol=1e-12)
    report("match_point", f"{n} targets, {n} queries", ours, reference, agree)

    side = int(np.sqrt(n))
    columns, rows = np.meshgrid(np.arange(side, dtype=float), np.arange(side, dtype=float))
    grid = np.column_stack([columns.ravel(), rows.ravel()])
    half_steps = rng.integers(0, 2 * side - 1, size=(n, 2)) / 2
    ours, (_, distances) = timed(lambda: core.match_point(half_steps, grid), repeat)
    reference, (ref_d, _) = timed(lambda: cKDTree(grid).query(half_steps), repeat)
    agree = np.array_equal(distances, ref_d)
    report("match_point", f"{side}x{side} grid, {n} half-step queries", ours, reference, agree)


def bench_match_segment(rng, n, repeat):
    starts = rng.uniform(0, 1, size=(n, 2))
    segments = np.hstack([starts, starts + rng.normal(0, 0.5 / np.sqrt(n), size=(n, 2))])
    queries = rng.uniform(0, 1, size=(n, 2))
    start = time.perf_counter()
    lines = shapely.linestrings(segments.reshape(n, 2, 2))
    points = shapely.points(queries)
    creation = time.perf_counter() - start

    def shapely_nearest():
        return shapely.STRtree(lines).query_nearest(points, return_distance=True, all_matches=False)

    ours, (_, distances) = timed(lambda: core.match_segment(queries, segments), repeat)
    reference, (_, ref_d) = timed(shapely_nearest, repeat)
    report(
        "match_segment",
        f"{n} segments, {n} queries",
        ours,
        reference,
        np.allclose(distances, ref_d, rtol=1e-9, atol=1e-12),
    )
    print(f"  {'':<19} (Shapely's geometry creation, not counted: {creation:.3f} s)")


def bench_find_clusters(rng, n, repeat):
    points = rng.uniform(0, 1, size=(n, 2))
    threshold = 0.8 / np.sqrt(n)  # about two neighbours per point: many small clusters
    compare_clusters("find_clusters_cgal", "points", points, threshold, repeat)

    side = int(np.ceil(np.sqrt(2 * n)))
    grid = np.array(np.meshgrid(np.arange(side), np.arange(side))).reshape(2, -1).T
    kept = grid[rng.random(len(grid)) < 0.5].astype(np.float64)
    compare_clusters(
        "  on integer grid", "grid points", kept[rng.permutation(len(kept))], 1.0, repeat
    )


def bench_collinear(rng, n, repeat):
    t = np.arange(n, dtype=np.float64)
    in_order = np.column_stack([t * 0.75 - 3.0, t * -0.5])  # exactly on one line
    shuffled = in_order[rng.permutation(n)]
    along = rng.uniform(0, n, n)
    queries = np.column_stack([along * 0.75 - 3.0, along * -0.5]) + rng.normal(0, 1, (n, 2))
    for name, call, reference in [
        (
            "match_point",
            lambda targets: core.match_point(queries, targets),
            lambda targets: cKDTree(targets).query(queries),
        ),
        (
            "find_clusters_cgal",
            lambda points: core.find_clusters_cgal(points, 1.0),
            lambda points: cKDTree(points).query_pairs(1.0, output_type="ndarray"),
        ),
    ]:
        ordered, _ = timed(lambda: call(in_order), repeat)
        ours, result = timed(lambda: call(shuffled), repeat)
        other, _ = timed(lambda: reference(shuffled), repeat)
        print(
            f"  {name:<19} {n} collinear points in random order {ours:8.3f} s, in line order "
            f"{ordered:8.3f} s, ratio {ours / ordered:6.2f}; cKDTree {other:8.3f} s, "
            f"ratio {ours / other:6.2f}",
            flush=True,
        )


def bench_line_then_strip(rng, n, repeat):
    m = n // 5
    direction, normal = np.array([0.75, -0.5]), np.array([0.5, 0.75]) / np.hypot(0.5, 0.75)
    along = rng.uniform(0, n, m)
    strip = along[:, None] * direction + rng.uniform(0.5, 2.5, m)[:, None] * normal
    along = rng.uniform(0, n, n)
    queries = along[:, None] * direction + rng.uniform(0.5, 2.5, n)[:, None] * normal
    in_order = np.arange(n, dtype=np.float64)[:, None] * direction  # exactly on one line
    shuffled = in_order[rng.permutation(n)]
    # Per call: what the two arrangements of the same points must agree on.
    calls = [
        (
            "match_point",
            lambda targets: core.match_point(queries, targets),
            lambda targets: cKDTree(targets).query(queries),
            lambda result: result[1],  # the distances
        ),
        (
            "find_clusters_cgal",
            lambda points: core.find_clusters_cgal(points, 1.0),
            lambda points: cKDTree(points).query_pairs(1.0, output_type="ndarray"),
            lambda result: sorted(map(len, result)),  # the cluster sizes
        ),
    ]
    line_first = np.vstack([in_order, strip])
    strip_first = np.vstack([strip[:1], in_order, strip[1:]])
    for name, call, reference, summary in calls:
        ours, result = timed(lambda: call(line_first), repeat)
        other_order, other_result = timed(lambda: call(strip_first), repeat)
        kd_tree, _ = timed(lambda: reference(line_first), repeat)
        agree = summary(result) == summary(other_result)
        print(
            f"  {name:<19} {n} on a line in order, then {m} in a strip {ours:8.3f} s; strip "
            f"point first {other_order:8.3f} s, ratio {ours / other_order:6.2f}; cKDTree "
            f"{kd_tree:8.3f} s, ratio {ours / kd_tree:6.2f}   {'agree' if agree else 'DIFFER'}",
            flush=True,
        )
    points = np.vstack([shuffled, strip])
    for name, call, reference, _ in calls:
        ours, _ = timed(lambda: call(points), repeat)
        kd_tree, _ = timed(lambda: reference(points), repeat)
        print(
            f"  {name:<19} {n} on a line in random order, then {m} in a strip {ours:8.3f} s; "
            f"cKDTree {kd_tree:8.3f} s, ratio {ours / kd_tree:6.2f}",
            flush=True,
        )


def compare_clusters(name, what, points, threshold, repeat):
    n = len(points)

    def reference_clusters():
        pairs = cKDTree(points).query_pairs(threshold, output_type="ndarray")
        graph = coo_matrix((np.ones(len(pairs)), (pairs[:, 0], pairs[:, 1])), shape=(n, n))
        return connected_components(graph, directed=False)

    ours, clusters = timed(lambda: core.find_clusters_cgal(points, threshold), repeat)
    reference, (count, _) = timed(reference_clusters, repeat)
    report(
        name,
        f"{n} {what}, {count} clusters",
        ours,
        reference,
        len(clusters) == count,
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument(
        "--sizes",
        default="100000,1000000",
        help="comma-separated point counts (default: 100000,1000000)",
    )
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    for n in (int(s) for s in args.sizes.split(",")):
        rng = np.random.default_rng(args.seed)
        full = n <= FULL_SIZE_UP_TO
        repeat = 3 if full else 1
        print(f"n = {n} (best of {repeat})", flush=True)
        bench_match_point(rng, n, repeat)
        bench_match_segment(rng, n, repeat)
        bench_find_clusters(rng, n, repeat)
        bench_collinear(rng, n, repeat)
        bench_line_then_strip(rng, n, repeat)


if __name__ == "__main__":
    main()
