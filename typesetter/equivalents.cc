// SEED: replaced by the full table of equivalents.
#include "typesetter/equivalents.h"

namespace zav {

namespace {
int32_t params[IPAR_COUNT];
}

int current_group_level = LEVEL_OUTERMOST;

int32_t int_par(int p) { return params[p]; }
void set_int_par(int p, int32_t value) { params[p] = value; }
int32_t cat_code(int c) { return c == '\\' ? 0 : 12; }

void init_equivalents() {
  for (auto& v : params) v = 0;
  params[IPAR_ESCAPE_CODE] = '\\';
  params[IPAR_OUTPUT_NEWLINE_CODE] = -1;
  params[IPAR_LINE_END_CODE] = '\r';
  current_group_level = LEVEL_OUTERMOST;
}
void register_primitives() {}
int32_t multiletter_cs_count() { return 0; }
int max_save_stack_used() { return 0; }
int max_nest_used() { return 0; }

}  // namespace zav
