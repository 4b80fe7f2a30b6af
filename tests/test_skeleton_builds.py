"""The straight skeleton builds of both buffer simplifiers: equal calls give equal bytes whatever
the heap holds, and degenerate skeleton events end a build as a failure, never as a crash. Every
call here runs in a child process, so that a crash fails one test instead of the session, under
MALLOC_PERTURB_, which fills freed and new memory with a pattern: a read of either then changes
the result or crashes instead of passing unseen."""

import json
import os
import pathlib
import resource
import subprocess
import sys

import pytest

from test_guided import small_street_network

TESTS = pathlib.Path(__file__).resolve().parent

CHILD = r"""
import hashlib, json, random, resource, sys
sys.path.insert(0, sys.argv[4])
import numpy as np
from quelmo import tavrel_core
from buffer_invariants import run_buffer_simplifier, violations

experimental = tavrel_core._experimental


def as_bytes(value):
    if isinstance(value, np.ndarray):
        return value.dtype.str.encode() + repr(value.shape).encode() + value.tobytes()
    if isinstance(value, (tuple, list)):
        return b"[" + b",".join(as_bytes(v) for v in value) + b"]"
    return repr(value).encode()


def call(case):
    if "arguments" in case:
        # Any function of the module or of _experimental, by name; lists become float64 arrays.
        owner = tavrel_core if hasattr(tavrel_core, case["function"]) else experimental
        arguments = [np.array(a, dtype=np.float64) if isinstance(a, list) else a
                     for a in case["arguments"]]
        result = getattr(owner, case["function"])(*arguments)
        result = getattr(result, "graph", result)
        return as_bytes(result), len(result[0]), ""
    raw, points, edges = run_buffer_simplifier(
        experimental,
        case["function"],
        case["x"],
        case["y"],
        case["segments"],
        case["radius"],
    )
    return raw, len(edges), ",".join(violations(points, edges, case["radius"]))


cases = json.load(open(sys.argv[1]))
calls, rng = int(sys.argv[2]), random.Random(int(sys.argv[3]))
junk = []
for case in cases:
    outputs = []
    for _ in range(calls):
        raw, edges, broken = call(case)
        outputs.append([hashlib.sha256(raw).hexdigest(), edges, broken])
        # Allocations of assorted sizes between the calls, some kept, so that each call finds
        # the heap in another state.
        junk.extend(bytearray(rng.randrange(16, 5000)) for _ in range(rng.randrange(10, 80)))
        del junk[: rng.randrange(len(junk) + 1)]
    print(json.dumps(outputs), flush=True)
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, file=sys.stderr)
"""


def run_in_children(
    tmp_path, cases, processes=3, calls=2, timeout=600, package=None, peak_memory=None
):
    """Runs every case `calls` times in each of `processes` fresh interpreters, each under its
    own MALLOC_PERTURB_ byte, with the installed package or the one in the folder `package`;
    returns per process and case the list of (digest, edge count, the invariants that the output
    breaks, comma-separated). With `peak_memory` (bytes),
    asserts that no child's resident memory grew beyond it, and stops a child whose address
    space reaches four times as much."""
    path = tmp_path / "cases.json"
    path.write_text(json.dumps(cases))

    def cap_address_space():
        limit = 4 * peak_memory
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    results = []
    for p in range(processes):
        env = {**os.environ, "MALLOC_PERTURB_": str(37 + 46 * p)}
        if package:
            env["PYTHONPATH"] = package
        done = subprocess.run(
            [sys.executable, "-c", CHILD, str(path), str(calls), str(p), str(TESTS)],
            env=env,
            capture_output=True,
            text=True,
            timeout=timeout,
            preexec_fn=cap_address_space if peak_memory else None,
        )
        assert done.returncode == 0, f"child {p} exited with {done.returncode}: {done.stderr}"
        if peak_memory:
            peak = 1024 * int(done.stderr.split()[-1])  # ru_maxrss counts KiB
            assert peak <= peak_memory, f"child {p} grew to {peak} bytes"
        results.append(
            [[tuple(call) for call in json.loads(line)] for line in done.stdout.splitlines()]
        )
    return results


def case(function, xs, ys, segments, radius):
    return {
        "function": function,
        "x": [float(v) for v in xs],
        "y": [float(v) for v in ys],
        "segments": [[int(s), int(e)] for s, e in segments],
        "radius": float(radius),
    }


def unit_grid(columns, rows):
    """Nodes (i, j) for i < columns, j < rows, and a segment between each pair of axis
    neighbours."""
    xs = [float(i) for i in range(columns) for j in range(rows)]
    ys = [float(j) for i in range(columns) for j in range(rows)]
    segments = [(i * rows + j, (i + 1) * rows + j) for i in range(columns - 1) for j in range(rows)]
    segments += [(i * rows + j, i * rows + j + 1) for i in range(columns) for j in range(rows - 1)]
    return xs, ys, segments


