#pragma once

// CGAL's straight skeleton builder, made deterministic and kept from reading broken events or
// erased nodes. Included only by the two files that build skeletons, which define CGAL_DEBUG and
// CGAL_NO_WARNINGS before any include:
//
// - CGAL's checks are on there, though the module is built with NDEBUG. On degenerate input
//   (nearly parallel offset lines at large coordinates, for instance) the builder meets events
//   whose trisegments lack the children that its constructions read; the preconditions that
//   guard those reads then throw, the builder catches the exception and returns no skeleton.
//   Warnings stay off: they only print.
// - Split events of one vertex that the builder finds equal in time, point and angle are
//   ordered by CGAL with `<` on their shared pointers, that is by heap address. The traits type
//   below carries the tie order instead, and an operator< found by argument-dependent lookup
//   orders such events by the creation number of their trisegments.
// - While merging coincident nodes, the builder can leave a halfedge pointing to a node it has
//   erased, and then read that node through validate(); or leave links that no longer close
//   into cycles, and then walk them for ever: round a node of the next merge, collecting
//   halfedges until memory runs out, or while ensuring that its faces are simply connected. The
//   two members specialised by TAVREL_GUARD_SKELETON_NODE_READS make validate(), which every
//   merging pass calls on the nodes it reads before those walks, refuse a node in either case,
//   which ends the build as a failure.
// - On exact numbers, the builder's test whether a candidate event exists asks whether the event
//   time's denominator is zero with is_zero, which evaluates a lazy exact number exactly every
//   time; that was most of the cost of an exact build. SkeletonTraits asks for its sign instead,
//   which the intervals decide whenever they can: the same answer, so the same skeleton.
// - On doubles, the builder's filtered predicates convert both trisegments of every comparison
//   of event times to intervals, and where those cannot decide to exact numbers, only to read
//   the times (and points) that the traits cache per trisegment; the conversions were most of the
//   cost of a skeleton on doubles. SkeletonTraits compares the cached values directly, as CGAL's
//   functions compare them, and leaves every comparison whose values are not all cached to CGAL.

#if !defined(CGAL_DEBUG) || !defined(CGAL_NO_WARNINGS)
#error "define CGAL_DEBUG and CGAL_NO_WARNINGS before any include in a file that builds skeletons"
#endif

#include <CGAL/Cartesian_converter.h>
#include <CGAL/Polygon_with_holes_2.h>
#include <CGAL/Straight_skeleton_2.h>
#include <CGAL/Straight_skeleton_builder_2.h>
#include <CGAL/Uncertain.h>
#include <CGAL/certified_numeric_predicates.h>
#include <CGAL/certified_quotient_predicates.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_set>

namespace tavrel::experimental {

// Whether the offset lines of a trisegment's three edges meet at one point at a positive time (no
// later than `max_time`, when given): CGAL's exist_offset_lines_isec2 step for step, but for the
// zero test of the time's denominator, taken from its sign (see the top of this file).
template <class K>
class EventExistence {
 public:
  using FT = typename K::FT;
  using TrisegmentPtr = typename CGAL::Straight_skeleton_builder_traits_2<K>::Trisegment_2_ptr;

  explicit EventExistence(CGAL::CGAL_SS_i::Caches<K>& caches) : caches_(caches) {}

  CGAL::Uncertain<bool> operator()(const TrisegmentPtr& trisegment,
                                   const std::optional<FT>& max_time) const {
    if (trisegment->collinearity() == CGAL::TRISEGMENT_COLLINEARITY_ALL) return false;
    // Cached per trisegment, as CGAL's test caches it.
    const std::optional<CGAL::CGAL_SS_i::Rational<FT>> time =
        CGAL::CGAL_SS_i::compute_offset_lines_isec_timeC2(trisegment, caches_);
    if (!time) return CGAL::Uncertain<bool>::indeterminate();
    const CGAL::Uncertain<bool> no_time = CGAL::certified_sign(time->d()) == CGAL::ZERO;
    if (!CGAL::is_certain(no_time)) return CGAL::Uncertain<bool>::indeterminate();
    if (CGAL::get_certain(no_time)) return false;
    const CGAL::Quotient<FT> quotient = time->to_quotient();
    CGAL::Uncertain<bool> exists = CGAL::certified_is_positive(quotient);
    if (max_time && CGAL::certainly(exists)) {
      exists = CGAL::certified_is_smaller_or_equal(quotient, CGAL::Quotient<FT>(*max_time));
    }
    return exists;
  }

