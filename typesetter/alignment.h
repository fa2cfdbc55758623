// Alignments. Standing in until they exist: no alignment is ever active, so a cell can never
// end in one.
#pragma once
#include <cstdint>

namespace zav {

// Called when a cell-ending token is read at alignment balance 0: inserts the second half of
// the cell's template. Standing in: with no alignment active this is the emergency stop for
// interwoven preambles.
void insert_cell_template();

}  // namespace zav
