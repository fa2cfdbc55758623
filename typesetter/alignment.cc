// Stands in for alignments until they exist.
#include "typesetter/alignment.h"

#include "typesetter/errors.h"
#include "typesetter/strings/input_stack.h"

namespace zav {

void insert_cell_template() { stop_fatal(msg::INTERWOVEN_PREAMBLES); }

}  // namespace zav