 private:
  CGAL::CGAL_SS_i::Caches<K>& caches_;
};

template <class FT>
using CachedTime = std::optional<CGAL::CGAL_SS_i::Rational<FT>>;

// CGAL's compare_offset_lines_isec_timesC2 once it has the two times. On intervals, its `&&`
// throws CGAL::Uncertain_conversion_exception where a sign is uncertain, as CGAL's does.
template <class FT>
CGAL::Uncertain<CGAL::Comparison_result> compare_event_times(const CachedTime<FT>& a,
                                                             const CachedTime<FT>& b) {
  if (a && b) {
    const CGAL::Quotient<FT> time_a = a->to_quotient();
    const CGAL::Quotient<FT> time_b = b->to_quotient();
    if (CGAL::certified_is_positive(time_a) && CGAL::certified_is_positive(time_b)) {
      return CGAL::certified_compare(time_a, time_b);
    }
  }
  return CGAL::Uncertain<CGAL::Comparison_result>::indeterminate();
}

// CGAL's compare_offset_lines_isec_timesC2 on the times that `caches` holds for the trisegments
// `a` and `b`; none when one is not cached.
template <class Caches>
std::optional<CGAL::Uncertain<CGAL::Comparison_result>> cached_compare_event_times(
    const Caches& caches, std::size_t a, std::size_t b) {
  if (!caches.mTime_cache.IsCached(a) || !caches.mTime_cache.IsCached(b)) return std::nullopt;
  return compare_event_times(caches.mTime_cache.Get(a), caches.mTime_cache.Get(b));
}

// CGAL's are_events_simultaneousC2 on the times and points that `caches` holds for the
// trisegments `a` and `b`; none when a value that it reads is not cached. Throws where CGAL's does.
template <class Caches>
std::optional<CGAL::Uncertain<bool>> cached_events_simultaneous(const Caches& caches, std::size_t a,
                                                                std::size_t b) {
  if (!caches.mTime_cache.IsCached(a) || !caches.mTime_cache.IsCached(b)) return std::nullopt;
  const auto& time_a = caches.mTime_cache.Get(a);
  const auto& time_b = caches.mTime_cache.Get(b);
  if (!time_a || !time_b) return CGAL::Uncertain<bool>::indeterminate();
  const auto quotient_a = time_a->to_quotient();
  const auto quotient_b = time_b->to_quotient();
  if (!(CGAL::certified_is_positive(quotient_a) && CGAL::certified_is_positive(quotient_b))) {
    return CGAL::Uncertain<bool>::indeterminate();
  }
  const CGAL::Uncertain<bool> equal_times = CGAL::certified_is_equal(quotient_a, quotient_b);
  if (!CGAL::is_certain(equal_times)) return CGAL::Uncertain<bool>::indeterminate();
  if (!CGAL::get_certain(equal_times)) return CGAL::Uncertain<bool>(false);
  if (!caches.mPoint_cache.IsCached(a) || !caches.mPoint_cache.IsCached(b)) return std::nullopt;
  const auto& point_a = caches.mPoint_cache.Get(a);
  const auto& point_b = caches.mPoint_cache.Get(b);
  if (!point_a || !point_b) return CGAL::Uncertain<bool>::indeterminate();
  return CGAL::logical_and(CGAL::certified_is_equal(point_a->x(), point_b->x()),
                           CGAL::certified_is_equal(point_a->y(), point_b->y()));
}

// The answer of a filtered predicate of CGAL's traits on doubles, `by_cgal()`, taken from the
// values that the traits cache per trisegment where `cached(caches)` finds them all there: on
// intervals first and on exact numbers where the intervals cannot decide, as CGAL's
// Filtered_predicate takes it. Where a value is missing, CGAL's predicate computes and caches it.
template <class Traits, class Cached, class ByCgal>
auto answer_from_caches(const Traits& traits, const Cached& cached, const ByCgal& by_cgal) {
  using Answer = decltype(by_cgal());
  bool all_cached = true;
  {
    const typename Traits::Protector protection;
    try {
      const auto approximate = cached(traits.mApproximate_traits.mCaches);
      all_cached = approximate.has_value();
      if (all_cached && CGAL::is_certain(*approximate)) {
        return Answer(CGAL::get_certain(*approximate));
      }
    } catch (CGAL::Uncertain_conversion_exception&) {
    }
  }
  if (all_cached) {
    const CGAL::Protect_FPU_rounding<false> to_nearest(CGAL_FE_TONEAREST);
    if (const auto exact = cached(traits.mExact_traits.mCaches)) return Answer(*exact);
  }
  return by_cgal();
}

// CGAL's builder traits. On kernels that CGAL does not filter (the exact kernel), with the event
// test above; on the filtered kernel on doubles, with the comparisons of event times and the
// simultaneity test answered from the caches where they can be.
template <class K, class Filtered = typename CGAL::CGAL_SS_i::Is_filtering_kernel<K>::type>
class SkeletonTraits;

template <class K>
class SkeletonTraits<K, CGAL::Tag_false> : public CGAL::Straight_skeleton_builder_traits_2<K> {
 public:
  // Hides the base's, which the builder calls through its traits object.
  EventExistence<K> do_ss_event_exist_2_object() const { return EventExistence<K>(this->mCaches); }
};

template <class K>
class SkeletonTraits<K, CGAL::Tag_true> : public CGAL::Straight_skeleton_builder_traits_2<K> {
  using Base = CGAL::Straight_skeleton_builder_traits_2<K>;
  using TrisegmentPtr = typename Base::Trisegment_2_ptr;

