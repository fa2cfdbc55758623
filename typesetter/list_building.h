// List building in main control: the commands that append to the list of the current mode,
// paragraphs started and ended, spaces, the head for vertical mode and the closing braces of
// the groups that build lists (boxes, insertions, discretionaries).
#pragma once
#include <cstdint>

#include "typesetter/memory.h"
#include "typesetter/mode_nest.h"

namespace zav {

// What a list-building command left main control to do.
enum class ListAction {
  DONE,         // performed; read the next token
  RESWITCH,     // performed; the current token is to be dispatched again
  NOT_HANDLED,  // not a list-building command of this mode; main control performs it
};

// Performs the current command when it builds lists in the current mode.
ListAction perform_list_command();

// Appends node p to the current list and makes it the tail.
inline void append_to_list(Pointer p) {
  set_link(mode_nest.current.list_tail, p);
  mode_nest.current.list_tail = p;
}

// Starts a paragraph: the paragraph glue, a horizontal level, the indentation box when
// `indented`, the every-paragraph list.
void new_paragraph(bool indented);
// Ends the paragraph in outer horizontal mode, then resets the paragraph shape and the error
// count.
void end_paragraph();
// A space with a space factor other than 1000: interword glue stretched and shrunk by it.
void add_interword_glue();
// A space with space factor 1000: the word space, or the font's own interword glue.
void append_normal_space();
// The closing brace of a group that builds a list; false for a group that does not.
bool close_list_group();

}  // namespace zav
