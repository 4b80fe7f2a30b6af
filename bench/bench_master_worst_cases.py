"""Times simplify_graph_tavrel_master_cgal on two worst cases.

    .venv/bin/python bench/bench_master_worst_cases.py [--zigzag 200000] [--geos 5000 20000]
                                                       [--star 20000]

Zig-zag: one chain x = i, y = (i % 2) * 1e-3 with factor_ajuste 1e-9, so that every range of
Douglas-Peucker splits next to one of its ends and every point is kept. Its nodes all lie on the
convex hull, so the chain's tolerance is 10 * factor_ajuste; shapely's simplify (GEOS,
preserve_topology=False) on the same line with the same tolerance is the obvious alternative.
GEOS's search is quadratic on this line, so it runs on the (smaller) --geos sizes, each against
the engine on the same size.

Star: --star chains of three points, all leaving one centre node, with and without the crossing
check (with_index); the check tests every first segment of a chain against the index, where all
the chains meet.
"""

import argparse
import math
import time

import numpy as np

from quelmo import tavrel_core

simplify = tavrel_core.simplify_graph_tavrel_master_cgal
FACTOR_AJUSTE = 1e-9


def zigzag_tables(n):
    i = np.arange(n, dtype=np.float64)
    nodes = np.column_stack([i, i, (i % 2) * 1e-3])
    segments = np.column_stack([i[:-1], i[:-1], i[1:]])
    return nodes, segments


def star_tables(arms):
    angle = 2 * np.pi * np.arange(arms) / arms
    ux, uy = np.cos(angle), np.sin(angle)
    a = 2 * np.arange(arms) + 1
    b = a + 1
    nodes = np.vstack(
        [
            [[0.0, 0.0, 0.0]],
            np.column_stack([a, 2 * ux - 0.25 * uy, 2 * uy + 0.25 * ux]),
            np.column_stack([b, 4 * ux, 4 * uy]),
        ]
    )
    u = np.column_stack([np.zeros(arms), a]).ravel()
    v = np.column_stack([a, b]).ravel()
    segments = np.column_stack([np.arange(2 * arms), u, v]).astype(np.float64)
    return nodes, segments


def timed(function, *args):
    start = time.perf_counter()
    result = function(*args)
    return time.perf_counter() - start, result


def engine_zigzag(n):
    nodes, segments = zigzag_tables(n)
    seconds, result = timed(simplify, nodes, segments, 180.0, FACTOR_AJUSTE, 1.0, False)
    assert len(result.graph[0]) == n
    return seconds


def geos_zigzag(shapely, n):
    nodes, _ = zigzag_tables(n)
    line = shapely.LineString(nodes[:, 1:])
    tolerance = (10.0 + 10.0) * 0.5 * FACTOR_AJUSTE
    seconds, simplified = timed(lambda: line.simplify(tolerance, preserve_topology=False))
    assert len(shapely.get_coordinates(simplified)) == n
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zigzag", type=int, default=200_000, help="points of the zig-zag")
    parser.add_argument("--geos", type=int, nargs="*", default=[5_000, 20_000])
    parser.add_argument("--star", type=int, default=20_000, help="chains of the star")
    args = parser.parse_args()

    print(f"zig-zag of {args.zigzag} points, factor_ajuste {FACTOR_AJUSTE}")
    print(f"  engine: {engine_zigzag(args.zigzag):9.3f} s")
    try:
        import shapely
    except ImportError:
        shapely = None
        print("  shapely is not installed: no GEOS times")
    if shapely is not None and args.geos:
        print(f"  {'points':>8} {'engine s':>9} {'GEOS s':>9} {'GEOS/engine':>12}")
        for n in args.geos:
            engine = engine_zigzag(n)
            geos = geos_zigzag(shapely, n)
            print(f"  {n:>8} {engine:9.3f} {geos:9.3f} {geos / engine:12.1f}")

    nodes, segments = star_tables(args.star)
    print(f"star of {args.star} three-point chains")
    without, plain = timed(simplify, nodes, segments, math.nan, FACTOR_AJUSTE, 1.0, False)
    with_index, checked = timed(simplify, nodes, segments, math.nan, FACTOR_AJUSTE, 1.0, True)
    assert len(plain.graph[1]) == 2 * args.star and len(checked.graph[1]) == args.star
    print(f"  without index: {without:9.3f} s")
    print(f"  with index:    {with_index:9.3f} s   ratio {with_index / without:5.2f}")


if __name__ == "__main__":
    main()
