"""quelmo: CGAL-based spatial indexing and road-graph simplification.

The work is done by the extension module :mod:`quelmo.tavrel_core`.
"""

from . import tavrel_core

__all__ = ["tavrel_core"]
