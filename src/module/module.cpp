#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "module/api.hpp"
#include "module/simplification_result.hpp"

namespace py = pybind11;

namespace tavrel {

// Registration only; the order below is the order in which the attributes appear, and the
// class comes before the functions so that their signatures name it.
void register_bindings(py::module_& m) {
  m.doc() = "TAVREL Core - CGAL-based spatial indexing & graph simplification";

  py::class_<SimplificationResult>(m, "SimplificationResult")
      .def_readwrite("graph", &SimplificationResult::graph)
      .def_readwrite("node_lineage", &SimplificationResult::node_lineage)
      .def_readwrite("edge_lineage", &SimplificationResult::edge_lineage);

  m.def("simplify_graph_tavrel_master_cgal", &simplify_graph_tavrel_master_cgal,
        "Motor Maestro Híbrido TAVREL: Simplificación topológica vectorial y geométrica de "
        "Voronoi.",
        py::arg("nodes"), py::arg("segments"), py::arg("angulo_maximo_desviacion"),
        py::arg("factor_ajuste"), py::arg("factor_epsilon"), py::arg("with_index"));

  py::module_ experimental = m.def_submodule(
      "_experimental", "Legacy & experimental algorithms for benchmarking. Not part of the public API.");
}

}  // namespace tavrel

PYBIND11_MODULE(tavrel_core, m) { tavrel::register_bindings(m); }
