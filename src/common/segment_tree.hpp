#pragma once

// The AABB tree over a vector of segments: a primitive's id is an iterator into that vector, so
// the segment's position is `id - vector.cbegin()`. The vector must outlive the tree.

#include <CGAL/AABB_segment_primitive_2.h>
#include <CGAL/AABB_traits_2.h>
#include <CGAL/AABB_tree.h>

#include <vector>

#include "common/kernel.hpp"

namespace tavrel {

using SegmentVector = std::vector<Segment>;
using SegmentPrimitive = CGAL::AABB_segment_primitive_2<Kernel, SegmentVector::const_iterator>;
using SegmentTraits = CGAL::AABB_traits_2<Kernel, SegmentPrimitive>;
using SegmentTree = CGAL::AABB_tree<SegmentTraits>;

}  // namespace tavrel
