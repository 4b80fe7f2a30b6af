import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import quelmo
from quelmo import tavrel_core

SOURCE_TREE = pathlib.Path(__file__).resolve().parent.parent


def pytest_configure(config):
    # The tests run against the installed package, never against the source folder.
    installed = pathlib.Path(quelmo.__file__).resolve()
    if installed.parent == SOURCE_TREE / "quelmo":
        raise pytest.UsageError(f"quelmo imported from the source tree ({installed}); run the "
                                "tests with the venv's pytest, not python -m pytest")


@pytest.fixture(scope="session")
def core():
    return tavrel_core


@pytest.fixture(scope="session")
def experimental():
    return tavrel_core._experimental


def table(rows, cols):
    """A float64 table of the given rows, shaped (len(rows), cols) even when empty."""
    return np.array(rows, dtype=np.float64).reshape(-1, cols)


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


def cxx_driver(tmp_path_factory, name, source):
    """Compiles `source`, a small C++ program that includes headers of the source tree that need
    neither CGAL nor pybind11, and returns a function that runs it on a text for stdin and
    returns its stdout. Skips when there is no g++ or no source tree."""
    compiler = shutil.which("g++")
    if compiler is None or not (SOURCE_TREE / "src").is_dir():
        pytest.skip("needs g++ and the source tree")
    folder = tmp_path_factory.mktemp(name)
    (folder / "driver.cpp").write_text(source)
    program = folder / "driver"
    subprocess.run([compiler, "-std=c++17", "-O1", "-I", str(SOURCE_TREE / "src"), "-o",
                    str(program), str(folder / "driver.cpp")], check=True)

    def run(text):
        done = subprocess.run([str(program)], input=text, capture_output=True, text=True,
                              check=True, timeout=10)
        return done.stdout

    return run
