"""Times the two buffer simplifiers on generated road grids.

    .venv/bin/python bench/bench_buffer.py [--sizes 112 420] [--repeat 3] [--skip-exact-above N]
        [--skip-guided-above N]

A grid of k x k nodes one unit apart has 2k(k-1) unit segments; each size is met with the
smallest grid that has at least that many (112 and 420 are the 8 x 8 and 15 x 15 grids). Every
figure is the fastest of --repeat runs, since other work on the machine only ever slows a run
down; the ratios are against shapely's union of the same run. The buffer union is built one
exact join per rectangle, so its cost grows faster than the number of segments, and the
straight skeletons after it grow faster still (about with the square of the segment count on
these grids): the two simplifiers are left out above 1100 segments by default, where one call
takes many minutes. shapely's unary_union of the same flat-ended buffers is timed beside them as the usual
Python way to build the region.
"""

import argparse
import time

import numpy as np

from quelmo import tavrel_core

RADIUS = 0.3


def grid(k):
    """Node coordinates and (start, end) index arrays of a k x k grid of unit segments."""
    xs = np.array([float(i) for j in range(k) for i in range(k)])
    ys = np.array([float(j) for j in range(k) for i in range(k)])
    starts, ends = [], []
    for j in range(k):
        for i in range(k - 1):
            starts.append(j * k + i)
            ends.append(j * k + i + 1)
            starts.append(i * k + j)
            ends.append((i + 1) * k + j)
    return xs, ys, np.array(starts, np.int64), np.array(ends, np.int64)


def grid_side(segments):
    return next(k for k in range(2, 10**6) if 2 * k * (k - 1) >= segments)


def timed(repeat, function, *args):
    """The fastest of `repeat` runs and the result of the last one."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = function(*args)
        best = min(best, time.perf_counter() - start)
    return best, result


def shapely_union(xs, ys, starts, ends):
    from shapely.geometry import LineString
    from shapely.ops import unary_union

    lines = [LineString([(xs[s], ys[s]), (xs[e], ys[e])]) for s, e in zip(starts, ends)]
    return unary_union([line.buffer(RADIUS, cap_style="flat") for line in lines])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[112, 420])
    parser.add_argument("--repeat", type=int, default=3, help="runs per figure, fastest kept")
    parser.add_argument(
        "--skip-exact-above",
        type=int,
        default=1100,
        help="largest segment count for simplify_graph_minkowski_cgal",
    )
    parser.add_argument(
        "--skip-guided-above",
        type=int,
        default=1100,
        help="largest segment count for minkowski_guided_simplify",
    )
    args = parser.parse_args()
    experimental = tavrel_core._experimental

    print(
        f"{'segments':>8} {'grid':>7} {'shapely union':>14} {'guided':>10} {'ratio':>7} "
        f"{'edges':>6} {'minkowski':>10} {'ratio':>7} {'edges':>6}"
    )
    for size in args.sizes:
        k = grid_side(size)
        xs, ys, starts, ends = grid(k)
        m = len(starts)
        try:
            union_time, _ = timed(args.repeat, shapely_union, xs, ys, starts, ends)
            union = f"{union_time:13.3f}s"
        except ImportError:
            union_time, union = None, f"{'-':>14}"

        def ratio(seconds):
            return f"{'-':>7}" if union_time is None else f"{seconds / union_time:6.0f}x"

        guided = minkowski = f"{'skipped':>10} {'':>7}"
        guided_edges = minkowski_edges = f"{'':>6}"
        if m <= args.skip_guided_above:
            seconds, result = timed(
                args.repeat, experimental.minkowski_guided_simplify, xs, ys, starts, ends, RADIUS
            )
            guided = f"{seconds:9.3f}s {ratio(seconds)}"
            guided_edges = f"{len(result.graph[2]):6d}"
        if m <= args.skip_exact_above:
            nodes = np.column_stack([np.arange(len(xs), dtype=np.float64), xs, ys])
            segments = np.column_stack([np.arange(m, dtype=np.float64), starts, ends])
            seconds, result = timed(
                args.repeat, experimental.simplify_graph_minkowski_cgal, nodes, segments, RADIUS
            )
            minkowski = f"{seconds:9.3f}s {ratio(seconds)}"
            minkowski_edges = f"{len(result.graph[1]):6d}"
        print(
            f"{m:8d} {f'{k}x{k}':>7} {union} {guided} {guided_edges} {minkowski} {minkowski_edges}",
            flush=True,
        )


if __name__ == "__main__":
    main()
