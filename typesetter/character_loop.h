// The character loop of horizontal mode: a run of characters becomes character nodes,
// ligatures and kerns as the font's ligature/kern program says, with both boundary
// characters, an empty discretionary after the font's hyphen character and the space factor
// of each character.
#pragma once
#include <cstdint>

#include "typesetter/font_metrics.h"
#include "typesetter/memory.h"

namespace zav {

struct CharLoopState {
  int main_font = 0;              // the current font when the run began
  FontWord main_info;             // char info of the current left character
  int32_t main_step = 0;          // word of the current ligature/kern step in the font store
  FontWord main_step_word;        // that step
  int32_t left_char = NO_CHAR;    // the current left character (NO_CHAR: the left boundary)
  int32_t right_char = NO_CHAR;   // the current right character (NO_CHAR: none)
  Pointer lig_anchor = NULL_POINTER;     // the node after which a ligature would be put
  Pointer pending_right = NULL_POINTER;  // a character node, or a chain of ligature items
  bool lig_formed = false;        // the characters after lig_anchor make a ligature
  bool left_bound_hit = false;    // the left boundary took part in it
  bool right_bound_hit = false;   // the right boundary took part in it
  bool want_disc = false;         // the word part ends with the hyphen character
  int32_t right_bound = NO_CHAR;        // the font's right boundary character
  int32_t false_right_bound = NO_CHAR;  // the same, unless it is a real character
  bool no_left_bound = false;     // the no-boundary command came before this run
  int32_t steps = 0;              // ligature actions at the current position
};
extern CharLoopState char_loop;

void init_character_loop();

// Sets the space factor for character c by its space-factor code.
void adjust_space_factor(int32_t c);
// Runs the loop from character c (horizontal mode). True when it ends with the token that is
// no character held as the current token, to be dispatched; false when a missing character
// ended it before the next token was read.
bool run_character_loop(int32_t c);

}  // namespace zav
