#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tavrel {

// Id -> ids; every simplifier returns both maps empty, only Python code fills them.
using LineageMap = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;

struct SimplificationResult {
  pybind11::tuple graph;
  LineageMap node_lineage;
  LineageMap edge_lineage;
};

}  // namespace tavrel
