"""Time simplify_graph_parallel_cgal on road-like graphs of 10^3, 10^4 and 10^5 segments.

The graphs are jittered grids whose edges are cut in two, with a shifted copy of every third
segment (a second carriageway). Each size is timed with the candidate search (a finite distance
threshold) and with the plain pair loop over all pairs, which the function runs for a NaN
distance threshold; angle_threshold_deg 0 keeps that run from merging all but a few pairs, so
it measures the cost of testing every pair. The pair loop is skipped above --max-quadratic segments.

    .venv/bin/python bench/bench_parallel.py [--sizes 1000 10000 100000] [--max-quadratic 10000]
"""

import argparse
import time

import numpy as np

from quelmo.tavrel_core import _experimental


def road_graph(segment_target, seed=0):
    rng = np.random.default_rng(seed)
    k = max(2, int(round((segment_target / 5.33) ** 0.5)))
    ids = np.arange(k * k).reshape(k, k)
    xy = np.stack(np.meshgrid(np.arange(k), np.arange(k), indexing="ij"), axis=-1) * 10.0
    xy = xy + rng.normal(0, 1.0, size=xy.shape)
    nodes = [[ids[i, j], *xy[i, j]] for i in range(k) for j in range(k)]
    next_id = k * k
    segments = []
    for i in range(k):
        for j in range(k):
            for di, dj in ((1, 0), (0, 1)):
                if i + di < k and j + dj < k:
                    a, b = ids[i, j], ids[i + di, j + dj]
                    middle = (xy[i, j] + xy[i + di, j + dj]) / 2 + rng.normal(0, 0.2, size=2)
                    nodes.append([next_id, *middle])
                    segments += [[len(segments), a, next_id], [len(segments) + 1, next_id, b]]
                    next_id += 1
    coords = {int(n[0]): np.array(n[1:]) for n in nodes}
    for _, u, v in list(segments[::3]):
        offset = rng.normal(0, 0.3, size=2)
        nodes += [[next_id, *(coords[u] + offset)], [next_id + 1, *(coords[v] + offset)]]
        segments.append([len(segments), next_id, next_id + 1])
        next_id += 2
    return np.array(nodes, dtype=np.float64), np.array(segments, dtype=np.float64)


def best_of(repeats, call):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[1000, 10000, 100000])
    parser.add_argument("--max-quadratic", type=int, default=10000)
    parser.add_argument("--distance", type=float, default=0.5)
    parser.add_argument("--angle", type=float, default=10.0)
    args = parser.parse_args()

    print(
        f"{'segments':>9} {'candidates (s)':>15} {'all pairs (s)':>14} {'groups':>7} "
        f"{'nodes':>7} {'edges':>7}"
    )
    for size in args.sizes:
        nodes, segments = road_graph(size)
        repeats = 3 if len(segments) <= 20000 else 1
        fast, result = best_of(
            repeats,
            lambda: _experimental.simplify_graph_parallel_cgal(
                nodes, segments, args.distance, args.angle
            ),
        )
        out_nodes, out_edges = result.graph
        groups = sum(1 for n in out_nodes if n[0] >= 10000000)
        if len(segments) <= args.max_quadratic:
            slow, _ = best_of(
                1,
                lambda: _experimental.simplify_graph_parallel_cgal(
                    nodes, segments, float("nan"), 0.0
                ),
            )
            slow_text = f"{slow:14.3f}"
        else:
            slow_text = f"{'skipped':>14}"
        print(
            f"{len(segments):9d} {fast:15.3f} {slow_text} {groups:7d} {len(out_nodes):7d} "
            f"{len(out_edges):7d}",
            flush=True,
        )


if __name__ == "__main__":
    main()