GRID_RADII = (0.1, 0.2, 0.25, 0.3, 0.4)


# --- equal calls, equal bytes -------------------------------------------------------------------


@pytest.mark.parametrize("function", ["guided", "minkowski"])
def test_symmetric_grids_give_equal_bytes_in_every_call(tmp_path, function):
    # Symmetric input is full of split events that tie in time, point and angle; the heap must
    # not decide their order.
    cases = [
        case(function, *unit_grid(columns, rows), radius)
        for columns in range(2, 5)
        for rows in range(2, 5)
        for radius in GRID_RADII
    ]
    results = run_in_children(tmp_path, cases, calls=3)
    for c, grid in enumerate(cases):
        outputs = {call for process in results for call in process[c]}
        assert len(outputs) == 1, (grid["x"][-1] + 1, grid["y"][-1] + 1, grid["radius"], outputs)
        ((_, edges, broken),) = outputs
        assert edges > 0 and broken == ""


# --- degenerate skeleton events -----------------------------------------------------------------


def shifted(offset_x, offset_y, dx, dy):
    """Nodes at (offset_x + dx[i], offset_y + dy[i]); every sum used here is exact."""
    return [offset_x + d for d in dx], [offset_y + d for d in dy]


# Street graphs in coordinates about 1e15, where doubles are 0.125 to 0.25 apart: their buffer
# polygons have edges so nearly parallel that CGAL's builder meets events whose trisegments lack
# children, which it then reads (a null pointer, killing the interpreter), or leaves next pointers
# that it walks for ever.
DEGENERATE_STREETS = {
    "two_streets": (
        *shifted(1e15, -1e15, [-34.5, -24.75, -21.5], [-8.0, 74.25, 40.5]),
        [(0, 1), (0, 2)],
        0.8929105526702844,
    ),
    "three_streets": (
        *shifted(
            1.2345e15,
            -1.2345e15,
            [27.75, 41.75, 7.0, 24.25, 31.25],
            [-46.75, -7.0, 2.25, -3.25, -25.75],
        ),
        [(2, 3), (3, 1), (0, 4)],
        21.379554075576575,
    ),
    "streets_and_spurs": (
        *shifted(
            1.2345e15,
            -1.2345e15,
            [-1.75, -1.5, 68.25, 71, 142.5, 140.5, 35.75, -1.5, -1.5, 69, 69.5, 70.25, 103.25]
            + [141.5, 146, 151.25, -13.25, -26, 56, 41, 38.5, 33.5, 29.75, 30.5, 34.5, 39.25],
            [0.25, 23, -0.25, 23, -0.25, 23, -0.25, 7.75, 14.75, 5.25, 11, 17, 22.75, 11.5]
            + [24.25, 24.75, 26, 29, -30.25, 11.75, 16, 17, 13, 8.25, 5.75, 7.5],
        ),
        list(
            zip(
                [0, 6, 0, 7, 8, 1, 2, 2, 9, 10, 11, 3, 12, 4, 13, 5, 14, 1, 16, 2, 19, 20, 21]
                + [22, 23, 24, 25],
                [6, 2, 7, 8, 1, 3, 4, 9, 10, 11, 3, 12, 5, 13, 5, 14, 15, 16, 17, 18, 20, 21, 22]
                + [23, 24, 25, 19],
            )
        ),
        5.0,
    ),
    # The builder used to loop for ever on this one, in both functions.
    "wide_buffer": (
        *shifted(
            7.77e14,
            7.77e14,
            [-36.375, -41.0, -34.5, 17.25, 19.5, 20.375, -10.875, -39.0, -16.125, 1.875, 16.875]
            + [18.25, 17.875, 22.0, 25.375, 20.0],
            [-61.5, -2.25, 60.5, -62.375, 2.625, 55.625, 1.125, 29.25, 60.5, 55.375, -40.625]
            + [-19.0, 20.375, 38.0, -73.0, -68.625],
        ),
        list(
            zip(
                [1, 6, 1, 7, 2, 8, 9, 3, 10, 11, 4, 12, 13, 3, 15],
                [6, 4, 7, 2, 8, 9, 5, 10, 11, 4, 12, 13, 5, 15, 14],
            )
        ),
        105.24434241622755,
    ),
    # Doubles 16 apart: two nodes coincide, and every corner of the buffer lies on that lattice.
    "streets_at_1e17": (
        *shifted(
            1e17,
            -1e17,
            [0, 16, -16, 80, 64, 96, 32, 32, 64, 16, 16, 0, 48, 16, 32, 64, 64, 80, 80, 80],
            [0, 64, 144, 0, 80, 160, 0, 0, 0, 16, 48, 16, 64, 160, 160, 160, 32, 96, 128, 144],
        ),
        list(
            zip(
                [0, 6, 7, 8, 0, 9, 10, 0, 1, 12, 1, 2, 13, 14, 15, 3, 16, 4, 17, 18, 19],
                [6, 7, 8, 3, 9, 10, 1, 11, 12, 4, 2, 13, 14, 15, 5, 16, 4, 17, 18, 19, 5],
            )
        ),
        158.57367835926195,
    ),
    # A straight street in ten pieces at small coordinates, its nodes off the line by rounding
    # alone: the rounded corners of the rectangles leave tiny holes in the buffer, and ensuring
    # that the skeleton faces around them are simply connected read through a null pointer.
    "straight_street": (
        [0.0, -11.754215033868963, -23.508430067737926, -35.26264510160689, -47.01686013547585]
        + [-58.771075169344826, -70.52529020321379, -82.27950523708274, -94.0337202709517]
        + [-105.78793530482068, -117.54215033868965],
        [0.0, 6.733358492778924, 13.466716985557849, 20.200075478336775, 26.933433971115697]
        + [33.66679246389462, 40.40015095667355, 47.13350944945247, 53.866867942231394]
        + [60.60022643501032, 67.33358492778925],
        [(k, k + 1) for k in range(10)],
        4.063861696579231,
    ),
}


