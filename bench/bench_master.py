"""Times simplify_graph_tavrel_master_cgal on generated road grids.

    .venv/bin/python bench/bench_master.py [--sizes 10000 100000 1000000] [--with-index]
                                           [--shuffled-nodes]

A grid of m x m intersections, 100 units apart, joined by one-way streets (alternating
directions, so every inner street node has one segment in and one out); each street is cut into
pieces whose inner nodes are shifted a little sideways. The time per segment shows how the cost
grows with the size. With --shuffled-nodes every size runs a second time on the same graph with
its node rows in random order (the rows of the generated table follow the roads) and the ratio
of the two calls is printed.
"""

import argparse
import time

import numpy as np

from quelmo import tavrel_core

PIECES_PER_STREET = 5
SPACING = 100.0
JITTER = 3.0


def road_grid(segment_target, rng):
    """Node and segment tables of a grid with about segment_target segments."""
    # 2 m (m - 1) streets of PIECES_PER_STREET segments each.
    m = max(2, int(np.ceil(0.5 + np.sqrt(0.25 + segment_target / (2 * PIECES_PER_STREET)))))
    gx, gy = np.meshgrid(np.arange(m) * SPACING, np.arange(m) * SPACING, indexing="ij")
    corner_xy = np.column_stack([gx.ravel(), gy.ravel()])
    corner_id = np.arange(m * m).reshape(m, m)

    starts, ends, horizontal = [], [], []
    for i in range(m):
        for j in range(m - 1):
            a, b = corner_id[i, j], corner_id[i, j + 1]
            starts.append(a if i % 2 == 0 else b)
            ends.append(b if i % 2 == 0 else a)
            horizontal.append(False)
            a, b = corner_id[j, i], corner_id[j + 1, i]
            starts.append(a if i % 2 == 0 else b)
            ends.append(b if i % 2 == 0 else a)
            horizontal.append(True)
    starts, ends = np.array(starts), np.array(ends)
    streets = len(starts)

    # Inner nodes of every street, shifted across the street.
    t = np.arange(1, PIECES_PER_STREET) / PIECES_PER_STREET
    p0, p1 = corner_xy[starts], corner_xy[ends]
    inner = p0[:, None, :] + (p1 - p0)[:, None, :] * t[None, :, None]
    shift = rng.uniform(-JITTER, JITTER, size=(streets, PIECES_PER_STREET - 1))
    across = np.where(np.array(horizontal)[:, None], 1, 0)
    inner[:, :, 0] += shift * (1 - across)
    inner[:, :, 1] += shift * across
    inner_id = m * m + np.arange(streets * (PIECES_PER_STREET - 1)).reshape(streets, -1)

    path = np.column_stack([starts, inner_id, ends])
    u, v = path[:, :-1].ravel(), path[:, 1:].ravel()
    ids = np.concatenate([corner_id.ravel(), inner_id.ravel()])
    xy = np.concatenate([corner_xy, inner.reshape(-1, 2)])
    nodes = np.column_stack([ids, xy]).astype(np.float64)
    segments = np.column_stack([np.arange(len(u)), u, v]).astype(np.float64)
    return nodes, segments


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10_000, 100_000, 1_000_000])
    parser.add_argument("--with-index", action="store_true", help="run the crossing check too")
    parser.add_argument(
        "--shuffled-nodes",
        action="store_true",
        help="also run every size with the node rows in random order",
    )
    args = parser.parse_args()

    rng = np.random.default_rng(12345)
    print(f"with_index={args.with_index}")
    print(
        f"{'segments':>10} {'nodes':>10} {'build s':>9} {'call s':>9} {'us/segment':>11} "
        f"{'out segs':>10}" + (f" {'shuffled s':>11} {'ratio':>7}" if args.shuffled_nodes else "")
    )
    for size in args.sizes:
        t0 = time.perf_counter()
        nodes, segments = road_grid(size, rng)
        t1 = time.perf_counter()
        result = tavrel_core.simplify_graph_tavrel_master_cgal(
            nodes, segments, 30.0, 1.0, 0.5, args.with_index
        )
        t2 = time.perf_counter()
        out_segments = result.graph[1].shape[0]
        line = (
            f"{len(segments):>10} {len(nodes):>10} {t1 - t0:>9.3f} {t2 - t1:>9.3f} "
            f"{1e6 * (t2 - t1) / len(segments):>11.3f} {out_segments:>10}"
        )
        if args.shuffled_nodes:
            shuffled = nodes[rng.permutation(len(nodes))]
            t3 = time.perf_counter()
            tavrel_core.simplify_graph_tavrel_master_cgal(
                shuffled, segments, 30.0, 1.0, 0.5, args.with_index
            )
            t4 = time.perf_counter()
            line += f" {t4 - t3:>11.3f} {(t4 - t3) / (t2 - t1):>7.2f}"
        print(line, flush=True)


if __name__ == "__main__":
    main()
