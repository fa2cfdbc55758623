// The font engine's compiled-in capacities. Every table is dimensioned by these; none grows at
// run time, and exceeding one is a capacity stop naming it.
#pragma once
#include <cstdint>

#include "runtime/line_input.h"
#include "runtime/terminal_lines.h"

namespace vl {

constexpr int32_t WORD_MEMORY_TOP = 262140;                 // highest word address; the lowest is 0
constexpr int32_t MEM_SIZE_REPORTED = WORD_MEMORY_TOP + 1;  // what a memory capacity stop reports
static_assert(MEM_SIZE_REPORTED == 262141);
constexpr int INPUT_BUFFER_SIZE = runtime::INPUT_BUFFER_SIZE;
constexpr int INPUT_STACK_SIZE = 300;
constexpr int MAX_OPEN_INPUT_FILES = 15;
constexpr int PARAM_STACK_SIZE = 150;
constexpr int MAX_INTERNALS = 300;
constexpr int32_t STRING_LIMIT = 7500;
constexpr int32_t POOL_CAPACITY = 100000;
constexpr int32_t POOL_RESERVE = 74000;         // kept free when the pool file is loaded
constexpr int HASH_SIZE = 9500;
constexpr int HASH_PRIME = 7919;
constexpr int PATH_SIZE = 1000;                 // knots of one stretch during control-point choice
constexpr int MOVE_TABLE_SIZE = 20000;
constexpr int ROUNDING_TABLE_SIZE = 1000;
constexpr int MAX_PEN_OFFSETS = 255;
constexpr int FILE_NAME_LIMIT = 80;
constexpr int CONTEXT_LINE_WIDTH = 79;          // the error-context buffer
constexpr int CONTEXT_HALF_WIDTH = 50;
constexpr int PRINT_LINE_WIDTH = runtime::PRINT_LINE_WIDTH;  // terminal and transcript lines break here

constexpr int32_t MAX_HALF = 16777215;          // largest half-word value
constexpr int32_t NULL_POINTER = 0;

}  // namespace vl