  // A predicate of two trisegments: `cached(caches, id, id)` on the values of the caches where it
  // finds them, `by_cgal(a, b)` otherwise.
  template <class Cached, class ByCgal>
  class FromCaches {
   public:
    FromCaches(const SkeletonTraits& traits, Cached cached, ByCgal by_cgal)
        : traits_(traits), cached_(cached), by_cgal_(by_cgal) {}

    auto operator()(const TrisegmentPtr& a, const TrisegmentPtr& b) const {
      return answer_from_caches(
          traits_, [&](const auto& caches) { return cached_(caches, a->id(), b->id()); },
          [&] { return by_cgal_(a, b); });
    }

   private:
    const SkeletonTraits& traits_;
    Cached cached_;
    ByCgal by_cgal_;
  };

  template <class Cached, class ByCgal>
  FromCaches<Cached, ByCgal> from_caches(Cached cached, ByCgal by_cgal) const {
    return FromCaches<Cached, ByCgal>(*this, cached, by_cgal);
  }

 public:
  // Hide the base's, which the builder calls through its traits object.
  auto compare_ss_event_times_2_object() const {
    return from_caches([](const auto& caches, std::size_t a,
                          std::size_t b) { return cached_compare_event_times(caches, a, b); },
                       [this](const TrisegmentPtr& a, const TrisegmentPtr& b) {
                         return Base::compare_ss_event_times_2_object()(a, b);
                       });
  }
  auto are_ss_events_simultaneous_2_object() const {
    return from_caches([](const auto& caches, std::size_t a,
                          std::size_t b) { return cached_events_simultaneous(caches, a, b); },
                       [this](const TrisegmentPtr& a, const TrisegmentPtr& b) {
                         return Base::are_ss_events_simultaneous_2_object()(a, b);
                       });
  }
};

// Which of two tied split events the builder takes first.
enum class TieOrder { kFirstCreated, kLastCreated };

template <class K, TieOrder order>
class TieTraits : public SkeletonTraits<K> {
 public:
  // Whether `node` may be read: it is still a vertex of `skeleton`, and every walk along the
  // halfedges' next pointers comes back to its start (next maps the halfedges one to one onto
  // themselves). Both are taken again only after a node was erased or the skeleton grew or shrank;
  // the addresses are only asked whether they are present.
  template <class SkeletonType, class VertexHandle>
  bool node_is_readable(VertexHandle node, const SkeletonType& skeleton) const {
    if (node_erased_ || vertices_.size() != skeleton.size_of_vertices() ||
        halfedges_.size() != skeleton.size_of_halfedges()) {
      take_stock(skeleton);
    }
    return next_is_one_to_one_ && vertices_.count(&*node) != 0;
  }

  void note_erased_node() const { node_erased_ = true; }

 private:
  template <class SkeletonType>
  void take_stock(const SkeletonType& skeleton) const {
    using Base = typename SkeletonType::Base;
    vertices_.clear();
    for (auto v = skeleton.Base::vertices_begin(); v != skeleton.Base::vertices_end(); ++v) {
      vertices_.insert(&*v);
    }
    halfedges_.clear();
    for (auto h = skeleton.Base::halfedges_begin(); h != skeleton.Base::halfedges_end(); ++h) {
      halfedges_.insert(&*h);
    }
    std::unordered_set<const void*> nexts;
    next_is_one_to_one_ = true;
    for (auto h = skeleton.Base::halfedges_begin(); h != skeleton.Base::halfedges_end(); ++h) {
      const void* next = h->next().operator->();
      if (halfedges_.count(next) == 0 || !nexts.insert(next).second) next_is_one_to_one_ = false;
    }
    node_erased_ = false;
  }

