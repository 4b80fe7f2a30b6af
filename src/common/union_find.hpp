#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tavrel {

// Union-find find with full path compression and no rank. Unions link roots without balancing,
// so a path can be as long as the element count: the walk is a loop, never a recursion.
// Each caller owns the parent vector and decides which root goes under which.
class FindRoot {
 public:
  explicit FindRoot(std::vector<std::int32_t>& parent) : parent_(parent) {}

  std::int32_t operator()(std::int32_t x) const {
    std::int32_t root = x;
    while (parent_[root] != root) root = parent_[root];
    while (parent_[x] != root) {
      std::int32_t next = parent_[x];
      parent_[x] = root;
      x = next;
    }
    return root;
  }

 private:
  std::vector<std::int32_t>& parent_;
};

inline std::vector<std::int32_t> singleton_parents(std::int32_t count) {
  std::vector<std::int32_t> parent(count);
  for (std::int32_t i = 0; i < count; ++i) parent[i] = i;
  return parent;
}

// Root -> its members, ascending; iterated in ascending root order.
using ClusterMap = std::map<std::int32_t, std::vector<std::int32_t>>;

inline ClusterMap group_by_root(const FindRoot& find_root, std::int32_t count) {
  ClusterMap clusters;
  for (std::int32_t i = 0; i < count; ++i) clusters[find_root(i)].push_back(i);
  return clusters;
}

}  // namespace tavrel
