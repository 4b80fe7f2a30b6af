import pathlib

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
