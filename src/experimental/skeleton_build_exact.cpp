// The skeletons on exact numbers of simplify_graph_minkowski_cgal, and of
// minkowski_guided_simplify where its skeleton on doubles fails.

// CGAL's checks stay on in this file; skeleton_builder.hpp says why.
#define CGAL_DEBUG
#define CGAL_NO_WARNINGS

#include "experimental/skeleton_build.hpp"
#include "experimental/skeleton_builder.hpp"

TAVREL_DEFINE_SKELETON_BUILD(tavrel::experimental::ExactKernel, build_exact_skeleton)
