// The skeletons on doubles of minkowski_guided_simplify.

// CGAL's checks stay on in this file; skeleton_builder.hpp says why.
#define CGAL_DEBUG
#define CGAL_NO_WARNINGS

#include "experimental/skeleton_build.hpp"
#include "experimental/skeleton_builder.hpp"

TAVREL_DEFINE_SKELETON_BUILD(tavrel::Kernel, build_skeleton)
