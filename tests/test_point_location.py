"""Point location through the Delaunay hierarchy: the bottom level of every triangulation that
the spatial queries, the clustering and the master engine build must be the triangulation that
plain one-at-a-time insertion from the default start face builds, down to the order of the faces
and of the vertices in each face. A small C++ program builds both and prints them."""

import subprocess
import sys

import numpy as np
import pytest

from conftest import compile_driver

DRIVER = r"""
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/row_triangulation.hpp"

using namespace tavrel;

template <typename Info>
using PlainTriangulation = InfoDelaunay<Info>;

std::vector<Point> read_points() {
  std::size_t n = 0;
  std::cin >> n;
  std::vector<Point> points;
  std::string x, y;
  for (std::size_t i = 0; i < n; ++i) {
    std::cin >> x >> y;
    points.emplace_back(std::strtod(x.c_str(), nullptr), std::strtod(y.c_str(), nullptr));
  }
  return points;
}

// Vertices in container order with their point and info, every face of the container in its
// order with the numbers of its vertices ("-" none), then the finite edges in iteration order.
template <typename Triangulation>
void describe(const Triangulation& t, const char* name) {
  std::unordered_map<const void*, long> number;
  std::unordered_map<const void*, long> face_number;
  std::printf("%s dimension %d vertices %zu\n", name, t.dimension(),
              static_cast<std::size_t>(t.number_of_vertices()));
  for (auto v = t.tds().vertices().begin(); v != t.tds().vertices().end(); ++v) {
    const long k = static_cast<long>(number.size());
    number[&*v] = k;
    if (t.is_infinite(typename Triangulation::Vertex_handle(v))) {
      std::printf("%s v %ld infinite\n", name, k);
    } else {
      std::printf("%s v %ld %a %a %lld\n", name, k, v->point().x(), v->point().y(),
                  static_cast<long long>(v->info()));
    }
  }
  for (auto f = t.tds().faces().begin(); f != t.tds().faces().end(); ++f) {
    const long k = static_cast<long>(face_number.size());
    face_number[&*f] = k;
    std::printf("%s f", name);
    for (int i = 0; i < 3; ++i) {
      const auto v = f->vertex(i);
      if (v == typename Triangulation::Vertex_handle()) {
        std::printf(" -");
      } else {
        std::printf(" %ld", number.at(&*v));
      }
    }
    std::printf("\n");
  }
  for (auto e = t.finite_edges_begin(); e != t.finite_edges_end(); ++e) {
    std::printf("%s e %ld %d\n", name, face_number.at(&*e->first), e->second);
  }
}

// The clusters the plain way: insertion from the default start, rows found through an ordered
// point map, and every earlier row of a point joined to the row that the map holds for it.
int plain_clusters(const std::vector<Point>& points, double threshold) {
  const auto n = static_cast<std::int32_t>(points.size());
  InfoDelaunay<std::int32_t> t;
  std::map<Point, std::int32_t> row_of;
  for (std::int32_t row = 0; row < n; ++row) {
    t.insert(points[row]);
    row_of[points[row]] = row;
  }
  std::vector<std::int32_t> parent = singleton_parents(n);
  const FindRoot find_root(parent);
  const double t2 = threshold * threshold;
  for (auto e = t.finite_edges_begin(); e != t.finite_edges_end(); ++e) {
    const Point& a = e->first->vertex((e->second + 1) % 3)->point();
    const Point& b = e->first->vertex((e->second + 2) % 3)->point();
    const double d2 = (a.x() - b.x()) * (a.x() - b.x()) + (a.y() - b.y()) * (a.y() - b.y());
    if (d2 <= t2) {
      const std::int32_t ra = find_root(row_of.at(a));
      const std::int32_t rb = find_root(row_of.at(b));
      if (ra != rb) parent[ra] = rb;
    }
  }
  for (std::int32_t row = 0; row < n; ++row) {
    const std::int32_t last = row_of.at(points[row]);
    if (last != row && 0.0 <= t2) parent[row] = find_root(last);
  }
  for (const auto& [root, members] : group_by_root(find_root, n)) {
    for (const std::int32_t m : members) std::printf(" %d", m);
    std::printf("\n");
  }
  return 0;
}

template <typename Info>
int compare_builds(const std::vector<Point>& points) {
  PlainTriangulation<Info> plain;
  std::map<Point, std::int32_t> last_row;
  for (std::size_t row = 0; row < points.size(); ++row) {
    plain.insert(points[row])->info() = static_cast<Info>(row);
    last_row[points[row]] = static_cast<std::int32_t>(row);
  }
  InfoTriangulation<Info> located;
  insert_located(
      located, points.size(), [&points](std::size_t row) { return points[row]; },
      [](std::size_t row, typename InfoTriangulation<Info>::Vertex_handle v, bool) {
        v->info() = static_cast<Info>(row);
      });
  // The info names the last row of each point, as an ordered point map would.
  for (auto v = located.finite_vertices_begin(); v != located.finite_vertices_end(); ++v) {
    if (static_cast<std::int64_t>(v->info()) != last_row.at(v->point())) return 1;
  }
  if (!located.is_valid()) return 2;
  describe(plain, "plain");
  describe(located, "located");
  return 0;
}

// Epick, counting the x comparisons and the orientation tests that the triangulation makes: a
// walk along a line makes a few x comparisons per vertex it passes, a walk in the plane a few
// orientation tests per face.
long x_comparisons = 0;
long orientation_tests = 0;

struct CountingKernel : CGAL::Epick {
  struct Compare_x_2 {
    CGAL::Comparison_result operator()(const Point& p, const Point& q) const {
      ++x_comparisons;
      return CGAL::compare_x(p, q);
    }
  };
  struct Orientation_2 {
    CGAL::Orientation operator()(const Point& p, const Point& q, const Point& r) const {
      ++orientation_tests;
      return CGAL::orientation(p, q, r);
    }
  };
  Compare_x_2 compare_x_2_object() const { return {}; }
  Orientation_2 orientation_2_object() const { return {}; }
};

using CountingTriangulation = DelaunayHierarchy<CGAL::Delaunay_triangulation_2<
    CountingKernel,
    CGAL::Triangulation_data_structure_2<
        CGAL::Triangulation_hierarchy_vertex_base_2<
            CGAL::Triangulation_vertex_base_with_info_2<std::int32_t, CountingKernel>>,
        CGAL::Triangulation_face_base_2<CountingKernel>>>>;

// Prints the dimension, the vertex count, then the x comparisons and orientation tests spent on
// the rows from `first` on.
int count_comparisons(const std::vector<Point>& points, std::size_t first) {
  CountingTriangulation triangulation;
  long x_before = 0;
  long orientation_before = 0;
  const auto start_counting = [&] {
    x_before = x_comparisons;
    orientation_before = orientation_tests;
  };
  if (first == 0) start_counting();
  insert_located(
      triangulation, points.size(), [&points](std::size_t row) { return points[row]; },
      [&](std::size_t row, CountingTriangulation::Vertex_handle, bool) {
        if (row + 1 == first) start_counting();
      });
  if (!triangulation.is_valid()) return 2;
  std::printf("%d %zu %ld %ld\n", triangulation.dimension(),
              static_cast<std::size_t>(triangulation.number_of_vertices()),
              x_comparisons - x_before, orientation_tests - orientation_before);
  return 0;
}

// Per level from the bottom up: its dimension, its vertex count and how many of its vertices lie
// on the line through the first two points; after a check of every level and of the links
// between them.
int describe_levels(const std::vector<Point>& points) {
  PointTriangulation triangulation;
  insert_rows(
      static_cast<std::int32_t>(points.size()),
      [&points](std::int32_t row) { return points[row]; }, triangulation);
  if (!triangulation.is_valid()) return 2;
  for (int k = 0; k <= PointTriangulation::kUpperLevels; ++k) {
    const auto& level = triangulation.level(k);
    std::size_t on_line = 0;
    for (auto v = level.finite_vertices_begin(); v != level.finite_vertices_end(); ++v) {
      if (CGAL::collinear(points[0], points[1], v->point())) ++on_line;
    }
    std::printf("%d %zu %zu\n", level.dimension(),
                static_cast<std::size_t>(level.number_of_vertices()), on_line);
  }
  return 0;
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::vector<Point> points = read_points();
  if (mode == "rows32") return compare_builds<std::int32_t>(points);
  if (mode == "rows64") return compare_builds<std::int64_t>(points);
  if (mode == "clusters") return plain_clusters(points, std::strtod(argv[2], nullptr));
  if (mode == "count") return count_comparisons(points, argc > 2 ? std::stoul(argv[2]) : 0);
  if (mode == "levels") return describe_levels(points);
  return 3;
}
"""


