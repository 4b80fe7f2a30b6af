import pathlib
import re
import shutil
import subprocess

import numpy as np
import pytest

import quelmo
from quelmo import tavrel_core

SOURCE_TREE = pathlib.Path(__file__).resolve().parent.parent


def pytest_configure(config):
    # The tests run against the installed package, never against the sources in src/quelmo,
    # which hold no built module (for instance with PYTHONPATH=src).
    installed = pathlib.Path(quelmo.__file__).resolve()
    if installed.parent == SOURCE_TREE / "src" / "quelmo":
        raise pytest.UsageError(
            f"quelmo imported from the source tree ({installed}); run the tests against the "
            "package installed in .venv"
        )


@pytest.fixture(scope="session")
def core():
    return tavrel_core


@pytest.fixture(scope="session")
def experimental():
    return tavrel_core._experimental


def table(rows, cols):
    """A float64 table of the given rows, shaped (len(rows), cols) even when empty."""
    return np.array(rows, dtype=np.float64).reshape(-1, cols)


def brute_force_distances(queries, targets):
    """Every query's distance to every target, computed as the module computes one."""
    dx = queries[:, None, 0] - targets[None, :, 0]
    dy = queries[:, None, 1] - targets[None, :, 1]
    return np.sqrt(dx * dx + dy * dy)


def brute_force_nearest(queries, candidates, targets):
    """match_point's expected answer when the nearest of `candidates` (target points, in target
    order, each point once or more) is unique: the last target row at that point and the
    distance to it."""
    all_d = brute_force_distances(queries, candidates)
    nearest = all_d.argmin(axis=1)
    last_row = {tuple(p): row for row, p in enumerate(targets)}
    rows = [last_row[tuple(candidates[j])] for j in nearest]
    return rows, all_d[np.arange(len(queries)), nearest].tolist()


def nodes_of(rows):
    return table(rows, 3)


def segments_of(rows):
    return table(rows, 3)


def topological(experimental, nodes, segments):
    return experimental.simplify_graph_topological_cgal(nodes_of(nodes), segments_of(segments))


def random_road_graph(rng, size):
    """A planar graph: a random subset of the Delaunay edges of random points, each edge cut into
    a chain of 0 to 3 degree-2 nodes, plus a few rings of degree-2 nodes and doubled rows."""
    from scipy.spatial import Delaunay

    points = rng.uniform(0, 100, size=(size, 2))
    edges = set()
    for simplex in Delaunay(points).simplices:
        for a, b in ((0, 1), (1, 2), (0, 2)):
            u, v = sorted((int(simplex[a]), int(simplex[b])))
            edges.add((u, v))
    edges = [e for e in sorted(edges) if rng.random() < 0.6]
    ids = rng.choice(np.arange(-5000, 5000), size=5000, replace=False).tolist()
    node_rows = [[ids[i], *points[i]] for i in range(size)]
    next_node = size
    segment_rows = []

    def add_node(x, y):
        nonlocal next_node
        node_rows.append([ids[next_node], x, y])
        next_node += 1
        return ids[next_node - 1]

    for u, v in edges:
        chain = [ids[u]]
        inner = int(rng.integers(0, 4))
        for k in range(inner):
            t = (k + 1) / (inner + 1)
            chain.append(add_node(*(points[u] * (1 - t) + points[v] * t)))
        chain.append(ids[v])
        for a, b in zip(chain, chain[1:]):
            segment_rows.append([len(segment_rows), *((a, b) if rng.random() < 0.5 else (b, a))])
    for u, v in edges[:3]:
        segment_rows.append([len(segment_rows), ids[u], ids[v]])
    for _ in range(2):
        ring = [add_node(*rng.uniform(200, 300, size=2)) for _ in range(4)]
        for a, b in zip(ring, ring[1:] + ring[:1]):
            segment_rows.append([len(segment_rows), a, b])
    order = rng.permutation(len(node_rows))
    return [node_rows[i] for i in order], segment_rows


def lowest_roots(elements, pairs):
    """Union-find over `elements` (hashable) joined by `pairs`: each element's root, the lowest
    element of its group."""
    parent = {e: e for e in elements}

    def root(e):
        while parent[e] != e:
            e = parent[e]
        return e

    for a, b in pairs:
        ra, rb = root(a), root(b)
        parent[max(ra, rb)] = min(ra, rb)
    return {e: root(e) for e in parent}


def read_graph(node_rows, segment_rows):
    """The graph model in plain Python: coordinates (last row wins), degrees, adjacency lists
    and the accepted segment rows as (u, v), rows naming an absent node skipped."""
    coords = {int(i): (float(x), float(y)) for i, x, y in node_rows}
    degree = {n: 0 for n in coords}
    adjacency, records = {}, []
    for _, u, v in segment_rows:
        u, v = int(u), int(v)
        if u in coords and v in coords:
            records.append((u, v))
            adjacency.setdefault(u, []).append(v)
            adjacency.setdefault(v, []).append(u)
            degree[u] += 1
            degree[v] += 1
    return coords, degree, adjacency, records


