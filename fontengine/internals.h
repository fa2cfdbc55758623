// Internal quantities: numeric settings that the language reads and assigns like variables and
// that the engine consults (tracing, the date, character metrics, rounding rules).
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/sizes.h"
#include "fontengine/string_pool.h"

namespace vl {

constexpr int INT_TRACE_TITLES = 1;
constexpr int INT_TRACE_EQUATIONS = 2;
constexpr int INT_TRACE_CAPSULES = 3;
constexpr int INT_TRACE_CHOICES = 4;
constexpr int INT_TRACE_SPECS = 5;
constexpr int INT_TRACE_PENS = 6;
constexpr int INT_TRACE_COMMANDS = 7;
constexpr int INT_TRACE_RESTORES = 8;
constexpr int INT_TRACE_MACROS = 9;
constexpr int INT_TRACE_EDGES = 10;
constexpr int INT_TRACE_OUTPUT = 11;
constexpr int INT_TRACE_STATS = 12;
constexpr int INT_TRACE_ONLINE = 13;
constexpr int INT_YEAR = 14;
constexpr int INT_MONTH = 15;
constexpr int INT_DAY = 16;
constexpr int INT_TIME = 17;
constexpr int INT_CHAR_CODE = 18;
constexpr int INT_CHAR_EXT = 19;
constexpr int INT_CHAR_WIDTH = 20;
constexpr int INT_CHAR_HEIGHT = 21;
constexpr int INT_CHAR_DEPTH = 22;
constexpr int INT_CHAR_ITALIC = 23;
constexpr int INT_CHAR_DX = 24;
constexpr int INT_CHAR_DY = 25;
constexpr int INT_DESIGN_SIZE = 26;
constexpr int INT_H_PIXELS_PER_POINT = 27;
constexpr int INT_V_PIXELS_PER_POINT = 28;
constexpr int INT_X_OFFSET = 29;
constexpr int INT_Y_OFFSET = 30;
constexpr int INT_PAUSE_EACH_LINE = 31;
constexpr int INT_STOP_AT_SHOW = 32;
constexpr int INT_WRITE_METRICS = 33;
constexpr int INT_PROOF_MODE = 34;
constexpr int INT_SMOOTH_EDGES = 35;
constexpr int INT_ROUND_TO_GRID = 36;
constexpr int INT_GRANULARITY = 37;
constexpr int INT_DIAGONAL_CORRECTION = 38;
constexpr int INT_CHECK_TURNING = 39;
constexpr int INT_WARN_LARGE_VALUES = 40;
constexpr int INT_BOUNDARY_CHAR = 41;
constexpr int BUILTIN_INTERNALS = 41;

// The internal quantities, numbered from 1.
struct InternalsState {
  Fixed16 internal_value[MAX_INTERNALS + 1];   // the current values
  StrNumber internal_name[MAX_INTERNALS + 1];  // the names, for printing
  int internal_count = BUILTIN_INTERNALS;      // the highest number in use
};
extern InternalsState internals;

inline Fixed16 internal(int k) { return internals.internal_value[k]; }

// Start values: every internal 0 except the boundary character, -1.0.
void init_internals();

}  // namespace vl
