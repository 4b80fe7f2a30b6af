"""Times the two buffer simplifiers on windows of a street network and on road grids.

    .venv/bin/python bench/bench_buffer.py [--windows 76 150 300] [--window-radii 1.5 5]
        [--sizes 112 420] [--repeat 3] [--skip-exact-above N] [--skip-guided-above N]

Street windows: a generated street network in projected metres (coordinates about 6.2e6, where
the doubles are 9.3e-10 apart), junctions about 40 m apart with corners, T junctions and dead
ends, streets drawn in bent pieces; each window is the smallest square about its centre that
holds at least that many whole segments, timed at each of --window-radii. Grids: a grid of k x k
nodes one unit apart has 2k(k-1) unit segments; each size is met with the smallest grid that has
at least that many (112 and 420 are the 8 x 8 and 15 x 15 grids), at radius 0.3. Every figure is
the fastest of --repeat runs, since other work on the machine only ever slows a run down; the
ratios are against shapely's unary_union of the same flat-ended rectangles in the same run, the
usual Python way to build the region. The buffer union is built one exact join per rectangle, so
its cost grows faster than the number of segments, and the straight skeletons after it grow
faster still: the two simplifiers are left out above 1100 segments by default, where one call
takes many minutes.
"""

import argparse
import time

import numpy as np

from quelmo import tavrel_core

GRID_RADIUS = 0.3
PROJECTED = (4.5e5, 6.2e6)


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


def street_network(blocks=24, spacing=40.0, seed=5):
    """Node coordinates and (start, end) index arrays: jittered junctions, about one street in
    six missing, each street in one to three pieces bent up to 2 m sideways, and a dead-end
    spur at about one junction in five."""
    rng = np.random.default_rng(seed)
    points, starts, ends = [], [], []

    def node(p):
        points.append(p)
        return len(points) - 1

    def street(a, b, pieces):
        along = points[b] - points[a]
        normal = np.array([-along[1], along[0]]) / np.hypot(*along)
        chain = [a]
        for k in range(1, pieces):
            bend = normal * rng.uniform(-2, 2)
            chain.append(node(points[a] + along * k / pieces + bend))
        chain.append(b)
        starts.extend(chain[:-1])
        ends.extend(chain[1:])

    junction = np.array(
        [
            [node(np.array([i, j]) * spacing + rng.uniform(-4, 4, size=2)) for j in range(blocks)]
            for i in range(blocks)
        ]
    )
    for i in range(blocks):
        for j in range(blocks):
            for di, dj in ((1, 0), (0, 1)):
                if i + di < blocks and j + dj < blocks and rng.random() < 0.83:
                    street(junction[i, j], junction[i + di, j + dj], int(rng.integers(1, 4)))
            if rng.random() < 0.2:
                angle = rng.uniform(0, 2 * np.pi)
                tip = points[junction[i, j]] + rng.uniform(12, 18) * np.array(
                    [np.cos(angle), np.sin(angle)]
                )
                street(junction[i, j], node(tip), int(rng.integers(1, 3)))
    xy = np.array(points) + PROJECTED
    return xy[:, 0].copy(), xy[:, 1].copy(), np.array(starts, np.int64), np.array(ends, np.int64)


def street_window(network, segments):
    """The smallest square about the network's centre that holds at least `segments` whole
    segments: its nodes renumbered in order and its segments in network order."""
    xs, ys, starts, ends = network
    centre_x, centre_y = (xs.min() + xs.max()) / 2, (ys.min() + ys.max()) / 2
    # A segment lies in the square of half-side h when both of its ends do.
    reach = np.maximum(np.abs(xs - centre_x), np.abs(ys - centre_y))
    need = np.maximum(reach[starts], reach[ends])
    half_side = np.sort(need)[min(segments, len(need)) - 1]
    inside = need <= half_side
    used = np.unique(np.concatenate([starts[inside], ends[inside]]))
    index = np.full(len(xs), -1, np.int64)
    index[used] = np.arange(len(used))
    return xs[used], ys[used], index[starts[inside]], index[ends[inside]], 2 * half_side


def timed(repeat, function, *args):
    """The fastest of `repeat` runs and the result of the last one."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        result = function(*args)
        best = min(best, time.perf_counter() - start)
    return best, result


def shapely_union(xs, ys, starts, ends, radius):
    from shapely.geometry import LineString
    from shapely.ops import unary_union

    lines = [LineString([(xs[s], ys[s]), (xs[e], ys[e])]) for s, e in zip(starts, ends)]
    return unary_union([line.buffer(radius, cap_style="flat") for line in lines])


def print_row(args, label, xs, ys, starts, ends, radius):
    m = len(starts)
    try:
        union_time, _ = timed(args.repeat, shapely_union, xs, ys, starts, ends, radius)
        union = f"{union_time:13.3f}s"
    except ImportError:
        union_time, union = None, f"{'-':>14}"

    def ratio(seconds):
        return f"{'-':>7}" if union_time is None else f"{seconds / union_time:6.0f}x"

    experimental = tavrel_core._experimental
    guided = minkowski = f"{'skipped':>10} {'':>7}"
    guided_edges = minkowski_edges = f"{'':>6}"
    if m <= args.skip_guided_above:
        seconds, result = timed(
            args.repeat, experimental.minkowski_guided_simplify, xs, ys, starts, ends, radius
        )
        guided = f"{seconds:9.3f}s {ratio(seconds)}"
        guided_edges = f"{len(result.graph[2]):6d}"
    if m <= args.skip_exact_above:
        nodes = np.column_stack([np.arange(len(xs), dtype=np.float64), xs, ys])
        segments = np.column_stack([np.arange(m, dtype=np.float64), starts, ends])
        seconds, result = timed(
            args.repeat, experimental.simplify_graph_minkowski_cgal, nodes, segments, radius
        )
        minkowski = f"{seconds:9.3f}s {ratio(seconds)}"
        minkowski_edges = f"{len(result.graph[1]):6d}"
    print(
        f"{m:8d} {label:>14} {radius:6g} {union} {guided} {guided_edges} {minkowski} "
        f"{minkowski_edges}",
        flush=True,
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--windows", type=int, nargs="*", default=[76, 150, 300])
    parser.add_argument("--window-radii", type=float, nargs="+", default=[1.5, 5.0])
    parser.add_argument("--sizes", type=int, nargs="*", default=[112, 420])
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

    print(
        f"{'segments':>8} {'input':>14} {'radius':>6} {'shapely union':>14} {'guided':>10} "
        f"{'ratio':>7} {'edges':>6} {'minkowski':>10} {'ratio':>7} {'edges':>6}"
    )
    network = street_network() if args.windows else None
    for size in args.windows:
        *window, side = street_window(network, size)
        for radius in args.window_radii:
            print_row(args, f"street {side:.0f} m", *window, radius)
    for size in args.sizes:
        k = grid_side(size)
        print_row(args, f"grid {k}x{k}", *grid(k), GRID_RADIUS)


if __name__ == "__main__":
    main()
