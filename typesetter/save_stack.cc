// Groups, local and global definitions, and their undoing at the group end.
#include "typesetter/save_stack.h"

#include "typesetter/display.h"
#include "typesetter/errors.h"
#include "typesetter/input_stack.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/save_stack.h"
#include "typesetter/print.h"

namespace zav {

SaveStackState save_stack;

namespace {

// Runs once the entry is settled, so show_entry prints the value that survives: the restored one,
// or the global one that was kept.
void trace_restore(int32_t p, bool kept) {
  if (int_par(IPAR_TRACE_RESTORES) <= 0) return;
  begin_diagnostic();
  put_char('{');
  put_string(kept ? msg::TRACE_KEEPING : msg::TRACE_RESTORING);
  put_char(' ');
  show_entry(p);
  put_char('}');
  end_diagnostic(false);
}

}  // namespace

int max_save_stack_used() { return save_stack.max_used; }

void init_save_stack() {
  save_stack.top = 0;
  save_stack.max_used = 0;
  save_stack.current_level = LEVEL_OUTERMOST;
  save_stack.current_group = GROUP_BOTTOM;
  save_stack.current_boundary = 0;
}

// Tests only on a new maximum and sees the top before the push. One check covers both words of
// save_entry because SAVE_STACK_SLACK entries stay free.
void check_save_room() {
  if (save_stack.top > save_stack.max_used) {
    save_stack.max_used = save_stack.top;
    if (save_stack.max_used > SAVE_STACK_SIZE - SAVE_STACK_SLACK)
      stop_capacity(msg::CAP_SAVE_SIZE, SAVE_STACK_SIZE);
  }
}

void open_group(int c) {
  check_save_room();
  // The boundary records the enclosing group's code and boundary index, so it must be written
  // before both are overwritten below.
  set_save_entry(save_stack.top, SAVE_GROUP_BOUNDARY, save_stack.current_group,
                 save_stack.current_boundary);
  if (save_stack.current_level == MAX_GROUP_LEVELS)
    stop_capacity(msg::CAP_GROUPING_LEVELS, MAX_GROUP_LEVELS);
  save_stack.current_boundary = save_stack.top;
  ++save_stack.current_level;
  ++save_stack.top;
  save_stack.current_group = c;
}

void save_entry(int32_t p, int l) {
  check_save_room();
  if (l == LEVEL_UNDEFINED) {
    set_save_entry(save_stack.top, SAVE_RESTORE_UNDEFINED, l, p);
  } else {
    // The old word goes in first and its description on top, so close_group meets the description
    // first and learns that another word lies below it.
    save_stack.entries[save_stack.top] = equivalents.entries[p];
    ++save_stack.top;
    set_save_entry(save_stack.top, SAVE_RESTORE_OLD, l, p);
  }
  ++save_stack.top;
}

void release_entry(const MemoryWord& w) {
  const int cmd = w.type();
  const Pointer v = w.link();
  if (is_macro_command(cmd)) {
    token_list_release(v);
  } else if (cmd == CMD_GLUE_VALUE) {
    glue_spec_release(v);
  } else if (cmd == CMD_SHAPE_VALUE) {
    // An empty shape is NULL and owns nothing.
    if (v != NULL_POINTER) release_node(v, info(v) + info(v) + 1);
  } else if (cmd == CMD_BOX_VALUE) {
    release_node_list(v);
  }
}

// At the same level the old meaning has no further use and is released. At another level inside a
// group, save_entry puts it on the save stack, which then owns what it points to, so it must not
// be released here.
void define(int32_t p, int t, int32_t e) {
  if (entry_level(p) == save_stack.current_level)
    release_entry(equivalents.entries[p]);
  else if (save_stack.current_level > LEVEL_OUTERMOST)
    save_entry(p, entry_level(p));
  set_entry_level(p, save_stack.current_level);
  set_entry_command(p, t);
  set_entry_value(p, e);
}

// Once the level matches, later changes in the same group save nothing more. The level stands in a
// separate array because the value fills the whole word.
void define_word(int32_t p, int32_t w) {
  if (equivalents.word_levels[p] != save_stack.current_level) {
    save_entry(p, equivalents.word_levels[p]);
    equivalents.word_levels[p] = static_cast<uint8_t>(save_stack.current_level);
  }
  set_entry_word(p, w);
}

// Pushes nothing. Values saved earlier stay on the stack until close_group finds LEVEL_OUTERMOST
// here and discards them.
void define_global(int32_t p, int t, int32_t e) {
  release_entry(equivalents.entries[p]);
  set_entry_level(p, LEVEL_OUTERMOST);
  set_entry_command(p, t);
  set_entry_value(p, e);
}

void define_word_global(int32_t p, int32_t w) {
  set_entry_word(p, w);
  equivalents.word_levels[p] = LEVEL_OUTERMOST;
}

void reinsert_after_group(int32_t t) {
  if (save_stack.current_level <= LEVEL_OUTERMOST) return;
  check_save_room();
  set_save_entry(save_stack.top, SAVE_REINSERT_TOKEN, LEVEL_UNDEFINED, t);
  ++save_stack.top;
}

void close_group() {
  if (save_stack.current_level <= LEVEL_OUTERMOST) stop_internal(msg::WHERE_GROUP_END);
  --save_stack.current_level;
  for (;;) {
    --save_stack.top;
    const int kind = save_kind(save_stack.top);
    if (kind == SAVE_GROUP_BOUNDARY) break;
    const int32_t p = saved_entry(save_stack.top);
    if (kind == SAVE_REINSERT_TOKEN) {
      // Entries are popped last first and each token goes in front of those already put back, so
      // the first one saved is read first.
      put_back_token(p);
      continue;
    }
    const int l = saved_level(save_stack.top);
    MemoryWord saved;
    if (kind == SAVE_RESTORE_OLD) {
      --save_stack.top;
      saved = save_stack.entries[save_stack.top];
    } else {
      saved = equivalents.entries[EQ_UNDEFINED_NAME];
    }
    if (p < EQ_INT_PARAMS) {
      // A local, a global and again a local definition in one group save twice. The first pop
      // brings back the global value with LEVEL_OUTERMOST; the second finds that level and drops
      // the older value.
      if (entry_level(p) == LEVEL_OUTERMOST) {  // defined globally inside the group
        release_entry(saved);
        trace_restore(p, true);
      } else {
        release_entry(equivalents.entries[p]);
        equivalents.entries[p] = saved;
        trace_restore(p, false);
      }
    } else if (equivalents.word_levels[p] != LEVEL_OUTERMOST) {
      equivalents.entries[p] = saved;
      equivalents.word_levels[p] = static_cast<uint8_t>(l);
      trace_restore(p, false);
    } else {
      trace_restore(p, true);
    }
  }
  // The loop ends with the top on the boundary itself, which is thereby popped but can still be
  // read.
  save_stack.current_group = saved_level(save_stack.top);
  save_stack.current_boundary = saved_entry(save_stack.top);
}

}  // namespace zav
