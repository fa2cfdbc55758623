// The typesetter's compiled-in sizes. Every table is dimensioned by these; none grows at run time.
#pragma once
#include <cstdint>

#include "runtime/line_input.h"
#include "runtime/terminal_lines.h"

namespace zav {

constexpr int32_t WORD_MEMORY_BOTTOM = 0;
constexpr int32_t WORD_MEMORY_TOP = 262140;
constexpr int INPUT_BUFFER_SIZE = runtime::INPUT_BUFFER_SIZE;
constexpr int CONTEXT_LINE_WIDTH = 72;
constexpr int CONTEXT_HALF_WIDTH = 42;
constexpr int PRINT_LINE_WIDTH = runtime::PRINT_LINE_WIDTH;
constexpr int INPUT_STACK_SIZE = 300;
constexpr int MAX_OPEN_INPUT_FILES = 15;
constexpr int MAX_FONT = 255;
constexpr int32_t FONT_WORDS_SIZE = 100000;
constexpr int MACRO_PARAM_STACK_SIZE = 60;
constexpr int MODE_NEST_SIZE = 40;
constexpr int32_t STRING_LIMIT = 15000;
// Room for a pool file of the full budget (24000 characters) beside the printable forms of
// the 256 character codes, which the pool holds first, and the reserve for the run.
constexpr int32_t POOL_CAPACITY = 125000;
constexpr int32_t POOL_RESERVE = 100000;
constexpr int SAVE_STACK_SIZE = 4000;
constexpr int MAX_GROUP_LEVELS = 255;
constexpr int32_t PATTERN_TRIE_SIZE = 30000;
constexpr int PATTERN_OP_TABLE_SIZE = 751;
constexpr int PATTERN_OPS_PER_LANGUAGE = 500;
constexpr int EXCEPTION_TABLE_SIZE = 607;
constexpr int DVI_BUFFER_SIZE = 16384;
constexpr int NAME_TABLE_SIZE = 9500;
constexpr int NAME_HASH_PRIME = 7919;
constexpr int FILE_NAME_LIMIT = 80;
constexpr int QUARTER_MAX = 255;
constexpr int32_t POINTER_MAX = 16777215;
constexpr int32_t NULL_POINTER = 0;

}  // namespace zav
