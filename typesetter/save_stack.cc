// Groups, local and global definitions, and their undoing at the group end.
#include "typesetter/save_stack.h"

#include "typesetter/errors.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/save_stack.h"
#include "typesetter/print.h"

namespace zav {

MemoryWord save_entries[SAVE_STACK_SIZE + 1];
int save_top = 0;
int save_max = 0;
int current_level = LEVEL_OUTERMOST;
int current_group = GROUP_BOTTOM;
int current_boundary = 0;

namespace {

void (*token_reinserter)(int32_t) = nullptr;

void plain_open() {}
void plain_close(bool) {}
void plain_show_entry(int32_t p) {
  if (p < EQ_GLUE_PARAMS) {
    put_control_sequence_plain(p);
  } else {
    put_char('#');
    put_integer(p);
  }
}
RestoreTraceDisplay trace_display{plain_open, plain_close, plain_show_entry};

void trace_restore(int32_t p, bool kept) {
  if (int_par(IPAR_TRACE_RESTORES) <= 0) return;
  trace_display.open_diagnostic();
  put_char('{');
  put_string(kept ? msg::TRACE_KEEPING : msg::TRACE_RESTORING);
  put_char(' ');
  trace_display.show_entry(p);
  put_char('}');
  trace_display.close_diagnostic(false);
}

}  // namespace

void set_token_reinserter(void (*reinsert)(int32_t)) { token_reinserter = reinsert; }

void set_restore_trace_display(const RestoreTraceDisplay& display) { trace_display = display; }

int max_save_stack_used() { return save_max; }

void init_save_stack() {
  save_top = 0;
  save_max = 0;
  current_level = LEVEL_OUTERMOST;
  current_group = GROUP_BOTTOM;
  current_boundary = 0;
}

void check_save_room() {
  if (save_top > save_max) {
    save_max = save_top;
    if (save_max > SAVE_STACK_SIZE - SAVE_STACK_SLACK)
      stop_capacity(msg::CAP_SAVE_SIZE, SAVE_STACK_SIZE);
  }
}

void open_group(int c) {
  check_save_room();
  set_save_entry(save_top, SAVE_GROUP_BOUNDARY, current_group, current_boundary);
  if (current_level == MAX_GROUP_LEVELS) stop_capacity(msg::CAP_GROUPING_LEVELS, MAX_GROUP_LEVELS);
  current_boundary = save_top;
  ++current_level;
  ++save_top;
  current_group = c;
}

void save_entry(int32_t p, int l) {
  check_save_room();
  if (l == LEVEL_UNDEFINED) {
    set_save_entry(save_top, SAVE_RESTORE_UNDEFINED, l, p);
  } else {
    save_entries[save_top] = equiv_table[p];
    ++save_top;
    set_save_entry(save_top, SAVE_RESTORE_OLD, l, p);
  }
  ++save_top;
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

void define(int32_t p, int t, int32_t e) {
  if (entry_level(p) == current_level)
    release_entry(equiv_table[p]);
  else if (current_level > LEVEL_OUTERMOST)
    save_entry(p, entry_level(p));
  set_entry_level(p, current_level);
  set_entry_command(p, t);
  set_entry_value(p, e);
}

void define_word(int32_t p, int32_t w) {
  if (word_levels[p] != current_level) {
    save_entry(p, word_levels[p]);
    word_levels[p] = static_cast<uint8_t>(current_level);
  }
  set_entry_word(p, w);
}

void define_global(int32_t p, int t, int32_t e) {
  release_entry(equiv_table[p]);
  set_entry_level(p, LEVEL_OUTERMOST);
  set_entry_command(p, t);
  set_entry_value(p, e);
}

void define_word_global(int32_t p, int32_t w) {
  set_entry_word(p, w);
  word_levels[p] = LEVEL_OUTERMOST;
}

void reinsert_after_group(int32_t t) {
  if (current_level <= LEVEL_OUTERMOST) return;
  check_save_room();
  set_save_entry(save_top, SAVE_REINSERT_TOKEN, LEVEL_UNDEFINED, t);
  ++save_top;
}

void close_group() {
  if (current_level <= LEVEL_OUTERMOST) stop_internal(msg::WHERE_GROUP_END);
  --current_level;
  for (;;) {
    --save_top;
    const int kind = save_kind(save_top);
    if (kind == SAVE_GROUP_BOUNDARY) break;
    const int32_t p = saved_entry(save_top);
    if (kind == SAVE_REINSERT_TOKEN) {
      if (token_reinserter != nullptr) token_reinserter(p);
      continue;
    }
    const int l = saved_level(save_top);
    MemoryWord saved;
    if (kind == SAVE_RESTORE_OLD) {
      --save_top;
      saved = save_entries[save_top];
    } else {
      saved = equiv_table[EQ_UNDEFINED_NAME];
    }
    if (p < EQ_INT_PARAMS) {
      if (entry_level(p) == LEVEL_OUTERMOST) {  // defined globally inside the group
        release_entry(saved);
        trace_restore(p, true);
      } else {
        release_entry(equiv_table[p]);
        equiv_table[p] = saved;
        trace_restore(p, false);
      }
    } else if (word_levels[p] != LEVEL_OUTERMOST) {
      equiv_table[p] = saved;
      word_levels[p] = static_cast<uint8_t>(l);
      trace_restore(p, false);
    } else {
      trace_restore(p, true);
    }
  }
  current_group = saved_level(save_top);
  current_boundary = saved_entry(save_top);
}

}  // namespace zav
