#include "common/row_triangulation.hpp"
#include "master/cell_epsilons.hpp"
#include "master/engine.hpp"

namespace tavrel::master {

NodeEpsilons compute_node_epsilons(const MasterGraph& graph, double factor_epsilon) {
  using NodeTriangulation = InfoTriangulation<std::int64_t>;  // each vertex's info is a node id
  NodeTriangulation triangulation;
  // Inserted in row order, each point once per row, so that the last row whose id sits on a
  // point names that point's vertex.
  const std::vector<std::int64_t>& ids = graph.node_row_ids;
  insert_located(
      triangulation, ids.size(), [&](std::size_t row) { return graph.coords.at(ids[row]); },
      [&ids](std::size_t row, NodeTriangulation::Vertex_handle v, bool) { v->info() = ids[row]; });
  return cell_epsilons(triangulation, factor_epsilon);
}

double chain_tolerance(const NodeEpsilons& epsilons, const Chain& chain, double factor_ajuste) {
  const auto epsilon_of = [&epsilons](std::int64_t id) {
    const auto it = epsilons.local.find(id);
    return it == epsilons.local.end() ? epsilons.default_epsilon : it->second;
  };
  const double eps_s = epsilon_of(chain.node_ids.front());
  const double eps_e = epsilon_of(chain.node_ids.back());
  return (eps_e + eps_s) * 0.5 * factor_ajuste;
}

}  // namespace tavrel::master
