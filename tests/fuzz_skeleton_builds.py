"""Fuzzes the straight skeleton builds of the two buffer simplifiers, every call in a process of
its own, and counts the processes that crash, run over their limit, raise, return a graph that
breaks the output's invariants (two vertices at one position, an edge shorter than 1e-4 x
|radius|, an edge listed twice or a self loop, a vertex on no edge), or give other bytes than an
earlier call with the same arguments.

    .venv/bin/python tests/fuzz_skeleton_builds.py [--package DIR] [--jobs N] [--timeout S]
        [--failures FILE] [--limit N]

The inputs, the same on every run:
- street graphs (2 or 3 by 2 or 3 junctions 20 to 100 apart, streets of 1 to 4 pieces, some
  left out, dead ends) at offsets 0, 1e6, 1e12, 1e15 and 1e17, where the doubles are up to 16
  apart, at radii from 1e-3 to 100 times the junction spacing;
- chains of 3 to 25 segments on one line, or off it by one double's spacing, 1e-9 or 1e-6 of the
  step, at offsets 0, 1e6 and 1.2345e15;
- grids of k x l unit segments, k and l from 2 to 8, at radii 0.1 to 0.4;
- soups of 3 to 29 segments whose ends are uniform in [0, 50)^2, crossing without shared nodes,
  at radii 0.3 to 8; triangular lattices of 3 x 3 to 7 x 7 nodes and polar webs of 2 to 4 rings
  and 5 to 12 spokes;
- random walks of 3 to 11 steps at radii 1e-12 to 1e-3 of their extent.

Each function is called on each input once in one process, then twice in another under
MALLOC_PERTURB_, which fills freed and new memory with a pattern, so a read of either changes
the result or crashes; the children are those of test_skeleton_builds.py. --package runs an earlier build (`pip install --no-build-isolation
--no-deps --target DIR .` in a checkout of it) instead of the installed one. Rerun this after
a CGAL update: the builds rely on how CGAL's builder orders and merges events.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import signal
import subprocess
import sys
import tempfile

import numpy as np

from buffer_invariants import polar_web, random_walk, soup, triangular_lattice
from test_skeleton_builds import CHILD, GRID_RADII, TESTS, unit_grid

FUNCTIONS = ("guided", "minkowski")
STREET_OFFSETS = (0.0, 1e6, 1e12, 1e15, 1e17)
STREET_RADII = (1e-3, 1e-2, 0.1, 0.5, 2.0, 100.0)  # times the junction spacing
CHAIN_OFFSETS = (0.0, 1e6, 1.2345e15)


def street_graph(seed):
    """Node offsets and segments of a street graph, and its junction spacing."""
    rng = np.random.default_rng([seed, 23])
    columns, rows = (int(n) for n in rng.integers(2, 4, size=2))
    spacing = float(rng.uniform(20, 100))
    xs, ys, segments = [], [], []

    def node(x, y):
        xs.append(x)
        ys.append(y)
        return len(xs) - 1

    junctions = {
        (i, j): node(*(np.array([i, j]) * spacing + rng.uniform(-0.2, 0.2, 2) * spacing))
        for i in range(columns)
        for j in range(rows)
    }
    for (i, j), start in junctions.items():
        for neighbour in ((i + 1, j), (i, j + 1)):
            if neighbour not in junctions or rng.random() < 0.15:
                continue
            end = junctions[neighbour]
            pieces = int(rng.integers(1, 5))
            previous = start
            for k in range(1, pieces):
                t = k / pieces
                x = xs[start] + t * (xs[end] - xs[start]) + rng.uniform(-0.05, 0.05) * spacing
                y = ys[start] + t * (ys[end] - ys[start]) + rng.uniform(-0.05, 0.05) * spacing
                inner = node(x, y)
                segments.append((previous, inner))
                previous = inner
            segments.append((previous, end))
        if rng.random() < 0.2:
            angle = rng.uniform(0, 2 * np.pi)
            length = rng.uniform(0.2, 0.6) * spacing
            spur = node(xs[start] + length * np.cos(angle), ys[start] + length * np.sin(angle))
            segments.append((start, spur))
    return xs, ys, segments, spacing


def chain(seed, offset):
    """A chain along one direction whose inner nodes lie on the line or just off it."""
    rng = np.random.default_rng([seed, 29])
    count = int(rng.integers(3, 26))
    step = float(rng.uniform(5, 50))
    direction = (np.cos(a := rng.uniform(0, np.pi)), np.sin(a))
    off_line = (0.0, float(np.spacing(offset or 1.0)), 1e-9 * step, 1e-6 * step)[seed % 4]
    xs, ys = [], []
    for k in range(count + 1):
        wobble = off_line * rng.choice([-1.0, 1.0]) if 0 < k < count else 0.0
        xs.append(offset + k * step * direction[0] - wobble * direction[1])
        ys.append(-offset + k * step * direction[1] + wobble * direction[0])
    return xs, ys, [(k, k + 1) for k in range(count)], step


def inputs():
    """(family, xs, ys, segments, radius) of every input."""
    for seed in range(50):
        dx, dy, segments, spacing = street_graph(seed)
        for offset in STREET_OFFSETS:
            xs = [float(offset + d) for d in dx]
            ys = [float(-offset + d) for d in dy]
            for scale in STREET_RADII:
                yield f"streets at {offset:g}", xs, ys, segments, scale * spacing
    for seed in range(60):
        for offset in CHAIN_OFFSETS:
            xs, ys, segments, step = chain(seed, offset)
            for scale in (0.01, 0.3, 3.0, 30.0):
                yield f"chains at {offset:g}", xs, ys, segments, scale * step
    for columns in range(2, 9):
        for rows in range(2, 9):
            for radius in GRID_RADII:
                yield "unit grids", *unit_grid(columns, rows), radius
    rng = np.random.default_rng(28)
    for k in range(300):
        xs, ys, segments = soup(rng, int(rng.integers(3, 30)))
        yield "soups", xs.tolist(), ys.tolist(), segments, (0.3, 1.0, 3.0, 8.0)[k % 4]
    for n in range(3, 8):
        xs, ys, segments = triangular_lattice(n)
        for radius in (0.05, 0.1, 0.2, 0.3):
            yield "triangular lattices", xs.tolist(), ys.tolist(), segments, radius
    for rings in range(2, 5):
        for spokes in (5, 7, 8, 12):
            xs, ys, segments = polar_web(rings, spokes)
            for radius in (0.5, 1.0, 2.0, 4.0):
                yield "polar webs", xs.tolist(), ys.tolist(), segments, radius
    for _ in range(100):
        xs, ys, segments, extent = random_walk(rng, int(rng.integers(3, 12)))
        for share in (1e-12, 1e-10, 1e-6, 1e-3):
            yield "random walks", xs.tolist(), ys.tolist(), segments, share * extent


def run(case, calls, perturb, package, timeout):
    """'ok' with the digests of the calls, or what went wrong."""
    env = {**os.environ}
    env.pop("MALLOC_PERTURB_", None)
    if perturb:
        env["MALLOC_PERTURB_"] = str(perturb)
    if package:
        env["PYTHONPATH"] = package
    with tempfile.NamedTemporaryFile("w", suffix=".json") as file:
        json.dump([case], file)
        file.flush()
        try:
            done = subprocess.run(
                [sys.executable, "-c", CHILD, file.name, str(calls), "0", str(TESTS)],
                env=env,
                capture_output=True,
                text=True,
                timeout=timeout,
            )
        except subprocess.TimeoutExpired:
            return "over the limit", []
    if done.returncode < 0:
        return f"killed by {signal.Signals(-done.returncode).name}", []
    if done.returncode != 0:
        lines = done.stderr.strip().splitlines()
        return f"raised {lines[-1] if lines else done.returncode}", []
    (line,) = done.stdout.splitlines()
    calls = json.loads(line)
    broken = sorted({rule for _, _, rules in calls for rule in rules.split(",") if rule})
    outcome = f"output breaks {', '.join(broken)}" if broken else "ok"
    return outcome, [digest for digest, _, _ in calls]


def fuzz(case, package, timeout):
    """The outcomes of the plain process and of the perturbed one, and whether they agree."""
    plain, plain_digests = run(case, 1, None, package, timeout)
    perturbed, perturbed_digests = run(case, 2, 37 + len(case["segments"]) % 200, package, timeout)
    varied = len(set(plain_digests + perturbed_digests)) > 1
    return plain, perturbed, varied


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--package", help="the folder of an earlier build to run instead")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--timeout", type=float, default=300.0, help="seconds per process")
    parser.add_argument("--failures", help="write the inputs that failed to this JSON file")
    parser.add_argument("--limit", type=int, help="fuzz only the first N inputs")
    args = parser.parse_args()

    cases = []
    for family, xs, ys, segments, radius in inputs():
        for function in FUNCTIONS:
            case = {"function": function, "x": xs, "y": ys, "segments": segments}
            cases.append((family, {**case, "radius": float(radius)}))
    cases = cases[: 2 * args.limit] if args.limit else cases

    outcomes = collections.defaultdict(collections.Counter)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {
            pool.submit(fuzz, case, args.package, args.timeout): (c, case) for c, case in cases
        }
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            if done % 200 == 0:
                print(f"{done} of {len(cases)} calls fuzzed", file=sys.stderr, flush=True)
            family, case = futures[future]
            plain, perturbed, varied = future.result()
            for outcome in (plain, perturbed):
                outcomes[family, case["function"]][outcome] += 1
            if varied:
                outcomes[family, case["function"]]["ok, but other bytes"] += 1
            if plain != "ok" or perturbed != "ok" or varied:
                failures.append({**case, "family": family, "outcomes": [plain, perturbed]})

    print(f"{len(cases) // 2} inputs, {len(cases)} calls of a function, {2 * len(cases)} processes")
    for (family, function), counter in sorted(outcomes.items()):
        listed = ", ".join(f"{outcome}: {n}" for outcome, n in sorted(counter.items()))
        print(f"  {family:<22} {function:<9} {listed}")
    total = collections.Counter()
    for counter in outcomes.values():
        total.update(counter)
    print("all: " + ", ".join(f"{outcome}: {n}" for outcome, n in sorted(total.items())))
    if args.failures:
        with open(args.failures, "w") as file:
            json.dump(failures, file)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