@pytest.fixture(scope="module")
def driver(tmp_path_factory):
    program = compile_driver(
        tmp_path_factory, "point_location", DRIVER, flags=("-O2",), with_cgal=True
    )

    def run(mode, points, *arguments):
        points = np.asarray(points, dtype=np.float64).reshape(-1, 2)
        text = f"{len(points)}\n" + "".join(f"{x.hex()} {y.hex()}\n" for x, y in points.tolist())
        done = subprocess.run(
            [str(program), mode, *arguments],
            input=text,
            capture_output=True,
            text=True,
            timeout=120,
        )
        assert done.returncode == 0, f"driver failed with {done.returncode}: {done.stderr}"
        return done.stdout

    return run


def build_descriptions(output):
    """The plain build's and the located build's description, as two lists of lines."""
    plain, located = [], []
    for line in output.splitlines():
        name, rest = line.split(" ", 1)
        (plain if name == "plain" else located).append(rest)
    return plain, located


def shuffled(rng, points):
    points = np.asarray(points, dtype=np.float64).reshape(-1, 2)
    return points[rng.permutation(len(points))]


def integer_grid(side):
    g = np.arange(side, dtype=np.float64)
    return np.array(np.meshgrid(g, g)).reshape(2, -1).T


def line_then_strip(rng, n, m, in_order=False, both_sides=False):
    """n points exactly on one line (in random order, or in order along it), then m points in a
    strip beside it (or on both sides), 0.5 to 2.5 away; neighbours on the line are 0.9 apart."""
    t = np.arange(float(n)) if in_order else rng.permutation(n).astype(np.float64)
    along = rng.uniform(0, n, m)
    away = rng.uniform(0.5, 2.5, m) * (rng.choice([-1.0, 1.0], m) if both_sides else 1.0)
    normal = np.array([0.5, 0.75]) / np.hypot(0.5, 0.75)
    return np.vstack(
        [
            np.column_stack([t * 0.75 - 3.0, t * -0.5]),
            np.column_stack([along * 0.75 - 3.0, along * -0.5]) + away[:, None] * normal,
        ]
    )


