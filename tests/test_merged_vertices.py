"""Both buffer simplifiers merge the vertices of their output to a fixed point: two vertices
become one when their doubles are equal, or when an edge between them is shorter than 1e-4 x
|radius| where the merge has put them so far. After every call no two output vertices share a
position, no edge is that short, none is listed twice or is a self loop, and every vertex is an
end of an edge.

    .venv/bin/python tests/test_merged_vertices.py --write-reference FILE

writes the digests of the outputs of the differential inputs (street graphs at two magnitudes
and unit grids) of the build on the path, for an earlier build with PYTHONPATH set to its folder;
REFERENCE_FILE holds those of the build before the fixed point, which had one round of merging
short edges and none of equal positions."""

import argparse
import hashlib
import json
import pathlib
import re
import sys

import numpy as np
import pytest

from buffer_invariants import (
    polar_web,
    random_walk,
    run_buffer_simplifier,
    soup,
    triangular_lattice,
    violations,
)
from conftest import cgal_include
from test_guided import small_street_network
from test_skeleton_builds import GRID_RADII, unit_grid

FUNCTIONS = ("guided", "minkowski")
REFERENCE_FILE = pathlib.Path(__file__).resolve().parent / "buffer_reference_digests.json"

# Families whose outputs are compared with the reference build's where those satisfied the
# invariants already.
DIFFERENTIAL = ("streets at 0", "streets at 6.2e6", "unit grids")


def generated_inputs():
    """Family -> list of (xs, ys, segments, radius), the same on every run."""
    rng = np.random.default_rng(20261217)
    families = {}
    families["soups"] = [
        (*soup(rng, int(rng.integers(3, 11))), (0.3, 1.0)[k % 2]) for k in range(80)
    ]
    families["lattices"] = (
        [(*unit_grid(n, n), radius) for n in (3, 4, 5) for radius in (0.1, 0.25)]
        + [(*triangular_lattice(n), radius) for n in (3, 4, 5) for radius in (0.1, 0.2)]
        + [
            (*polar_web(rings, spokes), radius)
            for rings in (2, 3)
            for spokes in (5, 8)
            for radius in (0.5, 2.0)
        ]
    )
    walks = []
    for _ in range(40):
        xs, ys, segments, extent = random_walk(rng, int(rng.integers(3, 12)))
        walks.extend((xs, ys, segments, share * extent) for share in (1e-12, 1e-9, 1e-6))
    families["random walks"] = walks
    for name, offset in (
        ("streets at 0", 0.0),
        ("streets at 6.2e6", 6.2e6),
        ("streets at 1e12", 1e12),
        ("streets at 1e15", 1e15),
    ):
        seeds = range(12) if offset in (0.0, 6.2e6) else range(6)
        families[name] = [
            (xs + 0.75 * offset, ys + offset, segments.tolist(), (1.0, 3.0)[seed % 2])
            for seed in seeds
            for xs, ys, segments in [small_street_network(seed)]
        ]
    families["unit grids"] = [
        (*unit_grid(columns, rows), radius)
        for columns in range(2, 5)
        for rows in range(2, 5)
        for radius in GRID_RADII
    ]
    return families


INPUTS = generated_inputs()


def cgal_version():
    include = cgal_include()
    if include is None:
        return None
    return re.search(r"#define CGAL_VERSION ([\d.]+)", (include / "CGAL/version.h").read_text())[1]


def digest(raw):
    return hashlib.sha256(raw).hexdigest()


@pytest.fixture(scope="module")
def reference():
    """The reference build's (digest, satisfied the invariants) per "family/index/function",
    when it was built with the CGAL that this build uses; None otherwise, since another CGAL may
    build other skeletons."""
    recorded = json.loads(REFERENCE_FILE.read_text())
    return recorded["outputs"] if recorded["cgal"] == cgal_version() else None


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("family", INPUTS)
def test_every_output_satisfies_the_invariants(experimental, reference, family, function):
    broken, changed, compared = [], [], 0
    for k, (xs, ys, segments, radius) in enumerate(INPUTS[family]):
        raw, points, edges = run_buffer_simplifier(experimental, function, xs, ys, segments, radius)
        if rules := violations(points, edges, radius):
            broken.append((k, radius, rules))
        if family in DIFFERENTIAL and reference is not None:
            before, satisfied = reference[f"{family}/{k}/{function}"]
            compared += satisfied
            if satisfied and digest(raw) != before:
                changed.append(k)
    assert broken == []
    # What already satisfied them is what the build before gave, byte for byte.
    assert changed == []
    if family in DIFFERENTIAL and reference is not None:
        assert compared >= len(INPUTS[family]) // 2


# --- inputs that kept two vertices at one position ----------------------------------------------

# Three segments that cross one another without sharing a node.
CROSSING_X = [11.788120754220072, 19.45820410344588, 45.31110113920619, 2.764272559997183]
CROSSING_X += [3.083566365420054, 28.179834379314165]
CROSSING_Y = [16.68108773805938, 39.306435523969725, 32.700015055861584, 23.18080142561862]
CROSSING_Y += [48.60442905020685, 13.352733025805874]
CROSSING = (CROSSING_X, CROSSING_Y, [(0, 1), (2, 3), (4, 5)], 0.3)

# Unit grids at (0.37, 1000) with a radius far below one unit: exact positions closer than the
# doubles' spacing round to one double.
TINY_RADIUS_GRID = (
    [0.37 + x for x in unit_grid(2, 3)[0]],
    [1000.0 + y for y in unit_grid(2, 3)[1]],
    unit_grid(2, 3)[2],
    1e-10,
)

FIXTURES = {
    "crossing segments": CROSSING,
    "triangular lattice": (*triangular_lattice(4), 0.1),
    "grid at a tiny radius": TINY_RADIUS_GRID,
}


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("name", FIXTURES)
def test_vertices_at_one_position_become_one(experimental, name, function):
    xs, ys, segments, radius = FIXTURES[name]
    _, points, edges = run_buffer_simplifier(experimental, function, xs, ys, segments, radius)
    assert edges
    assert violations(points, edges, radius) == []


def test_crossing_paths_meet_in_one_vertex(experimental):
    # Where the buffers of the segments from node 0 and node 4 cross, the skeleton on doubles has
    # several vertices at one point, and two chains' paths pass through different ones of them:
    # a dead end of one path and a vertex that another passes through used to be two vertices
    # there, one of degree 1 and one of degree 2.
    _, points, edges = run_buffer_simplifier(experimental, "guided", *CROSSING)
    crossing = points.index((18.65239829513824, 26.735530840418654))
    assert sum(crossing in edge for edge in edges) == 4


# --- the reference digests ------------------------------------------------------------------


def write_reference(path):
    """Writes the digests of this interpreter's build on the differential inputs, and whether
    each output satisfied the invariants."""
    from quelmo import tavrel_core

    outputs = {}
    for family in DIFFERENTIAL:
        for k, (xs, ys, segments, radius) in enumerate(INPUTS[family]):
            for function in FUNCTIONS:
                raw, points, edges = run_buffer_simplifier(
                    tavrel_core._experimental, function, xs, ys, segments, radius
                )
                satisfied = not violations(points, edges, radius)
                outputs[f"{family}/{k}/{function}"] = [digest(raw), satisfied]
    recorded = {"cgal": cgal_version(), "outputs": outputs}
    pathlib.Path(path).write_text(json.dumps(recorded, indent=0, sort_keys=True) + "\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--write-reference", required=True, metavar="FILE")
    write_reference(parser.parse_args().write_reference)
    sys.exit(0)
