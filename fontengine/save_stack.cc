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

Pointer save_top = NULL_POINTER;

void init_save_stack() { save_top = NULL_POINTER; }

namespace {

constexpr int32_t SAVE_ENTRY_SIZE = 2;

void push_entry(int32_t key, MemoryWord saved) {
  const Pointer p = alloc_node(SAVE_ENTRY_SIZE);
  info(p) = key;
  link(p) = save_top;
  mem[p + 1] = saved;
  save_top = p;
}

}  // namespace

void reset_symbol(int32_t x, bool saving) {
  const int c = command_code(x) % OUTER_FLAG;
  if (c == VCMD_MACRO || c == VCMD_PRIMARY_MACRO || c == VCMD_SECONDARY_MACRO ||
      c == VCMD_TERTIARY_MACRO) {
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
  command_code(x) = command_code(SYM_UNDEFINED);
  meaning(x) = meaning(SYM_UNDEFINED);
}

void begin_save_group() {
  const Pointer p = alloc_word();
  info(p) = 0;
  link(p) = save_top;
  save_top = p;
}

void save_symbol(int32_t x) {
  const bool inside = save_top != NULL_POINTER;
  if (inside) push_entry(x, MemoryWord{command_code(x), meaning(x)});
  reset_symbol(x, inside);
}

void save_internal_value(int k) {
  if (save_top != NULL_POINTER) push_entry(LAST_SYMBOL + k, MemoryWord{internal_value[k], 0});
}

void restore_group() {
  while (info(save_top) != 0) {
    const int32_t q = info(save_top);
    const bool tracing = internal(INT_TRACE_RESTORES) > 0;
    if (q > LAST_SYMBOL) {
      const int k = q - LAST_SYMBOL;
      if (tracing) {
        open_trace();
        put_string(msg::RESTORING_NOTE);
        put_string(internal_name[k]);
        put_char('=');
        put_fixed(value(save_top));
        put_char('}');
        close_trace(false);
      }
      internal_value[k] = value(save_top);
    } else {
      if (tracing) {
        open_trace();
        put_string(msg::RESTORING_NOTE);
        put_string(q <= 256 ? q - 1 : name_string(q));
        put_char('}');
        close_trace(false);
      }
      reset_symbol(q, false);
      command_code(q) = mem[save_top + 1].lh;
      meaning(q) = mem[save_top + 1].rh;
      if (command_code(q) % OUTER_FLAG == CMD_VAR_TAG && meaning(q) != NULL_POINTER)
        set_name_kind(meaning(q), NAME_ROOT);
    }
    const Pointer next = link(save_top);
    release_node(save_top, SAVE_ENTRY_SIZE);
    save_top = next;
  }
  const Pointer next = link(save_top);
  release_word(save_top);
  save_top = next;
}

}  // namespace vl
