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

extern MemoryWord save_entries[SAVE_STACK_SIZE + 1];
extern int save_top;          // first free entry
extern int save_max;          // largest save_top seen
extern int current_level;     // 8-bit group level; LEVEL_OUTERMOST outside all groups
extern int current_group;     // code of the innermost group
extern int current_boundary;  // index of the innermost boundary entry

inline int save_kind(int k) { return save_entries[k].type(); }
inline int saved_level(int k) { return save_entries[k].subtype(); }
inline int32_t saved_entry(int k) { return save_entries[k].link(); }
inline void set_save_entry(int k, int kind, int level, int32_t entry) {
  save_entries[k] = MemoryWord{};
  save_entries[k].set_type(kind);
  save_entries[k].set_subtype(level);
  save_entries[k].set_link(entry);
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

// Where the group end puts saved tokens back into the input, as if just read; the input stack
// installs it.
void set_token_reinserter(void (*reinsert)(int32_t token));

// The restore trace prints "{", the word for keeping or restoring, a blank, the entry and "}"
// inside a diagnostic. The diagnostic display installs the bracket and the entry display;
// until then the trace goes to the current target and shows the entry by name or number.
struct RestoreTraceDisplay {
  void (*open_diagnostic)();
  void (*close_diagnostic)(bool blank_line);
  void (*show_entry)(int32_t p);
};
void set_restore_trace_display(const RestoreTraceDisplay& display);

}  // namespace zav
