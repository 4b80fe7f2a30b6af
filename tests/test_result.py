import collections
import types

import numpy as np
import pytest

from conftest import table


@pytest.fixture
def result(experimental):
    nodes = table([[1, 0.0, 0.0], [2, 1.0, 0.0]], 3)
    return experimental.simplify_graph_topological_cgal(nodes, table([[0, 1, 2]], 3))


def test_lineage_maps_start_empty(result):
    assert result.node_lineage == {}
    assert result.edge_lineage == {}


def test_graph_accepts_only_tuples(result):
    before = result.graph
    with pytest.raises(TypeError):
        result.graph = [1, 2]
    assert result.graph is before
    replacement = (1, "x")
    result.graph = replacement
    assert result.graph is replacement
    Pair = collections.namedtuple("Pair", "a b")
    named = Pair(3, 4)
    result.graph = named
    assert result.graph is named


@pytest.mark.parametrize(
    "value,expected",
    [
        ({1: [2, 3]}, {1: [2, 3]}),
        ({1: (2, 3)}, {1: [2, 3]}),
        ({1: range(2, 4)}, {1: [2, 3]}),
        ({True: [1]}, {1: [1]}),
        ({1: {5}}, {1: [5]}),
        ({-2147483648: [2147483647]}, {-2147483648: [2147483647]}),
        ({np.float32(3.7): [1]}, {3: [1]}),
        ({1: np.array([4, 5])}, {1: [4, 5]}),
        (types.MappingProxyType({7: [8]}), {7: [8]}),
    ],
)
def test_lineage_round_trip(result, value, expected):
    result.node_lineage = value
    assert result.node_lineage == expected
    assert all(
        type(k) is int and all(type(x) is int for x in v) for k, v in result.node_lineage.items()
    )


@pytest.mark.parametrize(
    "value",
    [
        {1.0: [2]},
        {1: [2.5]},
        {2147483648: [1]},
        {1: "23"},
        {1: [-2147483649]},
        [(1, [2])],
    ],
    ids=[
        "float-key",
        "float-element",
        "key-too-large",
        "string-value",
        "element-too-small",
        "list-of-pairs",
    ],
)
def test_refused_lineage_keeps_previous_content(result, value):
    result.edge_lineage = {4: [5, 6]}
    with pytest.raises(TypeError):
        result.edge_lineage = value
    assert result.edge_lineage == {4: [5, 6]}


def test_assignment_replaces_whole_map(result):
    result.node_lineage = {1: [2], 3: [4]}
    result.node_lineage = {5: []}
    assert result.node_lineage == {5: []}


def test_reading_returns_a_copy(result):
    result.edge_lineage = {1: [2]}
    read = result.edge_lineage
    read[1].append(3)
    read[9] = [9]
    assert result.edge_lineage == {1: [2]}
    assert result.edge_lineage is not result.edge_lineage


def test_no_other_attributes(result):
    with pytest.raises(AttributeError):
        result.other = 1
    for name in ("graph", "node_lineage", "edge_lineage"):
        with pytest.raises(AttributeError):
            delattr(result, name)