def chain_links(adjacency, output_ids):
    """Pairs (a, b), a < b, of output ids of key nodes (the keys of `output_ids`) that a direct
    segment or a chain of other nodes, all of degree 2, joins; walks every chain from both ends."""
    links = set()
    for start in output_ids:
        for first in adjacency.get(start, []):
            previous, current = start, first
            while current not in output_ids:
                around = list(adjacency[current])
                around.remove(previous)
                previous, current = current, around[0]
            a, b = output_ids[start], output_ids[current]
            if a != b:
                links.add((min(a, b), max(a, b)))
    return links


# Bucket counts of libstdc++'s std::unordered_map with the default maximum load factor 1.0:
# (smallest size, bucket count) as elements are added one at a time.
_BUCKET_GROWTH = [
    (1, 13),
    (14, 29),
    (30, 59),
    (60, 127),
    (128, 257),
    (258, 541),
    (542, 1109),
    (1110, 2357),
    (2358, 5087),
    (5088, 10273),
    (10274, 20753),
    (20754, 42043),
]


def unordered_map_order(keys):
    """The iteration order of a default-constructed std::unordered_map<int64_t, ...> of
    libstdc++ after inserting `keys` in this order (a repeated key keeps its first place):
    one singly linked list, each new key at the front of its bucket's run, or at the very front
    when its bucket is empty, and a rehash that rebuilds the list the same way in list order."""
    head = "head"
    following = {head: None}
    buckets = [None]

    def bucket(key, count):
        return (key % 2**64) % count

    def rehash(count):
        new = [None] * count
        node, following[head], front_bucket = following[head], None, 0
        while node is not None:
            after, b = following[node], bucket(node, count)
            if new[b] is None:
                following[node], following[head], new[b] = following[head], node, head
                if following[node] is not None:
                    new[front_bucket] = node
                front_bucket = b
            else:
                following[node], following[new[b]] = following[new[b]], node
            node = after
        return new

    size = 0
    for key in keys:
        if key in following:
            continue
        size += 1
        if size > _BUCKET_GROWTH[-1][1]:
            raise ValueError("map too large for the bucket table")
        count = [c for start, c in _BUCKET_GROWTH if start <= size][-1]
        if count != len(buckets):
            buckets = rehash(count)
        b = bucket(key, count)
        if buckets[b] is not None:
            following[key], following[buckets[b]] = following[buckets[b]], key
        else:
            following[key], following[head] = following[head], key
            if following[key] is not None:
                buckets[bucket(following[key], count)] = key
            buckets[b] = head
    order, node = [], following[head]
    while node is not None:
        order.append(node)
        node = following[node]
    return order


def cgal_include():
    """The CGAL headers the module is built with: the source tree's private copy, else the
    system's when it is CGAL 6.1 or newer; None when there is neither."""
    for root in (SOURCE_TREE / ".deps" / "cgal" / "usr" / "include", pathlib.Path("/usr/include")):
        version = root / "CGAL" / "version.h"
        if not version.is_file():
            continue
        found = re.search(r"#define CGAL_VERSION_NR 1(\d\d)(\d\d)", version.read_text())
        if found and (int(found[1]), int(found[2])) >= (6, 1):
            return root
    return None


def compile_driver(
    tmp_path_factory, name, source, flags=("-O1",), with_cgal=False, tree_sources=()
):
    """Compiles `source`, a small C++ program that includes headers of the source tree (and, with
    `with_cgal`, CGAL's, linking GMP and MPFR), together with the `tree_sources` (paths below
    src/), and returns the program's path. Skips when there is no g++, no source tree or no CGAL
    6.1+ headers."""
    compiler = shutil.which("g++")
    include = cgal_include() if with_cgal else None
    if compiler is None or not (SOURCE_TREE / "src").is_dir() or (with_cgal and include is None):
        pytest.skip(
            "needs g++, the source tree" + (" and the CGAL 6.1+ headers" if with_cgal else "")
        )
    folder = tmp_path_factory.mktemp(name)
    (folder / "driver.cpp").write_text(source)
    program = folder / "driver"
    command = [compiler, "-std=c++17", *flags, "-I", str(SOURCE_TREE / "src")]
    if with_cgal:
        # CGAL configured as the module's build configures it (CMakeLists.txt).
        command += ["-DNDEBUG", "-DCGAL_HAS_NO_THREADS", "-isystem", str(include)]
    command += ["-o", str(program), str(folder / "driver.cpp")]
    command += [str(SOURCE_TREE / "src" / path) for path in tree_sources]
    if with_cgal:
        command += ["-lmpfr", "-lgmp"]
    subprocess.run(command, check=True)
    return program


def run_driver(program, lines, *arguments, timeout=120):
    """Runs a compiled driver with `lines` on its standard input and returns its output lines."""
    done = subprocess.run(
        [str(program), *arguments],
        input="\n".join(lines) + "\n",
        capture_output=True,
        text=True,
        check=True,
        timeout=timeout,
    )
    return done.stdout.splitlines()


def cxx_driver(tmp_path_factory, name, source):
    """Compiles `source`, a small C++ program that includes headers of the source tree that need
    neither CGAL nor pybind11, and returns a function that runs it on a text for stdin and
    returns its stdout. Skips when there is no g++ or no source tree."""
    program = compile_driver(tmp_path_factory, name, source)

    def run(text):
        done = subprocess.run(
            [str(program)], input=text, capture_output=True, text=True, check=True, timeout=10
        )
        return done.stdout

    return run
