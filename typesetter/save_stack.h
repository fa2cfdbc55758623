// The save stack: definitions are local to groups. Every entry changed inside a group has its
// old value saved here, and closing the group restores it (or keeps a global definition).
// Tokens to be read after a group ends wait here too.
#pragma once
#include <cstdint>

#include "typesetter/equivalents.h"

namespace zav {

// Kinds of save entries (`save_kind`, byte 3).
constexpr int SAVE_RESTORE_OLD = 0;        // the entry just below holds the old word
constexpr int SAVE_RESTORE_UNDEFINED = 1;  // the old meaning was undefined
constexpr int SAVE_REINSERT_TOKEN = 2;     // `saved_entry` is a token to read after the group
constexpr int SAVE_GROUP_BOUNDARY = 3;     // `saved_level` = enclosing group code,
                                           // `saved_entry` = enclosing boundary

// Group codes.
constexpr int GROUP_BOTTOM = 0;
constexpr int GROUP_SIMPLE = 1;
constexpr int GROUP_HBOX = 2;
constexpr int GROUP_HBOX_IN_VLIST = 3;
constexpr int GROUP_VBOX = 4;
constexpr int GROUP_TOP_ALIGNED_VBOX = 5;
constexpr int GROUP_ALIGN = 6;
constexpr int GROUP_ALIGN_INTERRUPT = 7;
constexpr int GROUP_OUTPUT = 8;
constexpr int GROUP_MATH = 9;
constexpr int GROUP_DISC = 10;
constexpr int GROUP_INSERT = 11;
constexpr int GROUP_CENTERED_VBOX = 12;
constexpr int GROUP_MATH_CHOICE = 13;
constexpr int GROUP_BEGIN_END = 14;
constexpr int GROUP_INLINE_MATH = 15;
constexpr int GROUP_FENCED_MATH = 16;

// Room kept free above the top for the words other code stores above a boundary.
constexpr int SAVE_STACK_SLACK = 6;

struct SaveStackState {
  MemoryWord entries[SAVE_STACK_SIZE + 1];  // saved words and the entries that describe them
  int top = 0;                              // first free entry
  int max_used = 0;                         // largest `top` the room check saw
  int current_level = LEVEL_OUTERMOST;      // 8-bit group level; LEVEL_OUTERMOST outside all groups
  int current_group = GROUP_BOTTOM;         // code of the innermost group
  int current_boundary = 0;                 // index of the innermost boundary entry
};
extern SaveStackState save_stack;

inline int save_kind(int k) { return save_stack.entries[k].type(); }
inline int saved_level(int k) { return save_stack.entries[k].subtype(); }
inline int32_t saved_entry(int k) { return save_stack.entries[k].link(); }
inline void set_save_entry(int k, int kind, int level, int32_t entry) {
  save_stack.entries[k] = MemoryWord{};
  save_stack.entries[k].set_type(kind);
  save_stack.entries[k].set_subtype(level);
  save_stack.entries[k].set_link(entry);
}

void init_save_stack();  // empty, at the outermost level, in the bottom group

void open_group(int c);
void close_group();

// Capacity check before pushing: stops the run when the save stack would pass its limit.
void check_save_room();
// Saves entry p, whose level was l, so that the group end restores it.
void save_entry(int32_t p, int l);

// Meanings (entries below EQ_INT_PARAMS): command t and value e.
void define(int32_t p, int t, int32_t e);
void define_global(int32_t p, int t, int32_t e);
// Whole-word entries (from EQ_INT_PARAMS on).
void define_word(int32_t p, int32_t w);
void define_word_global(int32_t p, int32_t w);

// Token t is read when the current group ends (nothing happens outside groups).
void reinsert_after_group(int32_t t);

// Releases what a meaning owns before it is overwritten.
void release_entry(const MemoryWord& w);

// The largest stack top seen, for the statistics.
int max_save_stack_used();

}  // namespace zav
