#pragma once

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

namespace tavrel {

using Kernel = CGAL::Epick;
using Point = Kernel::Point_2;
using Segment = Kernel::Segment_2;

}  // namespace tavrel
