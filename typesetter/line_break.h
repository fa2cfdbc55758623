// Line breaking: a finished paragraph, the horizontal list of the innermost level, is broken
// into lines by the least total demerits over all its legal breakpoints, in up to three passes
// (without hyphenation, with hyphenation, with the emergency stretch), and the chosen lines are
// packed and appended to the enclosing vertical list with the penalties between them.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"

namespace zav {

// Badness and penalty bounds, and the demerits that stand for "none found".
constexpr int32_t BADNESS_INFINITE_BREAK = 10000;
constexpr int32_t PENALTY_NEVER = 10000;
constexpr int32_t PENALTY_FORCE = -10000;
constexpr int32_t COST_MAX = 1073741823;
// The line number that stands for "no limit", and the one above every line of uniform width.
constexpr int32_t LINE_NUMBER_UNLIMITED = 16777215;
constexpr int32_t LINE_NUMBER_UNIFORM = 16777214;

// Kinds of the nodes of the active list (`type` of word 0).
constexpr int BREAK_UNHYPHENATED = 0;  // the break is not at a discretionary
constexpr int BREAK_HYPHENATED = 1;    // at a discretionary, or at the paragraph's end
constexpr int BREAK_DELTA = 2;         // a width-difference node

// Tightness classes of a line (`subtype` of an active node).
constexpr int FIT_VERY_LOOSE = 0;
constexpr int FIT_LOOSE = 1;
constexpr int FIT_DECENT = 2;
constexpr int FIT_TIGHT = 3;

// Node sizes. An active node: kind, tightness and link; its break record (info of word 1) and
// the number of the line that begins there (link of word 1); its total demerits (word 2). A
// delta node: the six width differences in words 1..6. A break record: the list of all records
// (link of word 0), its serial number (info of word 0), the record of the previous break on its
// best path (info of word 1) and the node where the break occurs (link of word 1; null for the
// paragraph's end).
constexpr int32_t ACTIVE_NODE_SIZE = 3;
constexpr int32_t DELTA_NODE_SIZE = 7;
constexpr int32_t BREAK_RECORD_SIZE = 2;

// Width vectors: index 1 natural width, 2 finite stretch, 3..5 stretch of the first, second and
// third order of infinity, 6 finite shrink (index 0 is not used).
using BreakWidths = Fixed16[7];

struct LineBreakState {
  BreakWidths margin_widths = {};     // left and right margin glue, plus the emergency stretch
  BreakWidths after_break_widths = {};  // widths from the break being made, same origin
  BreakWidths run_widths = {};        // from the first active node to the scan position
  BreakWidths scan_widths = {};       // from the active node being looked at
  int64_t class_best[4] = {};         // per tightness class, fewest demerits of a break here
  int64_t overall_best = 0;           // the least of those
  Pointer class_record[4] = {};       // the break record each class_best comes from
  int32_t class_line[4] = {};         // and its line number
  Fixed16 prebreak_width = 0;         // width of the pre-break text being considered
  int32_t uniform_from = 0;           // above this line number all lines have the same width
  int32_t shaped_lines = 0;           // lines with their own length (shape or hanging)
  Fixed16 early_width = 0;            // length and indentation of those lines (no shape)
  Fixed16 late_width = 0;             // and of the lines after them
  Fixed16 early_indent = 0;
  Fixed16 late_indent = 0;
  int32_t badness_limit = 0;          // the tolerance of the pass
  bool hyphen_pass = false;           // the pass offers words for hyphenation
  bool last_pass = false;             // the pass must set the paragraph
  bool shrink_error_given = false;    // infinite shrink has been reported in this paragraph
  Pointer chosen_candidate = NULL_POINTER;  // the active node whose path is set
  int64_t chosen_demerits = 0;        // its demerits
  int32_t chosen_lines = 0;           // the number of its last line + 1
  int32_t line_difference = 0;        // chosen line count minus the best one's
  Pointer passive_list = NULL_POINTER;  // every break record of the pass, newest first
  int32_t record_counter = 0;         // break records made in the pass
  Pointer shown_upto = NULL_POINTER;  // the trace has shown the list up to this node
  Pointer scan_pos = NULL_POINTER;    // the node being looked at (null: the paragraph's end)
  Pointer scan_prev = NULL_POINTER;   // the node before it, for the legality of glue breaks
  bool text_breaks = true;            // outside a formula
  Pointer before_candidate = NULL_POINTER;  // the node before the active node being looked at
  Pointer before_before = NULL_POINTER;     // and the one before that
};
extern LineBreakState line_break;

// Nothing under way.
void init_line_break();

// Breaks the innermost level's horizontal list into lines, pops that level and appends the
// lines to the enclosing vertical list; `widow_value` is added after the line before the last.
void break_paragraph(int32_t widow_value);

// A copy of glue specification p with finite shrink (p released); the first time in a
// paragraph the infinite shrink is reported.
Pointer make_shrink_finite(Pointer p);

}  // namespace zav
