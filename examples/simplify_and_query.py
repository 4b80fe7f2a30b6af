"""A small road graph: simplify it, then query it.

Run with `./scripts/example.sh` (which sets everything up first).
"""

import numpy as np

from quelmo import tavrel_core as tc


def road_grid(k=4, step=100.0, wiggle=3.0, points_per_block=5):
    """A k x k grid of one-way streets, each block drawn with a few slightly bent inner points.

    Segments are directed: a street given in both directions would make every one of its
    nodes a junction, and nothing would be left to simplify."""
    rng = np.random.default_rng(7)
    nodes, segments = [], []
    junction = {}

    def add_node(x, y):
        nodes.append([len(nodes), x, y])
        return len(nodes) - 1

    for i in range(k):
        for j in range(k):
            junction[i, j] = add_node(i * step, j * step)
    for (i, j), start in list(junction.items()):
        for di, dj in ((1, 0), (0, 1)):
            if (i + di, j + dj) not in junction:
                continue
            path = [start]
            for t in np.linspace(0, 1, points_per_block + 2)[1:-1]:
                x = (i + di * t) * step + dj * rng.uniform(-wiggle, wiggle)
                y = (j + dj * t) * step + di * rng.uniform(-wiggle, wiggle)
                path.append(add_node(x, y))
            path.append(junction[i + di, j + dj])
            for a, b in zip(path, path[1:]):
                segments.append([len(segments), a, b])
    return np.array(nodes, dtype=np.float64), np.array(segments, dtype=np.float64)


def main():
    nodes, segments = road_grid()
    print(f"input: {len(nodes)} nodes, {len(segments)} directed segments")

    print("\n== simplify the road graph: simplify_graph_tavrel_master_cgal")
    result = tc.simplify_graph_tavrel_master_cgal(
        nodes,
        segments,
        angulo_maximo_desviacion=30.0,
        factor_ajuste=1.0,
        factor_epsilon=0.5,
        with_index=False,
    )
    out_nodes, out_segments = result.graph
    print(f"   simplified: {len(out_nodes)} nodes, {len(out_segments)} segments")
    print("   first segment rows [edge_id, u, v]:", out_segments[:3].tolist())

    probes = np.array([[5.0, 48.0], [151.0, 203.0], [299.0, 1.0]])
    print("\n== nearest input node: match_point")
    rows, dist = tc.match_point(probes, nodes[:, 1:])
    for p, r, d in zip(probes, rows, dist):
        print(f"   {p.tolist()} -> node {int(nodes[r, 0])} at {d:.3f}")

    print("\n== nearest segment of the simplified graph: match_segment")
    xy = {int(i): (x, y) for i, x, y in out_nodes}
    coords = np.array([xy[int(u)] + xy[int(v)] for _, u, v in out_segments])
    rows, dist = tc.match_segment(probes, coords)
    for p, r, d in zip(probes, rows, dist):
        _, u, v = out_segments[r]
        print(f"   {p.tolist()} -> simplified segment {r} ({int(u)} -> {int(v)}) at {d:.3f}")

    print("\n== noisy readings grouped and snapped to their junction: find_clusters_cgal")
    junctions = nodes[:16, 1:]
    rng = np.random.default_rng(11)
    visited = [0, 5, 6, 15]
    readings = np.vstack([junctions[j] + rng.normal(0.0, 3.0, size=(4, 2)) for j in visited])
    readings = readings[rng.permutation(len(readings))]
    groups = tc.find_clusters_cgal(readings, 20.0)
    centres = np.array([readings[g].mean(axis=0) for g in groups])
    rows, dist = tc.match_point(centres, junctions)
    print(f"   {len(readings)} readings, {len(groups)} groups")
    for g, r, d in zip(groups, rows, dist):
        print(f"   readings {g} -> junction {int(nodes[r, 0])}, centre {d:.2f} away")

    print("\n== degree-2 removal: _experimental.simplify_graph_topological_cgal")
    graph_nodes, graph_edges = tc._experimental.simplify_graph_topological_cgal(
        nodes, segments
    ).graph
    print(f"   {len(graph_nodes)} nodes, {len(graph_edges)} edges")


if __name__ == "__main__":
    main()
