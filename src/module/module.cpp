/*
 * Builds the Python extension module tavrel_core with pybind11. It exposes a result class whose
 * graph tuple and two lineage maps are read/write attributes. Four top-level functions wrap the
 * spatial and master routines, and a private _experimental submodule holds five more simplifiers.
 * PYBIND11_MODULE only forwards to register_bindings, so every attribute is added there.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "module/functions.hpp"
#include "module/simplification_result.hpp"

namespace py = pybind11;

namespace tavrel {

// Registration only; the order below is the order in which the attributes appear, and the
// class comes before the functions so that their signatures name it.
void register_bindings(py::module_& m) {
  m.doc() = "TAVREL Core - CGAL-based spatial indexing & graph simplification";

  // With stl.h included, each lineage map reaches Python as a converted dict. Changing the dict in
  // place leaves the C++ field as it was, so callers must assign the whole attribute.
  py::class_<SimplificationResult>(m, "SimplificationResult")
      .def_readwrite("graph", &SimplificationResult::graph)
      .def_readwrite("node_lineage", &SimplificationResult::node_lineage)
      .def_readwrite("edge_lineage", &SimplificationResult::edge_lineage);

  // The py::arg names become Python keyword names, so renaming one breaks callers that pass it by
  // keyword.
  m.def("match_point", &spatial::match_point,
        "Encuentra el punto objetivo más cercano para cada punto de consulta.",
        py::arg("query_points"), py::arg("target_points"));
  m.def("find_clusters_cgal", &spatial::find_clusters_cgal,
        "Encuentra clústeres de puntos dentro de un umbral (O(N log N)).", py::arg("points"),
        py::arg("threshold"));
  m.def("match_segment", &spatial::match_segment,
        "Encuentra el segmento de línea más cercano mediante AABB Tree (O(N log M)).",
        py::arg("query_points"), py::arg("segments"));
  // Python callers that pass arguments by position depend on this order of the six arguments.
  m.def("simplify_graph_tavrel_master_cgal", &master::simplify_graph_tavrel_master_cgal,
        "Motor Maestro Híbrido TAVREL: Simplificación topológica vectorial y geométrica de "
        "Voronoi.",
        py::arg("nodes"), py::arg("segments"), py::arg("angulo_maximo_desviacion"),
        py::arg("factor_ajuste"), py::arg("factor_epsilon"), py::arg("with_index"));

  // Reached from Python as tavrel_core._experimental.
  py::module_ experimental = m.def_submodule(
      "_experimental",
      "Legacy & experimental algorithms for benchmarking. Not part of the public API.");

  experimental.def("simplify_graph_topological_cgal",
                   &tavrel::experimental::simplify_graph_topological_cgal,
                   "Simplifica un grafo eliminando nodos de grado 2 (C++).", py::arg("nodes"),
                   py::arg("segments"));
  experimental.def("simplify_graph_geometric_cgal",
                   &tavrel::experimental::simplify_graph_geometric_cgal,
                   "Simplifica un grafo fusionando intersecciones cercanas (C++).",
                   py::arg("nodes"), py::arg("segments"), py::arg("threshold"));
  experimental.def(
      "simplify_graph_parallel_cgal", &tavrel::experimental::simplify_graph_parallel_cgal,
      "Simplifica un grafo fusionando segmentos paralelos (e.g., doble calzada) (C++).",
      py::arg("nodes"), py::arg("segments"), py::arg("distance_threshold"),
      py::arg("angle_threshold_deg"));
  experimental.def("simplify_graph_minkowski_cgal",
                   &tavrel::experimental::simplify_graph_minkowski_cgal,
                   "Simplifica un grafo usando Minkowski Buffers y Straight Skeleton "
                   "vectorial (C++).",
                   py::arg("nodes"), py::arg("segments"), py::arg("radius"));
  experimental.def("minkowski_guided_simplify", &tavrel::experimental::minkowski_guided_simplify,
                   "Esqueletización guiada por topología", py::arg("nodes_x"), py::arg("nodes_y"),
                   py::arg("seg_start"), py::arg("seg_end"), py::arg("radius"));
}

}  // namespace tavrel

// The name tavrel_core must match the built library's file name, or Python cannot import it.
PYBIND11_MODULE(tavrel_core, m) { tavrel::register_bindings(m); }
