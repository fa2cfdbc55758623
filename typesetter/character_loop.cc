/*
 * Builds a run of characters into the current list, applying the font's ligature and kerning
 * programs between neighbours. The state in char_loop holds a left character, a pending right node
 * and lig_anchor, the list node after which the current group starts. run_character_loop moves the
 * pending node to the list, reads one token ahead, searches the program for the pair, and either
 * packs the group or repeats with changed characters. It returns true when a token that is no
 * character is waiting to be dispatched, and false when a character was missing from the font and
 * nothing has been read after it.
 */
#include "typesetter/character_loop.h"

#include "runtime/mtr_format.h"
#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/input_stack.h"
#include "typesetter/list_building.h"
#include "typesetter/mode_nest.h"
#include "typesetter/nodes.h"
#include "typesetter/scanning.h"
#include "typesetter/utility_commands.h"

namespace zav {

CharLoopState char_loop;

void init_character_loop() { char_loop = CharLoopState{}; }

// A code of 0 leaves the factor alone. A jump from below 1000 to above it is held at 1000: from
// 999, a code of 3000 gives 1000, and a second such character then gives 3000.
void adjust_space_factor(int32_t c) {
  const int32_t s = space_factor_code(c);
  if (s == 1000) {
    set_space_factor(1000);
  } else if (s < 1000) {
    if (s > 0) set_space_factor(s);
  } else if (space_factor() < 1000) {
    set_space_factor(1000);
  } else {
    set_space_factor(s);
  }
}

namespace {

CharLoopState& m = char_loop;
InputStackState& in = input_stack;

bool is_character_command(int cmd) {
  return cmd == CMD_LETTER || cmd == CMD_OTHER_SYMBOL || cmd == CMD_CHAR_CONSTANT;
}

Pointer new_char(int f, int32_t c) {
  const Pointer p = alloc_word();
  set_char_font(p, f);
  set_char_code(p, c);
  set_link(p, NULL_POINTER);
  return p;
}

// The ligature made of the nodes after lig_anchor replaces them. `honour_right` is false for
// the wrap-up of an action that passes over the left character, which leaves the right
// boundary for a later ligature. The right-boundary subtype is given only when the right
// boundary really took part and no right character is pending.
void pack_ligature(bool honour_right) {
  const Pointer p = make_ligature(m.main_font, m.left_char, link(m.lig_anchor));
  if (m.left_bound_hit) {
    set_subtype(p, NODE_LIG_LEFT_BOUNDARY);
    m.left_bound_hit = false;
  }
  if (honour_right && m.right_bound_hit && m.pending_right == NULL_POINTER) {
    set_subtype(p, subtype(p) + NODE_LIG_RIGHT_BOUNDARY);
    m.right_bound_hit = false;
  }
  // The ligature takes the place of the nodes after the anchor and becomes the tail, so later
  // items are linked behind it.
  set_link(m.lig_anchor, p);
  mode_nest.current.list_tail = p;
  m.lig_formed = false;
}

void wrap_up(bool honour_right) {
  // At the left boundary there is no character to finish yet.
  if (m.left_char >= NO_CHAR) return;
  const Pointer tail = mode_nest.current.list_tail;
  // This test must come before the packing, which replaces the tail. A group that ends in the
  // font's hyphen character gets a discretionary after it, though in the inner modes, whose
  // numbers are negative, the request is merely cleared.
  if (link(m.lig_anchor) != NULL_POINTER &&
      char_code(tail) == font_record(m.main_font).hyphen_code && is_char_node(tail))
    m.want_disc = true;
  if (m.lig_formed) pack_ligature(honour_right);
  if (m.want_disc) {
    m.want_disc = false;
    if (current_mode() > 0) append_to_list(make_discretionary());
  }
}

Pointer new_lig_item(int32_t c) { return make_lig_char(c); }

}  // namespace

// The labels follow the steps of the loop: moving a character to the list, looking ahead at
// the next token, searching the program of the left character, performing a step, wrapping
// up a ligature and moving on to the pending right characters.
bool run_character_loop(int32_t c) {
  adjust_space_factor(c);
  m.main_font = current_font();
  const FontRecord& font = font_record(m.main_font);
  m.right_bound = font.right_boundary;
  m.false_right_bound = font.false_right_boundary;
  if (current_mode() > 0 && int_par(IPAR_CURRENT_LANGUAGE) != list_language()) sync_language();
  m.pending_right = new_char(m.main_font, c);
  m.left_char = c;
  m.lig_anchor = mode_nest.current.list_tail;
  m.steps = 0;
  m.lig_formed = m.left_bound_hit = m.right_bound_hit = m.want_disc = false;
  // The suppression of the left boundary serves for one run and is then cleared.
  if (m.no_left_bound || font.boundary_program == NO_PROGRAM) {
    m.no_left_bound = false;
    goto move_character;
  }
  // The boundary stands as an invisible left character and c becomes the right one. The search
  // step is skipped, because it starts from the glyph data of a left character and there is none
  // yet.
  m.right_char = m.left_char;
  m.left_char = NO_CHAR;
  m.main_step = font.boundary_program;
  goto load_step;

wrap_up_honouring:
  wrap_up(true);
move_next:
  if (m.pending_right == NULL_POINTER) return true;  // the held token is dispatched
  m.lig_anchor = mode_nest.current.list_tail;
  m.left_char = char_code(m.pending_right);
move_pending:
  if (!is_char_node(m.pending_right)) goto move_ligature_item;
move_character: {
  const int32_t code = char_code(m.pending_right);
  if (code < font_record(m.main_font).low_char || code > font_record(m.main_font).high_char ||
      !char_exists(m.main_font, m.left_char)) {
    warn_missing_char(m.main_font, code);
    release_word(m.pending_right);
    m.pending_right = NULL_POINTER;
    return false;  // the token after the character has not been read yet
  }
  m.main_info = glyph_info(m.main_font, m.left_char);
  append_to_list(m.pending_right);
  m.steps = 0;
}
look_ahead:
  next_token();
  if (!is_character_command(in.token_command)) {
    // Expansion is tried just when the raw token is not a character, so ordinary text passes
    // without it.
    expand_current();
    if (!is_character_command(in.token_command)) {
      if (in.token_command == CMD_CHAR_BY_NUMBER) {
        read_char_code();
        in.token_modifier = scanning.scanned_value;
      } else {
        if (in.token_command == CMD_SUPPRESS_BOUNDARY) m.right_bound = NO_CHAR;
        // The run ends here: the font's boundary character serves as right neighbour, or none if
        // it was suppressed, and the null pending node marks that no real character follows.
        m.right_char = m.right_bound;
        m.pending_right = NULL_POINTER;
        goto search;
      }
    }
  }
  adjust_space_factor(in.token_modifier);
  m.pending_right = new_char(m.main_font, in.token_modifier);
  m.right_char = in.token_modifier;
  // A real character with this code must not set off steps meant for the boundary. Just the value
  // used for matching is hidden; the pending node keeps its code.
  if (m.right_char == m.false_right_bound) m.right_char = NO_CHAR;
search:
  if (glyph_tag(m.main_info) != runtime::mtr::TAG_LIGKERN || m.right_char == NO_CHAR)
    goto wrap_up_honouring;
  m.main_step = lig_kern_entry(m.main_font, m.main_info);
load_step:
  m.main_step_word = lig_kern_step(m.main_step);
  for (;;) {
    const FontWord s = m.main_step_word;
    // Byte 0 of a step tells how to go on when it does not match: 0 means the next step, a smaller
    // value than SKIP_STOP skips that many, and others end the program. A value of 3 moves on by
    // 4. Values above SKIP_STOP cannot match at all.
    if (step_next_char(s) == m.right_char && s.byte(0) <= runtime::mtr::SKIP_STOP) break;
    if (s.byte(0) == 0) {
      ++m.main_step;
    } else {
      if (s.byte(0) >= runtime::mtr::SKIP_STOP) goto wrap_up_honouring;
      m.main_step += s.byte(0) + 1;
    }
    m.main_step_word = lig_kern_step(m.main_step);
  }
  // Perform the step.
  {
    const FontWord s = m.main_step_word;
    if (step_is_kern(s)) {
      // The left character or ligature must be complete in the list before the kern is added after
      // it.
      wrap_up(true);
      const Pointer k = make_kern(kern_amount(m.main_font, s));
      append_to_list(k);
      m.steps = 0;
      goto move_next;
    }
    // A program whose ligatures never end is cut off here: this position keeps what it has.
    if (!lig_kern_guard(m.main_font, m.steps)) goto wrap_up_honouring;
    if (m.left_char == NO_CHAR)
      m.left_bound_hit = true;
    else if (m.pending_right == NULL_POINTER)
      m.right_bound_hit = true;
    const int op = step_op(s);
    const int32_t rem = step_remainder(s);
    switch (op) {
      case 1:
      case 5:
        // The new character replaces the left one and the right one stays, so the glyph data must
        // be renewed for the next search.
        m.left_char = rem;
        m.main_info = glyph_info(m.main_font, m.left_char);
        m.lig_formed = true;
        break;
      case 2:
      case 6:
        m.right_char = rem;
        // The left character stays and the right one is replaced. At the boundary a new item is
        // made and the boundary is used up; a real character is kept inside the item as its
        // component; an item that is already a ligature just changes its code.
        if (m.pending_right == NULL_POINTER) {
          m.pending_right = new_lig_item(m.right_char);
          m.right_bound = NO_CHAR;
        } else if (is_char_node(m.pending_right)) {
          const Pointer p = m.pending_right;
          m.pending_right = new_lig_item(m.right_char);
          set_lig_list(m.pending_right, p);
        } else {
          set_subtype(m.pending_right, m.right_char);
        }
        break;
      case 3: {
        m.right_char = rem;
        const Pointer p = m.pending_right;
        m.pending_right = new_lig_item(m.right_char);
        // The new character is inserted between the two, with the old right node queued behind it.
        set_link(m.pending_right, p);
        break;
      }
      case 7:
      case 11:
        // The left character is finished as it stands, and the inserted one starts a new group
        // after a fresh anchor.
        wrap_up(false);
        m.lig_anchor = mode_nest.current.list_tail;
        m.left_char = rem;
        m.main_info = glyph_info(m.main_font, m.left_char);
        m.lig_formed = true;
        break;
      default:
        // The new character replaces both. The pending right node still moves to the list, where
        // packing collects it as a component.
        m.left_char = rem;
        m.lig_formed = true;
        if (m.pending_right == NULL_POINTER) goto wrap_up_honouring;
        goto move_pending;
    }
    // Operations 5, 6 and 11 move past the left character, so the group is finished now. The
    // others look for a further step with the new pair.
    if (op > 4 && op != 7) goto wrap_up_honouring;
    if (m.left_char < NO_CHAR) goto search;
    // With the boundary still on the left, the changed right character is tried against the
    // boundary program from its start.
    m.main_step = font_record(m.main_font).boundary_program;
    goto load_step;
  }

move_ligature_item: {
  const Pointer components = lig_list(m.pending_right);
  if (components != NULL_POINTER) {
    append_to_list(components);
    m.steps = 0;
  }
  const Pointer item = m.pending_right;
  m.pending_right = link(item);
  release_node(item, NODE_SMALL_SIZE);
  m.main_info = glyph_info(m.main_font, m.left_char);
  m.lig_formed = true;
  if (m.pending_right == NULL_POINTER) {
    // Components mean that a real character was used up, so a new token is needed. Without them
    // the item arose at the right boundary, and the token after the run has been read already;
    // reading again would lose it.
    if (components != NULL_POINTER) goto look_ahead;
    m.right_char = m.right_bound;
  } else {
    m.right_char = subtype(m.pending_right);
  }
  goto search;
}
}

}  // namespace zav