def point_sets():
    """Random and degenerate point sets, the larger ones large enough for the hierarchy to have
    levels above the bottom one (about one point in 30 goes up a level)."""
    rng = np.random.default_rng(20261216)
    signed_zero = [[x, y] for x in (-1.0, -0.0, 0.0, 1.0) for y in (-0.0, 0.0, 2.0)]
    circle = [[x, y] for x in range(-25, 26) for y in range(-25, 26) if x * x + y * y == 625]
    line = np.column_stack([np.arange(400.0), np.arange(400.0) * 0.5 + 0.25])
    uniform = rng.uniform(-1, 1, size=(30000, 2))
    centred = integer_grid(30) - 15
    steps = np.arange(-2500.0, 2500.0)
    vertical = np.column_stack([np.zeros(600), rng.integers(-200, 200, 600)])
    vertical[rng.random(600) < 0.5, 0] = -0.0
    return {
        "uniform": uniform,
        "uniform with repeats": np.vstack([uniform[:3000], uniform[rng.integers(0, 3000, 800)]]),
        "integer grid": shuffled(rng, integer_grid(160)),
        "grid in row order": integer_grid(60),
        "small grid, many repeats": rng.integers(0, 9, size=(3000, 2)),
        "grid with signed zeros": shuffled(
            rng, np.vstack([centred, np.where(centred == 0, -0.0, centred)])
        ),
        "signed zeros": signed_zero * 3,
        "cocircular": shuffled(rng, circle * 40 + [[0, 0]] * 5),
        "collinear": shuffled(rng, line),
        "collinear then a plane": np.vstack([shuffled(rng, line), uniform[:2000] * 100]),
        # Exactly collinear sets stay one-dimensional until the end or until a point leaves
        # their line; every one of them is located on the line.
        "long line": shuffled(rng, np.column_stack([steps * 0.75 - 3.0, steps * -0.5])),
        "line in order": np.column_stack([steps, steps * 3.0 + 1.0])[:2000],
        "line in reverse order": np.column_stack([steps, np.full_like(steps, 7.0)])[::-1][:2000],
        "line from both ends": np.column_stack([np.concatenate([steps, -steps]), -np.ones(10000)])[
            np.argsort(np.abs(np.concatenate([steps, -steps])), kind="stable")[::-1]
        ][:3000],
        "vertical line, repeats and signed zeros": vertical,
        "line, one point off it, the line again": np.vstack(
            [shuffled(rng, line)[:200], [[5.0, -9.0]], shuffled(rng, line), [[5.0, 30.0]]]
        ),
        "line, then its own points off the line": np.vstack(
            [shuffled(rng, line)[:300], shuffled(rng, line)[:50] + [0.0, 1.0], line[::3]]
        ),
        "line then a strip beside it": line_then_strip(rng, 6000, 1500),
        "line in order then a strip": line_then_strip(rng, 3000, 3000, in_order=True),
        "line then a strip on both sides": line_then_strip(rng, 4000, 1200, both_sides=True),
        "nearly collinear": shuffled(rng, np.column_stack([steps * 0.1, steps * 0.3])),
        "one point": [[3.5, -2.0]],
        "two points": [[0.0, 0.0], [1.0, 1.0]],
        "two equal points": [[-0.0, 1.0], [0.0, 1.0]],
        "tiny differences": [[0.0, 0.0], [5e-324, 0.0], [0.0, 5e-324], [1e-300, 1e-300]] * 5,
    }


