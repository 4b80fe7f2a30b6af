/*
 * Runs the master simplification from start to finish. It reads the graph tables, traces chains
 * that are cut at turns sharper than the angle limit, and computes per-node tolerances from the
 * node points. It then simplifies each chain with Douglas-Peucker, optionally rechecks it against
 * the traced segments, and builds the output arrays.
 */
#include <optional>

#include "master/engine.hpp"
#include "module/functions.hpp"

namespace tavrel::master {

SimplificationResult simplify_graph_tavrel_master_cgal(DoubleArray nodes, DoubleArray segments,
                                                       double angulo_maximo_desviacion,
                                                       double factor_ajuste, double factor_epsilon,
                                                       bool with_index) {
  const TablePair tables = read_graph_tables(nodes, segments);
  const MasterGraph graph = build_master_graph(tables.first, tables.second);
  const std::vector<Chain> chains = trace_chains(graph, angulo_maximo_desviacion);
  const NodeEpsilons epsilons = compute_node_epsilons(graph, factor_epsilon);

  std::optional<TracedSegmentIndex> index;
  // The index covers the unsimplified segments of all chains and is built before any chain is
  // simplified.
  if (with_index) index.emplace(chains);

  std::vector<KeptIndices> kept;
  kept.reserve(chains.size());
  for (const Chain& chain : chains) {
    // The tolerance is the mean of the two end nodes' epsilons, times factor_ajuste. For example,
    // end epsilons 2 and 4 with factor 1.5 give 4.5.
    const double tolerance = chain_tolerance(epsilons, chain, factor_ajuste);
    KeptIndices simplified = douglas_peucker_simplify(chain.points, tolerance);
    // A result of two points or fewer holds only the chain's ends, so it skips the crossing check.
    if (index && simplified.size() > 2) {
      simplified = index->check_crossings(chain, std::move(simplified));
    }
    kept.push_back(std::move(simplified));
  }
  return build_master_result(chains, kept);
}

}  // namespace tavrel::master
