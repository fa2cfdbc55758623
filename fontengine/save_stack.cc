/*
 * Keeps a linked list of old symbol meanings and internal values, so that a block can change them
 * and have them put back. begin_save_group pushes a mark, the save functions push entries above
 * it, and restore_group pops down to that mark and removes it. Groups nest in this way, and each
 * begin_save_group needs one restore_group. While the list is empty nothing is saved, and changes
 * stay.
 */
#include "fontengine/save_stack.h"

#include "fontengine/commands.h"
#include "fontengine/internals.h"
#include "fontengine/strings/save_stack.h"
#include "fontengine/print.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/values.h"
#include "fontengine/variables.h"

namespace vl {

SaveStackState save_stack;

void init_save_stack() { save_stack = SaveStackState{}; }

namespace {

void push_entry(int32_t key, int32_t saved_info, int32_t saved_link) {
  const Pointer p = alloc_node(SAVE_ENTRY_SIZE);
  set_info(p, key);
  set_link(p, save_stack.top);
  set_info(p + SAVED_WORD, saved_info);
  set_link(p + SAVED_WORD, saved_link);
  save_stack.top = p;
}

}  // namespace

void reset_symbol(int32_t x, bool saving) {
  const int c = command_code(x) % OUTER_FLAG;
  if (c == VCMD_MACRO || c == VCMD_PRIMARY_MACRO || c == VCMD_SECONDARY_MACRO ||
      c == VCMD_TERTIARY_MACRO) {
    // When saving, the macro is not released, because the entry on the stack still points to it.
    if (!saving) release_macro(meaning(x));
  } else if (c == CMD_VAR_TAG && meaning(x) != NULL_POINTER) {
    const Pointer root = meaning(x);
    if (saving) {
      set_name_kind(root, NAME_SAVED_ROOT);
    } else {
      release_below_variable(root);
      release_node(root, VALUE_NODE_SIZE);
    }
  }
  set_command_code(x, command_code(SYM_UNDEFINED));
  set_meaning(x, meaning(SYM_UNDEFINED));
}

void begin_save_group() {
  const Pointer p = alloc_word();
  set_info(p, 0);
  set_link(p, save_stack.top);
  save_stack.top = p;
}

void save_symbol(int32_t x) {
  const bool inside = save_stack.top != NULL_POINTER;
  // The entry must be pushed before reset_symbol overwrites the two fields it copies.
  if (inside) push_entry(x, command_code(x), meaning(x));
  reset_symbol(x, inside);
}

void save_internal_value(int k) {
  if (save_stack.top != NULL_POINTER)
    push_entry(LAST_SYMBOL + k, internals.internal_value[k], NULL_POINTER);
}

void restore_group() {
  // Entries come back newest first, so the oldest save wins: an internal saved as 5 and later as 7
  // gets 7, then 5. The mark's 0 ends the loop, so a mark must be on the stack.
  while (info(save_stack.top) != 0) {
    const int32_t q = info(save_stack.top);
    const bool tracing = internal(INT_TRACE_RESTORES) > 0;
    if (q > LAST_SYMBOL) {
      const int k = q - LAST_SYMBOL;
      if (tracing) {
        open_trace();
        put_string(msg::RESTORING_NOTE);
        put_string(internals.internal_name[k]);
        put_char('=');
        put_fixed(info(save_stack.top + SAVED_WORD));
        put_char('}');
        close_trace(false);
      }
      internals.internal_value[k] = info(save_stack.top + SAVED_WORD);
    } else {
      if (tracing) {
        open_trace();
        put_string(msg::RESTORING_NOTE);
        put_string(q <= 256 ? q - 1 : name_string(q));
        put_char('}');
        close_trace(false);
      }
      // What the block gave the symbol is released before the saved pair is written over it.
      reset_symbol(q, false);
      set_command_code(q, info(save_stack.top + SAVED_WORD));
      set_meaning(q, link(save_stack.top + SAVED_WORD));
      if (command_code(q) % OUTER_FLAG == CMD_VAR_TAG && meaning(q) != NULL_POINTER)
        set_name_kind(meaning(q), NAME_ROOT);
    }
    const Pointer next = link(save_stack.top);
    release_node(save_stack.top, SAVE_ENTRY_SIZE);
    save_stack.top = next;
  }
  const Pointer next = link(save_stack.top);
  release_word(save_stack.top);
  save_stack.top = next;
}

}  // namespace vl
