// SEED: the parts of the table of equivalents the start-up needs; replaced by the full table.
#pragma once
#include <cstdint>

namespace zav {

constexpr int IPAR_TRACE_STATISTICS = 0;
constexpr int IPAR_TRACE_TO_TERMINAL = 1;
constexpr int IPAR_TIME_MINUTES = 2;
constexpr int IPAR_DATE_DAY = 3;
constexpr int IPAR_DATE_MONTH = 4;
constexpr int IPAR_DATE_YEAR = 5;
constexpr int IPAR_ESCAPE_CODE = 6;
constexpr int IPAR_OUTPUT_NEWLINE_CODE = 7;
constexpr int IPAR_LINE_END_CODE = 8;
constexpr int IPAR_COUNT = 9;

constexpr int LEVEL_OUTERMOST = 1;

int32_t int_par(int p);
void set_int_par(int p, int32_t value);

// Category code of character c (11 = letter, 0 = escape).
int32_t cat_code(int c);

extern int current_group_level;

void init_equivalents();      // every region with its defaults, empty names, empty save stack
void register_primitives();   // every built-in command of the vocabulary
int32_t multiletter_cs_count();
int max_save_stack_used();
int max_nest_used();

}  // namespace zav
