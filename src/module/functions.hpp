/*
 * Declares the functions the module registers for Python, each in the namespace of its subsystem:
 * spatial matching and clustering queries, the master simplification engine, and the experimental
 * simplifiers. Each takes its input as array views plus scalar parameters. The spatial functions
 * return plain Python tuples or lists, and the simplifiers return a SimplificationResult.
 */
#pragma once

// The functions that the module registers, one per Python function, each in the namespace of
// its subsystem.

#include <pybind11/pybind11.h>

#include "common/tables.hpp"
#include "module/simplification_result.hpp"

namespace tavrel::spatial {

pybind11::tuple match_point(DoubleArray query_points, DoubleArray target_points);
pybind11::list find_clusters_cgal(DoubleArray points, double threshold);
pybind11::tuple match_segment(DoubleArray query_points, DoubleArray segments);

}  // namespace tavrel::spatial

namespace tavrel::master {

// The angle is in degrees, and walks are cut at turns sharper than it. factor_epsilon goes to the
// per-node tolerance computation. factor_ajuste multiplies each chain's averaged end tolerance.
// with_index turns on the crossing recheck.
SimplificationResult simplify_graph_tavrel_master_cgal(DoubleArray nodes, DoubleArray segments,
                                                       double angulo_maximo_desviacion,
                                                       double factor_ajuste, double factor_epsilon,
                                                       bool with_index);

}  // namespace tavrel::master

namespace tavrel::experimental {

SimplificationResult simplify_graph_topological_cgal(DoubleArray nodes, DoubleArray segments);
SimplificationResult simplify_graph_geometric_cgal(DoubleArray nodes, DoubleArray segments,
                                                   double threshold);
SimplificationResult simplify_graph_parallel_cgal(DoubleArray nodes, DoubleArray segments,
                                                  double distance_threshold,
                                                  double angle_threshold_deg);
SimplificationResult simplify_graph_minkowski_cgal(DoubleArray nodes, DoubleArray segments,
                                                   double radius);
// Unlike the others, this one takes node coordinates and segment endpoints as separate columns.
SimplificationResult minkowski_guided_simplify(DoubleArray nodes_x, DoubleArray nodes_y,
                                               IndexArray seg_start, IndexArray seg_end,
                                               double radius);

}  // namespace tavrel::experimental
