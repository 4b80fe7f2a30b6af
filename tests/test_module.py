import json
import pathlib
import shutil
import subprocess
import sys

import pytest

import quelmo
from quelmo import tavrel_core

TOP_LEVEL = [
    "match_point",
    "find_clusters_cgal",
    "match_segment",
    "simplify_graph_tavrel_master_cgal",
]
EXPERIMENTAL = [
    "simplify_graph_topological_cgal",
    "simplify_graph_geometric_cgal",
    "simplify_graph_parallel_cgal",
    "simplify_graph_minkowski_cgal",
    "minkowski_guided_simplify",
]


def test_module_docstring_and_name():
    assert tavrel_core.__doc__ == "TAVREL Core - CGAL-based spatial indexing & graph simplification"
    assert tavrel_core.__name__ == "quelmo.tavrel_core"
    assert quelmo.tavrel_core is tavrel_core


def test_experimental_submodule():
    sub = tavrel_core._experimental
    assert sub.__doc__ == (
        "Legacy & experimental algorithms for benchmarking. Not part of the public API."
    )
    assert sub.__name__ == "quelmo.tavrel_core._experimental"
    assert sub.__file__ == tavrel_core.__file__
    assert sys.modules["quelmo.tavrel_core._experimental"] is sub


def test_functions_live_in_their_own_module():
    sub = tavrel_core._experimental
    assert [n for n in vars(tavrel_core) if n in TOP_LEVEL] == TOP_LEVEL
    assert [n for n in vars(sub) if n in EXPERIMENTAL] == EXPERIMENTAL
    for name in TOP_LEVEL:
        assert not hasattr(sub, name)
    for name in EXPERIMENTAL:
        assert not hasattr(tavrel_core, name)


@pytest.mark.parametrize("name", TOP_LEVEL + EXPERIMENTAL)
def test_registered_functions_have_no_text_signature(name):
    owner = tavrel_core if name in TOP_LEVEL else tavrel_core._experimental
    func = getattr(owner, name)
    assert func.__text_signature__ is None
    assert func.__module__ == owner.__name__
    assert func.__doc__.startswith(name + "(")


def test_result_class_cannot_be_constructed():
    cls = tavrel_core.SimplificationResult
    with pytest.raises(
        TypeError, match=r"^quelmo\.tavrel_core\.SimplificationResult: No constructor defined!$"
    ):
        cls()
    assert cls.__doc__ is None
    assert cls.__qualname__ == "SimplificationResult"
    assert cls.__module__ == "quelmo.tavrel_core"
    assert hasattr(cls, "_pybind11_conduit_v1_")
    for prop in ("graph", "node_lineage", "edge_lineage"):
        assert isinstance(getattr(cls, prop), property)


def test_reimport_returns_the_cached_module():
    tavrel_core.some_attribute_set_by_a_test = 42
    try:
        del sys.modules["quelmo.tavrel_core"]
        import importlib

        again = importlib.import_module("quelmo.tavrel_core")
        assert again is tavrel_core
        assert again.some_attribute_set_by_a_test == 42
    finally:
        sys.modules["quelmo.tavrel_core"] = tavrel_core
        del tavrel_core.some_attribute_set_by_a_test


def test_module_finds_gmp_and_mpfr_beside_it():
    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("readelf is not installed")
    so = pathlib.Path(tavrel_core.__file__)
    dynamic = subprocess.run(
        [readelf, "-d", str(so)], check=True, capture_output=True, text=True
    ).stdout
    runpath = [line for line in dynamic.splitlines() if "(RUNPATH)" in line]
    assert runpath and "[$ORIGIN/quelmo.libs]" in runpath[0]
    libs = so.parent / "quelmo.libs"
    names = sorted(p.name for p in libs.iterdir())
    assert any(n.startswith("libgmp.so.") for n in names)
    assert any(n.startswith("libmpfr.so.") for n in names)


def test_imports_from_the_repository_root():
    # The sources of the package live in src/quelmo, so the root holds no folder that would
    # shadow the installed package.
    root = pathlib.Path(__file__).resolve().parent.parent
    done = subprocess.run(
        [sys.executable, "-c", "import quelmo.tavrel_core as t; print(t.__file__)"],
        cwd=root,
        capture_output=True,
        text=True,
    )
    assert done.returncode == 0, done.stderr
    assert pathlib.Path(done.stdout.strip()).resolve() == pathlib.Path(tavrel_core.__file__)


