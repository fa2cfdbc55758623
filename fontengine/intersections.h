// Path queries: the first time at which a curve travels in a given direction, and the first
// pair of times at which two curves meet. A time is a Fixed16 whose integer part counts the
// segments from the first knot and whose fraction is the parameter within the segment.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"

namespace vl {

constexpr Fixed16 NO_TIME = -FIXED_ONE;  // the answer when there is no such time

// The largest segment count whose times stay within the number range.
constexpr int32_t MAX_TIMED_SEGMENTS = 32767;

// Depth of the bisection: a pair of halves that still overlaps after this many halvings is a
// meeting point.
constexpr int INTERSECTION_LEVELS = 17;
constexpr int32_t INTERSECTION_PATIENCE = 5000;  // box tests per pair of segments

// The bounding data of one segment (or part of one) along one axis: the differences of
// consecutive control points and the least and largest partial sums of them, that is the
// interval the part covers relative to its start point.
struct AxisBounds {
  int64_t d1 = 0, d2 = 0, d3 = 0;
  int64_t lo = 0, hi = 0;
};
// One level of the bisection: the two halves of each segment along each axis.
struct IntersectionLevel {
  AxisBounds half[2][2][2];  // [segment: 0 first curve, 1 second][half][axis: 0 x, 1 y]
  int64_t start_dx = 0;      // the saved start difference and tolerance of the level
  int64_t start_dy = 0;
  int64_t tolerance = 0;
};

struct IntersectionsState {
  Fixed16 hit_t = NO_TIME;   // the time on the first curve of the last meeting found
  Fixed16 hit_tt = NO_TIME;  // and on the second
  // Work state of one pair of segments.
  int32_t patience = 0;      // box tests left
  int64_t tol_increment = 0;  // 0 in the exact pass, 3 in the tolerant pass
  int64_t tol_accum = 0;     // the increments added on the way down
  int64_t tolerance = 0;     // the overlap tolerated at the current level
  int64_t start_dx = 0;      // start of the first part minus start of the second, at the
  int64_t start_dy = 0;      // current level's scale (doubled per level)
  int32_t level_mask = 0;    // 2^(levels reached so far + 1)
  int32_t path_t = 0;        // binary paths of the current halves, with a leading 1 bit
  int32_t path_tt = 0;
  int32_t best_t = 0;        // the deepest pair reached so far
  int32_t best_tt = 0;
  int depth = 0;             // levels on the stack
  IntersectionLevel stack[INTERSECTION_LEVELS + 1];  // the halves of every level
};
extern IntersectionsState intersections;

void init_intersections();

// The first time at which curve h travels in direction (x, y): 0 for the direction (0, 0),
// NO_TIME when it never does. The curve is left as it was. A curve of more than
// MAX_TIMED_SEGMENTS segments stops with the capacity error.
Fixed16 direction_time(Fixed16 x, Fixed16 y, Pointer h);

// Sets intersections.hit_t and hit_tt to the first pair of times at which curves h and hh
// meet (segments of h in order, and for each those of hh in order), or both to NO_TIME. A
// curve of one knot is made a cycle of no length at that point first (so it meets the other
// curve at time 0 when the other passes through it); otherwise the curves are left as they
// were.
void intersection_times(Pointer h, Pointer hh);

}  // namespace vl
