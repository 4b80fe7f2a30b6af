#pragma once

// Points of one line, each with a value, kept in lexicographic order (their order along the
// line) under insertion, in sorted blocks of fewer than 128 entries: a search touches the last
// points of the blocks and one block, and an insertion moves part of one block, so points in
// random order cost little more than points in line order.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

#include "common/kernel.hpp"

namespace tavrel {

template <typename Value>
class LineOrder {
 public:
  struct Entry {
    Point point;
    Value value;
  };

  // Where a point goes: the entry at the position is the first that is not less than it.
  struct Position {
    std::size_t block;
    std::size_t index;
  };

  bool empty() const { return blocks_.empty(); }

  void clear() {
    blocks_.clear();
    last_points_.clear();
  }

  const Entry& front() const { return blocks_.front().front(); }
  const Entry& back() const { return blocks_.back().back(); }

  Position lower_bound(const Point& p) const {
    const std::size_t block = static_cast<std::size_t>(
        std::partition_point(last_points_.begin(), last_points_.end(),
                             [&p](const Point& last) { return last < p; }) -
        last_points_.begin());
    if (block == blocks_.size()) return {block, 0};
    const std::vector<Entry>& entries = blocks_[block];
    const auto index = std::partition_point(entries.begin(), entries.end(),
                                            [&p](const Entry& e) { return e.point < p; }) -
                       entries.begin();
    return {block, static_cast<std::size_t>(index)};
  }

  // The entry at a position, or null past the last entry.
  const Entry* at(Position position) const {
    if (position.block == blocks_.size()) return nullptr;
    return &blocks_[position.block][position.index];
  }

  // The entry before a position, or null at the first entry.
  const Entry* before(Position position) const {
    if (position.index > 0) return &blocks_[position.block][position.index - 1];
    if (position.block == 0) return nullptr;
    return &blocks_[position.block - 1].back();
  }

  // Inserts at the position that lower_bound gave for the entry's point.
  void insert(Position position, const Entry& entry) {
    if (blocks_.empty()) {
      blocks_.push_back({entry});
      last_points_.push_back(entry.point);
      return;
    }
    if (position.block == blocks_.size()) position = {blocks_.size() - 1, blocks_.back().size()};
    std::vector<Entry>& entries = blocks_[position.block];
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position.index), entry);
    last_points_[position.block] = entries.back().point;
    if (entries.size() == kSplitSize) split(position.block);
  }

 private:
  static constexpr std::size_t kSplitSize = 128;

  void split(std::size_t block) {
    std::vector<Entry>& entries = blocks_[block];
    const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(entries.size() / 2);
    std::vector<Entry> upper(middle, entries.end());
    entries.erase(middle, entries.end());
    last_points_[block] = entries.back().point;
    const auto after = static_cast<std::ptrdiff_t>(block + 1);
    last_points_.insert(last_points_.begin() + after, upper.back().point);
    blocks_.insert(blocks_.begin() + after, std::move(upper));
  }

  std::vector<std::vector<Entry>> blocks_;
  std::vector<Point> last_points_;  // the last point of each block
};

}  // namespace tavrel
