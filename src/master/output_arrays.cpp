#include <unordered_set>

#include "master/engine.hpp"

namespace tavrel::master {

namespace {

struct NodeRow {
  std::int64_t id;
  Point point;
};

}  // namespace

// Each simplified chain keeps the input ids of its points: a node row for every id at its first
// appearance, chain by chain in path order, and a segment row for every pair of consecutive kept
// points.
SimplificationResult build_master_result(const std::vector<Chain>& chains,
                                         const std::vector<KeptIndices>& kept) {
  std::vector<NodeRow> node_rows;
  std::unordered_set<std::int64_t> written;
  pybind11::ssize_t segment_count = 0;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    segment_count += static_cast<pybind11::ssize_t>(kept[c].size()) - 1;
    for (const std::size_t i : kept[c]) {
      const std::int64_t id = chains[c].node_ids[i];
      if (written.insert(id).second) node_rows.push_back({id, chains[c].points[i]});
    }
  }

  pybind11::array_t<double> node_array(
      {static_cast<pybind11::ssize_t>(node_rows.size()), pybind11::ssize_t{3}});
  pybind11::array_t<double> segment_array({segment_count, pybind11::ssize_t{3}});
  auto node_out = node_array.mutable_unchecked<2>();
  auto segment_out = segment_array.mutable_unchecked<2>();

  for (pybind11::ssize_t r = 0; r < static_cast<pybind11::ssize_t>(node_rows.size()); ++r) {
    node_out(r, 0) = static_cast<double>(node_rows[r].id);
    node_out(r, 1) = node_rows[r].point.x();
    node_out(r, 2) = node_rows[r].point.y();
  }
  pybind11::ssize_t edge = 0;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const std::vector<std::int64_t>& ids = chains[c].node_ids;
    for (std::size_t k = 0; k + 1 < kept[c].size(); ++k) {
      segment_out(edge, 0) = static_cast<double>(edge);
      segment_out(edge, 1) = static_cast<double>(ids[kept[c][k]]);
      segment_out(edge, 2) = static_cast<double>(ids[kept[c][k + 1]]);
      ++edge;
    }
  }

  return SimplificationResult{pybind11::make_tuple(node_array, segment_array), {}, {}};
}

}  // namespace tavrel::master