POINT_SETS = point_sets()
NODE_ID_SETS = (
    "uniform",
    "integer grid",
    "collinear then a plane",
    "line then a strip beside it",
    "signed zeros",
    "long line",
    "vertical line, repeats and signed zeros",
)


@pytest.mark.parametrize(
    "mode, name",
    [("rows32", name) for name in POINT_SETS] + [("rows64", name) for name in NODE_ID_SETS],
)
def test_located_insertion_builds_the_plain_triangulation(driver, mode, name):
    plain, located = build_descriptions(driver(mode, POINT_SETS[name]))
    assert len(plain) > 1
    assert located == plain


@pytest.mark.parametrize(
    "name, line",
    [
        ("random order", lambda rng, t: rng.permutation(t)),
        (
            "from both ends inwards",
            lambda rng, t: np.stack([t[: len(t) // 2], t[::-1][: len(t) // 2]], 1).ravel(),
        ),
        ("with repeats", lambda rng, t: rng.permutation(np.concatenate([t, t[: len(t) // 2]]))),
    ],
)
def test_points_on_a_line_are_located_without_a_walk(driver, name, line):
    # A walk along the line passes half of its vertices on average, so n points in random order
    # would cost about n * n / 4 comparisons; a search costs a few per point.
    n = 20000
    t = line(np.random.default_rng(11), np.arange(float(n)))
    points = np.column_stack([t * 0.25 - 7.0, t * 3.0])
    dimension, vertices, comparisons, _ = map(int, driver("count", points).split())
    assert (dimension, vertices) == (1, n)
    assert comparisons < 10 * len(points)


@pytest.mark.parametrize("in_order", [False, True], ids=["line in random order", "line in order"])
def test_points_after_a_line_are_located_through_the_levels(driver, in_order):
    # The levels above the bottom hold the line's points too, so each point of the strip is
    # located from its nearest vertex a level up, at a cost that grows with the logarithm of
    # the number of points. Located from the bottom's default start, or through levels that
    # hold the strip alone, a strip point costs over a thousand orientation tests here.
    n, m = 40000, 8000
    points = line_then_strip(np.random.default_rng(12), n, m, in_order)
    dimension, vertices, _, orientations = map(int, driver("count", points, str(n)).split())
    assert (dimension, vertices) == (2, n + m)
    assert orientations < 500 * m


def level_description(driver, points):
    return [tuple(map(int, line.split())) for line in driver("levels", points).splitlines()]


def test_levels_above_a_line_hold_its_points(driver):
    n = 60000
    levels = level_description(driver, line_then_strip(np.random.default_rng(13), n, 0))
    assert levels[0] == (1, n, n)
    # About one vertex in 30 goes up from each level to the next.
    assert levels[1][0] == 1 and n / 60 < levels[1][1] < n / 15 and levels[1][2] == levels[1][1]
    assert levels[2][0] == 1 and 20 < levels[2][1] < 200 and levels[2][2] == levels[2][1]
    assert all(count <= 20 for _, count, _ in levels[3:])


def test_the_point_that_leaves_the_line_makes_every_level_planar(driver):
    # Drawn a level like any other, that point would leave the levels above it on the line,
    # where they guide no location until a later point off the line goes that far up.
    n = 60000
    points = line_then_strip(np.random.default_rng(14), n, 50)
    levels = level_description(driver, points)
    assert levels[0][:2] == (2, n + 50)
    for dimension, count, on_line in levels[1:3]:
        assert dimension == 2 and count > on_line > 20


CLUSTER_CASES = [
    ("uniform", 0.01),
    ("uniform with repeats", 0.02),
    ("integer grid", 1.0),
    ("grid in row order", 1.0),
    ("small grid, many repeats", 1.0),
    ("small grid, many repeats", 0.0),
    ("grid with signed zeros", 1.5),
    ("signed zeros", 1.0),
    ("cocircular", 10.0),
    ("collinear", 1.2),
    ("collinear then a plane", 3.0),
    ("long line", 0.9),
    ("long line", 0.5),
    ("vertical line, repeats and signed zeros", 0.0),
    ("vertical line, repeats and signed zeros", 1.0),
    ("line, one point off it, the line again", 1.2),
    ("line then a strip beside it", 1.0),
    ("line then a strip on both sides", 1.5),
    ("one point", 1.0),
    ("two points", 2.0),
    ("two equal points", 0.0),
    ("tiny differences", 0.0),
    ("tiny differences", float("nan")),
    ("uniform with repeats", float("inf")),
]


@pytest.mark.parametrize("name, threshold", CLUSTER_CASES)
def test_clusters_are_those_of_plain_insertion(driver, core, name, threshold):
    points = np.asarray(POINT_SETS[name], dtype=np.float64).reshape(-1, 2)
    if len(points) > 10000:
        points = points[:10000]
    expected = [
        [int(m) for m in line.split()]
        for line in driver("clusters", points, threshold.hex()).splitlines()
    ]
    assert core.find_clusters_cgal(points, threshold) == expected


def test_cluster_order_is_the_same_in_every_call(core):
    points = np.random.default_rng(77).uniform(0, 1, size=(3000, 2))
    first = core.find_clusters_cgal(points, 0.012)
    assert 100 < len(first) < 2900
    assert all(core.find_clusters_cgal(points, 0.012) == first for _ in range(40))


def test_cluster_order_is_the_same_in_another_process(core, tmp_path):
    points = np.random.default_rng(78).uniform(0, 1, size=(2000, 2))
    code = (
        "import sys, numpy as np\n"
        "from quelmo import tavrel_core\n"
        "points = np.random.default_rng(78).uniform(0, 1, size=(2000, 2))\n"
        "print(tavrel_core.find_clusters_cgal(points, 0.015))\n"
    )
    expected = repr(core.find_clusters_cgal(points, 0.015))
    for _ in range(2):
        # Away from the source tree, whose quelmo folder has no built module.
        done = subprocess.run(
            [sys.executable, "-c", code], capture_output=True, text=True, timeout=120, cwd=tmp_path
        )
        assert done.returncode == 0, done.stderr
        assert done.stdout.strip() == expected


def test_geometric_numbering_is_the_same_in_every_call(experimental):
    rng = np.random.default_rng(79)
    xy = rng.uniform(0, 100, size=(1500, 2))
    nodes = np.column_stack([np.arange(1500), xy])  # isolated nodes: every one is a key node
    segments = np.zeros((0, 3))
    first = experimental.simplify_graph_geometric_cgal(nodes, segments, 1.5).graph
    assert 100 < len(first[0]) < 1400
    for _ in range(20):
        assert experimental.simplify_graph_geometric_cgal(nodes, segments, 1.5).graph == first


# --- equal points ------------------------------------------------------------------------------

NAN = float("nan")
INF = float("inf")


@pytest.mark.parametrize(
    "points, threshold, expected",
    [
        ([[0, 0], [1, 0], [0, 0]], 2.0, [[0, 1, 2]]),
        # The root of a point's rows is the row its vertex names, the last one: [0, 2] has root
        # 2 and so comes after [1].
        ([[0, 0], [1, 0], [0, 0]], 0.5, [[1], [0, 2]]),
        ([[0, 0], [1, 0], [0, 0]], NAN, [[0], [1], [2]]),
        ([[3, 3]] * 3, 0.0, [[0, 1, 2]]),
        ([[3, 3]] * 3, 1.0, [[0, 1, 2]]),
        ([[3, 3]] * 3, INF, [[0, 1, 2]]),
        ([[3, 3]] * 3, -0.0, [[0, 1, 2]]),
        ([[3, 3]] * 3, NAN, [[0], [1], [2]]),
        ([[0.0, -0.0], [-0.0, 0.0], [0.0, 0.0]], 0.0, [[0, 1, 2]]),
        ([[5, 5], [0, 0], [5, 5], [9, 0], [0, 0], [5, 5]], 0.0, [[3], [1, 4], [0, 2, 5]]),
    ],
)
def test_equal_points_are_one_cluster(core, points, threshold, expected):
    assert core.find_clusters_cgal(points, threshold) == expected


def test_equal_points_join_the_cluster_of_their_neighbours(core):
    # Row 3 repeats row 0; rows 0, 1, 2 form a chain; row 4 is far away.
    points = [[0, 0], [1, 0], [2, 0], [0, 0], [50, 50], [50, 50]]
    clusters = core.find_clusters_cgal(points, 1.0)
    assert sorted(clusters) == [[0, 1, 2, 3], [4, 5]]


def test_points_without_equals_keep_their_clusters(core):
    # Equal points only add rows to clusters: removing the repeats gives the same partition of
    # the remaining rows as before, and each repeat sits with its original.
    rng = np.random.default_rng(81)
    distinct = rng.integers(0, 40, size=(600, 2)).astype(np.float64)
    distinct = np.unique(distinct, axis=0)[rng.permutation(len(np.unique(distinct, axis=0)))]
    repeats = rng.integers(0, len(distinct), size=200)
    points = np.vstack([distinct, distinct[repeats]])
    alone = core.find_clusters_cgal(distinct, 1.0)
    together = core.find_clusters_cgal(points, 1.0)
    label = {m: k for k, cluster in enumerate(together) for m in cluster}
    assert {frozenset(c) for c in alone} == {
        frozenset(m for m in c if m < len(distinct)) for c in together
    }
    assert all(label[len(distinct) + i] == label[int(r)] for i, r in enumerate(repeats))


def test_geometric_merges_key_nodes_at_equal_coordinates(experimental):
    nodes = np.array([[10, 2.0, 3.0], [11, 2.0, 3.0], [12, 2.0, 3.0], [13, 40.0, 0.0]])
    for threshold in (0.0, 1.0):
        nodes_out, edges = experimental.simplify_graph_geometric_cgal(
            nodes, np.zeros((0, 3)), threshold
        ).graph
        assert sorted(n[1:] for n in nodes_out) == [(2.0, 3.0), (40.0, 0.0)]
        assert sorted(n[0] for n in nodes_out) == [0, 1]
    nodes_out, _ = experimental.simplify_graph_geometric_cgal(nodes, np.zeros((0, 3)), NAN).graph
    assert len(nodes_out) == 4


def test_geometric_links_merged_equal_key_nodes_once(experimental):
    # Two dead ends at one point, each joined to the junction at (10, 0) by its own chain: one
    # node for the pair and one edge from it to the junction.
    nodes = [[1, 0, 0], [2, 0, 0], [3, 10, 0], [4, 5, 1], [5, 5, -1], [6, 20, 0]]
    segments = [[0, 1, 4], [1, 4, 3], [2, 2, 5], [3, 5, 3], [4, 3, 6]]
    nodes_out, edges = experimental.simplify_graph_geometric_cgal(
        np.array(nodes, dtype=np.float64), np.array(segments, dtype=np.float64), 0.1
    ).graph
    position = {n[0]: n[1:] for n in nodes_out}
    assert sorted(position.values()) == [(0.0, 0.0), (10.0, 0.0), (20.0, 0.0)]
    assert sorted(sorted((position[e[1]], position[e[2]])) for e in edges) == [
        [(0.0, 0.0), (10.0, 0.0)],
        [(10.0, 0.0), (20.0, 0.0)],
    ]
