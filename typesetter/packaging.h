// Packaging: turning a list of nodes into a box of natural, exact or spread size, with the glue
// setting that reaches that size, the badness of the setting and the reports of badly set boxes;
// appending a box to a vertical list with the interline glue before it; and appending the
// material that packing moved out of a horizontal list.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"

namespace zav {

// Packing modes: the size argument is the final size, or is added to the natural size.
constexpr int SIZE_EXACT = 0;
constexpr int SIZE_PLUS = 1;
// The largest dimension, the depth limit of the common vertical packing.
constexpr Fixed16 BOX_DEPTH_UNLIMITED = DIMEN_LIMIT;
// The badness recorded for an overfull box.
constexpr int32_t BADNESS_OVERFULL = 1000000;

struct PackagingState {
  Fixed16 stretch_sum[4] = {};  // stretch of the list's glue, per order of infinity
  Fixed16 shrink_sum[4] = {};   // shrink of the list's glue, per order
  int32_t recent_badness = 0;   // badness of the box packed last (BADNESS_OVERFULL: overfull;
                                // 0 when no glue was set or the order used was infinite)
  Pointer migration_tail = NULL_POINTER;  // when set, insertions, marks and adjustments leave a
                                          // packed horizontal list and follow this node, which
                                          // ends a list starting at LOC_ADJUSTMENTS_HEAD
  int32_t report_first_line = 0;  // first line of the paragraph (positive) or alignment
                                  // (negative) whose lines or cells are packed; reports only
  int short_display_font = 0;     // the font the short display named last
};
extern PackagingState packaging;

// Empty totals, no migration, no report line.
void init_packaging();

// A horizontal list box around `list`: width `size` (SIZE_EXACT) or natural width + `size`
// (SIZE_PLUS), with its glue set to reach it; badly set boxes are reported.
Pointer pack_hbox(Pointer list, Fixed16 size, int mode);
// A vertical list box around `list`, its depth at most `depth_max` (the rest goes into the
// height).
Pointer pack_vbox(Pointer list, Fixed16 size, int mode, Fixed16 depth_max);
inline Pointer pack_vbox(Pointer list, Fixed16 size, int mode) {
  return pack_vbox(list, size, mode, BOX_DEPTH_UNLIMITED);
}

// Appends box b to the current vertical list after the interline glue that puts its baseline
// at the baseline distance from the box before (or the line-skip glue when that would bring
// them closer than the line-skip limit); none while the previous depth is ignored.
void append_with_interline(Pointer b);

// Moves the material that packing took out of a horizontal list (the list after
// LOC_ADJUSTMENTS_HEAD, ending at packaging.migration_tail) to the end of the current list,
// when there is any, and ends the migration.
void append_migrated_material();

}  // namespace zav
