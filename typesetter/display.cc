// Stands in for the diagnostic display until the box and list displays exist.
#include "typesetter/display.h"

#include "typesetter/equivalents.h"
#include "typesetter/name_table.h"
#include "typesetter/print.h"

namespace zav {

void begin_diagnostic() {}

void end_diagnostic(bool) {}

void show_entry(int32_t p) {
  if (p < EQ_GLUE_PARAMS) {
    put_control_sequence_plain(p);
  } else {
    put_char('#');
    put_integer(p);
  }
}

}  // namespace zav
