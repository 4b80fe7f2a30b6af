"""Spatial queries of tavrel_core against SciPy and Shapely on random points.

    .venv/bin/python bench/bench_spatial.py [--sizes 100000,1000000] [--slow] [--point-queries N]

For every size n (uniform points in the unit square, the same arrays for both sides):
  match_point         n targets        vs scipy cKDTree(targets).query(queries)
  match_segment       n segments       vs shapely STRtree(lines).query_nearest(points)
  find_clusters_cgal  n points         vs cKDTree.query_pairs(r) + connected_components,
                      on uniform points and on about n points of a shuffled integer grid
                      (half of its nodes kept; threshold 1 joins grid neighbours)
Each line gives both times of the same run and their ratio (tavrel / reference; below 1 means
tavrel is faster). Times include building the index; Shapely's geometry creation is reported
apart and not counted.

match_point locates every query from the triangulation's default start, as it is meant to;
that walk grows with the square root of n, so above 10^5 targets it runs only with --slow and
then answers only --point-queries queries (default 10^4; both sides answer the same ones). The
output says so. find_clusters_cgal locates its insertions through the Delaunay hierarchy and
runs at every size; on the integer grid most points fall on triangulation edges, where the
location is taken again from the default start, so the grid keeps most of the walk's cost.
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


def bench_match_point(rng, n, point_queries, repeat):
    targets = rng.uniform(0, 1, size=(n, 2))
    q = n if n <= FULL_SIZE_UP_TO else min(n, point_queries)
    queries = rng.uniform(0, 1, size=(q, 2))
    ours, (_, distances) = timed(lambda: core.match_point(queries, targets), repeat)
    reference, (ref_d, _) = timed(lambda: cKDTree(targets).query(queries), repeat)
    detail = f"{n} targets, {q} queries" + ("" if q == n else " (reduced)")
    agree = np.allclose(distances, ref_d, rtol=0, atol=1e-12)
    report("match_point", detail, ours, reference, agree)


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
    parser.add_argument(
        "--slow",
        action="store_true",
        help="run match_point above 10^5 points too",
    )
    parser.add_argument(
        "--point-queries",
        type=int,
        default=10_000,
        help="match_point queries above 10^5 targets (default: 10000)",
    )
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    for n in (int(s) for s in args.sizes.split(",")):
        rng = np.random.default_rng(args.seed)
        full = n <= FULL_SIZE_UP_TO
        repeat = 3 if full else 1
        print(f"n = {n} (best of {repeat})", flush=True)
        if full or args.slow:
            bench_match_point(rng, n, args.point_queries, repeat)
        else:
            print(
                f"  match_point: skipped above {FULL_SIZE_UP_TO} targets "
                "(queries from the default start take minutes; pass --slow)"
            )
        bench_match_segment(rng, n, repeat)
        bench_find_clusters(rng, n, repeat)


if __name__ == "__main__":
    main()