def _python312():
    for candidate in sorted(pathlib.Path.home().glob(".pyenv/versions/3.12.*/bin/python3.12")):
        return str(candidate)
    return shutil.which("python3.12")


def test_module_refuses_another_interpreter():
    python = _python312()
    if python is None:
        pytest.skip("no Python 3.12 on this machine")
    code = (
        "import importlib.util, sys\n"
        f"spec = importlib.util.spec_from_file_location('tavrel_core', {tavrel_core.__file__!r})\n"
        "try:\n"
        "    importlib.util.module_from_spec(spec)\n"
        "except ImportError as e:\n"
        "    print(e); sys.exit(3)\n"
    )
    done = subprocess.run([python, "-c", code], capture_output=True, text=True)
    assert done.returncode == 3, done.stderr
    message = done.stdout.strip()
    # Python 3.12's loader refuses the file before the module's own version check can run
    # (a 3.13-only symbol is missing); where the check does run, its text is fixed.
    if "undefined symbol" not in message:
        assert message.startswith(
            "Python version mismatch: module was compiled for Python 3.13, "
            "but the interpreter version is incompatible: 3.12"
        )


# The module is built with CGAL's single-threaded configuration (CMakeLists.txt), which holds only
# while no two threads can run its code at once: every call keeps the interpreter lock, and the
# module declares neither support for sub-interpreters nor for running without the lock.
SLOTS_SCRIPT = r"""
import ctypes, json, sys

class Slot(ctypes.Structure):
    _fields_ = [("slot", ctypes.c_int), ("value", ctypes.c_void_p)]

class Definition(ctypes.Structure):
    _fields_ = [("ob_refcnt", ctypes.c_ssize_t), ("ob_type", ctypes.c_void_p),
                ("m_init", ctypes.c_void_p), ("m_index", ctypes.c_ssize_t),
                ("m_copy", ctypes.c_void_p), ("m_name", ctypes.c_char_p),
                ("m_doc", ctypes.c_char_p), ("m_size", ctypes.c_ssize_t),
                ("m_methods", ctypes.c_void_p), ("m_slots", ctypes.POINTER(Slot))]

init = ctypes.PyDLL(sys.argv[1]).PyInit_tavrel_core
init.restype = ctypes.POINTER(Definition)
definition = init().contents
slots, k = [], 0
while definition.m_slots[k].slot != 0:
    slots.append((definition.m_slots[k].slot, definition.m_slots[k].value or 0))
    k += 1
print(json.dumps([definition.m_name.decode(), slots]))
"""

# CPython 3.13's slot numbers, and the value that says sub-interpreters are not supported.
PY_MOD_CREATE, PY_MOD_EXEC, PY_MOD_MULTIPLE_INTERPRETERS = 1, 2, 3
PY_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED = 0


def test_module_definition_refuses_sub_interpreters_and_claims_no_run_without_the_lock():
    done = subprocess.run(
        [sys.executable, "-c", SLOTS_SCRIPT, tavrel_core.__file__],
        capture_output=True,
        text=True,
        check=True,
    )
    name, slots = json.loads(done.stdout)
    assert name == "tavrel_core"
    # Create, exec and the sub-interpreter slot, in this order; no Py_mod_gil slot.
    assert [slot for slot, _ in slots] == [
        PY_MOD_CREATE,
        PY_MOD_EXEC,
        PY_MOD_MULTIPLE_INTERPRETERS,
    ]
    assert slots[2][1] == PY_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED


SUB_INTERPRETER_SCRIPT = r"""
import _interpreters
interpreter = _interpreters.create("isolated")
failure = _interpreters.exec(interpreter, "import quelmo.tavrel_core")
print(failure.type.__name__ if failure else "imported", failure.msg if failure else "")
"""


def test_sub_interpreter_with_a_lock_of_its_own_cannot_import_the_module():
    pytest.importorskip("_interpreters")
    done = subprocess.run(
        [sys.executable, "-c", SUB_INTERPRETER_SCRIPT], capture_output=True, text=True, check=True
    )
    assert done.stdout.strip() == (
        "ImportError module quelmo.tavrel_core does not support loading in subinterpreters"
    )
