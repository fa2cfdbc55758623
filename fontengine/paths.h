// Curves (paths): rings of knots joined by cubic segments; copying, reversing, releasing,
// printing, and the choice of the control points that the user left open.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/memory.h"
#include "fontengine/string_pool.h"

namespace vl {

constexpr int KNOT_ENDPOINT = 0;
constexpr int KNOT_EXPLICIT = 1;
constexpr int KNOT_GIVEN = 2;
constexpr int KNOT_CURL = 3;
constexpr int KNOT_OPEN = 4;
constexpr int KNOT_CYCLE_MARK = 5;

constexpr int32_t KNOT_SIZE = 7;

// The two side types share the first word with the link, like type and name kind.
inline int in_type(Pointer p) { return type(p); }
inline int out_type(Pointer p) { return name_kind(p); }
inline void set_in_type(Pointer p, int t) { set_type(p, t); }
inline void set_out_type(Pointer p, int t) { set_name_kind(p, t); }
// The words of a knot after the first: its coordinates, then the control points of its two
// sides. For a curl or given side the first word of the side holds the curl or the direction,
// the second the tension.
constexpr int32_t KNOT_X_WORD = 1;
constexpr int32_t KNOT_Y_WORD = 2;
constexpr int32_t IN_X_WORD = 3;
constexpr int32_t IN_Y_WORD = 4;
constexpr int32_t OUT_X_WORD = 5;
constexpr int32_t OUT_Y_WORD = 6;
static_assert(OUT_Y_WORD + 1 == KNOT_SIZE);
inline int32_t knot_x(Pointer p) { return word_int(p + KNOT_X_WORD); }
inline void set_knot_x(Pointer p, int32_t v) { set_word_int(p + KNOT_X_WORD, v); }
inline int32_t knot_y(Pointer p) { return word_int(p + KNOT_Y_WORD); }
inline void set_knot_y(Pointer p, int32_t v) { set_word_int(p + KNOT_Y_WORD, v); }
inline int32_t in_x(Pointer p) { return word_int(p + IN_X_WORD); }
inline void set_in_x(Pointer p, int32_t v) { set_word_int(p + IN_X_WORD, v); }
inline int32_t in_y(Pointer p) { return word_int(p + IN_Y_WORD); }
inline void set_in_y(Pointer p, int32_t v) { set_word_int(p + IN_Y_WORD, v); }
inline int32_t out_x(Pointer p) { return word_int(p + OUT_X_WORD); }
inline void set_out_x(Pointer p, int32_t v) { set_word_int(p + OUT_X_WORD, v); }
inline int32_t out_y(Pointer p) { return word_int(p + OUT_Y_WORD); }
inline void set_out_y(Pointer p, int32_t v) { set_word_int(p + OUT_Y_WORD, v); }
inline int32_t in_curl(Pointer p) { return in_x(p); }
inline void set_in_curl(Pointer p, int32_t v) { set_in_x(p, v); }
inline int32_t out_curl(Pointer p) { return out_x(p); }
inline void set_out_curl(Pointer p, int32_t v) { set_out_x(p, v); }
inline int32_t in_tension(Pointer p) { return in_y(p); }
inline void set_in_tension(Pointer p, int32_t v) { set_in_y(p, v); }
inline int32_t out_tension(Pointer p) { return out_y(p); }
inline void set_out_tension(Pointer p, int32_t v) { set_out_y(p, v); }

struct PathsState {
  Pointer reverse_tail = NULL_POINTER;  // the knot before the given path's start, left by
                                        // reverse_path for its caller
};
extern PathsState paths;

void init_paths();

Pointer new_knot();                 // all fields zero, linked to null
Pointer clone_knot(Pointer p);
Pointer clone_path(Pointer p);
Pointer reverse_path(Pointer p);
void release_path(Pointer p);

// Makes every segment of the ring explicit.
void choose_control_points(Pointer knots);

// Prints the curve as a diagnostic headed by the curve heading and `s`.
void trace_path(Pointer h, StrNumber s, bool new_line);
// Prints the curve's knots and joins, as the diagnostic shows them, where printing stands.
void put_path(Pointer h);

}  // namespace vl