@pytest.mark.parametrize("function", ["guided", "minkowski"])
@pytest.mark.parametrize("name", DEGENERATE_STREETS)
def test_degenerate_skeleton_events_end_the_build_without_a_crash(tmp_path, function, name):
    # The builds that meet such events fail and their polygons follow the rules for a skeleton
    # that cannot be built; what the other builds give is CGAL's to decide.
    cases = [case(function, *DEGENERATE_STREETS[name])]
    results = run_in_children(tmp_path, cases, processes=2, timeout=120)
    ((_, _, broken),) = {call for process in results for call in process[0]}
    assert broken == ""


# Nine pieces of a straight street: the builder used to walk round a node that it was about to
# merge along links that an earlier merge had broken, collecting halfedges as it went, 2 GB in
# seven seconds and on until the machine killed the process.
NINE_PIECE_STREET = (
    [0.0, -23.979369141822747, -47.958738283645495, -71.93810742546825, -95.91747656729099]
    + [-119.89684570911375, -143.8762148509365, -167.85558399275925, -191.83495313458198]
    + [-215.81432227640474],
    [0.0, 33.27326402134298, 66.54652804268596, 99.81979206402896, 133.09305608537193]
    + [166.36632010671494, 199.63958412805792, 232.9128481494009, 266.18611217074385]
    + [299.4593761920869],
    [(k, k + 1) for k in range(9)],
    12.304097767680565,
)


@pytest.mark.parametrize("function", ["guided", "minkowski"])
def test_straight_street_whose_merge_breaks_links_ends_in_bounded_memory(tmp_path, function):
    results = run_in_children(
        tmp_path,
        [case(function, *NINE_PIECE_STREET)],
        processes=2,
        timeout=120,
        peak_memory=1 << 30,
    )
    ((_, _, broken),) = {call for process in results for call in process[0]}
    assert broken == ""


@pytest.mark.parametrize("function", ["guided", "minkowski"])
def test_grid_whose_first_build_reads_an_erased_node_is_built(tmp_path, function):
    # With ties to the event created last, CGAL's builder erases a node of this grid's skeleton
    # that a halfedge still points to, then reads it (on doubles and exactly alike); that build
    # fails, and the one with ties to the event created first succeeds.
    results = run_in_children(tmp_path, [case(function, *unit_grid(3, 5), 0.3)], calls=3)
    ((_, edges, broken),) = {call for process in results for call in process[0]}
    assert edges > 0 and broken == ""


# --- against an earlier build -------------------------------------------------------------------


def test_street_graphs_give_the_bytes_of_an_earlier_build(tmp_path):
    """Compares with the package of an earlier build, installed in the folder that the variable
    QUELMO_REFERENCE_BUILD names (`pip install --no-build-isolation --no-deps --target DIR .` in
    a checkout of it): street graphs, whose coordinates are not integers, have no tied events,
    so their output is the earlier one byte for byte, at small and at projected magnitudes."""
    reference = os.environ.get("QUELMO_REFERENCE_BUILD")
    if not reference:
        pytest.skip("QUELMO_REFERENCE_BUILD names no earlier build")
    cases = []
    for seed in range(20):
        xs, ys, segments = small_street_network(seed)
        for offset_x, offset_y in ((0.0, 0.0), (4.5e5, 6.2e6)):
            for radius in (1.0, 3.0):
                for function in ("guided", "minkowski"):
                    cases.append(case(function, xs + offset_x, ys + offset_y, segments, radius))
    now = run_in_children(tmp_path, cases, processes=1, calls=1)
    before = run_in_children(tmp_path, cases, processes=1, calls=1, package=reference)
    assert now == before