  mutable std::unordered_set<const void*> vertices_;
  mutable std::unordered_set<const void*> halfedges_;
  mutable bool next_is_one_to_one_ = false;
  mutable bool node_erased_ = true;
};

// The builder's only comparison of event pointers: a live split event's trisegment is numbered
// once from the builder's counter, so the numbers follow creation.
template <class SkeletonType, class K, TieOrder order>
bool operator<(
    const std::shared_ptr<CGAL::CGAL_SS_i::Event_2<SkeletonType, TieTraits<K, order>>>& a,
    const std::shared_ptr<CGAL::CGAL_SS_i::Event_2<SkeletonType, TieTraits<K, order>>>& b) {
  // The priority queue takes its largest element first.
  return order == TieOrder::kFirstCreated ? a->trisegment()->id() > b->trisegment()->id()
                                          : a->trisegment()->id() < b->trisegment()->id();
}

template <class K, TieOrder order>
using GuardedSkeletonBuilder =
    CGAL::Straight_skeleton_builder_2<TieTraits<K, order>, CGAL::Straight_skeleton_2<K>>;

// The skeleton with ties in the given order, or null when the builder fails.
template <class K, TieOrder order>
std::shared_ptr<CGAL::Straight_skeleton_2<K>> build_skeleton_with_ties(
    const CGAL::Polygon_with_holes_2<K>& polygon) {
  using Builder = GuardedSkeletonBuilder<K, order>;
  const typename Builder::Visitor visitor;
  Builder builder(std::nullopt, TieTraits<K, order>(), visitor);
  const CGAL::Cartesian_converter<K, K> converter;
  try {
    builder.enter_contour(polygon.outer_boundary().vertices_begin(),
                          polygon.outer_boundary().vertices_end(), converter);
    for (auto hole = polygon.holes_begin(); hole != polygon.holes_end(); ++hole) {
      builder.enter_contour(hole->vertices_begin(), hole->vertices_end(), converter);
    }
  } catch (const CGAL::Failure_exception&) {
    return nullptr;
  }
  // Catches its own failures and returns null.
  return builder.construct_skeleton();
}

// Ties to the event created last first: the order that heap addresses gave most often, so most
// outputs stay those that earlier builds gave. Some symmetric polygons (a 3 x 5 grid of unit
// segments at radius 0.3) can only be built with the other order, which is then tried.
template <class K>
std::shared_ptr<CGAL::Straight_skeleton_2<K>> build_skeleton_either_way(
    const CGAL::Polygon_with_holes_2<K>& polygon) {
  if (auto built = build_skeleton_with_ties<K, TieOrder::kLastCreated>(polygon)) return built;
  return build_skeleton_with_ties<K, TieOrder::kFirstCreated>(polygon);
}

}  // namespace tavrel::experimental

// The builder's EraseNode as CGAL writes it, noting the erasure, and its validate() for nodes,
// refusing a node that may not be read (TieTraits::node_is_readable). Once per builder type, at
// global scope.
#define TAVREL_GUARD_SKELETON_NODE_READS(Builder)                             \
  template <>                                                                 \
  void Builder::EraseNode(Vertex_handle node) {                               \
    mTraits.note_erased_node();                                               \
    node->VBase::reset_id__internal__(-node->id());                           \
    mSSkel->SSkel::Base::vertices_erase(node);                                \
  }                                                                           \
  template <>                                                                 \
  Builder::Vertex_handle Builder::validate(Vertex_handle node) const {        \
    if (!handle_assigned(node) || !mTraits.node_is_readable(node, *mSSkel)) { \
      throw std::runtime_error("Incomplete straight skeleton");               \
    }                                                                         \
    return node;                                                              \
  }

// The guarded builders of the kernel K with both tie orders and the build `function` declared in
// skeleton_build.hpp. Once per kernel, at global scope, in a file of its own.
#define TAVREL_DEFINE_SKELETON_BUILD(K, function)                                                  \
  using function##_first_created =                                                                 \
      tavrel::experimental::GuardedSkeletonBuilder<K,                                              \
                                                   tavrel::experimental::TieOrder::kFirstCreated>; \
  using function##_last_created =                                                                  \
      tavrel::experimental::GuardedSkeletonBuilder<K,                                              \
                                                   tavrel::experimental::TieOrder::kLastCreated>;  \
  TAVREL_GUARD_SKELETON_NODE_READS(function##_first_created)                                       \
  TAVREL_GUARD_SKELETON_NODE_READS(function##_last_created)                                        \
  std::shared_ptr<CGAL::Straight_skeleton_2<K>> tavrel::experimental::function(                    \
      const CGAL::Polygon_with_holes_2<K>& polygon) {                                              \
    return tavrel::experimental::build_skeleton_either_way(polygon);                               \
  }
