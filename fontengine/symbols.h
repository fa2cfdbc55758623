// Symbolic tokens: the table of names with their hash chains and equivalents, and the
// character classes that decide how input characters group into tokens.
#pragma once
#include <cstdint>

#include "fontengine/commands.h"
#include "fontengine/memory.h"
#include "fontengine/string_pool.h"

namespace vl {

// The symbol table's regions: the one-character symbols, the hashed names, then the frozen
// symbols that the user cannot redefine.
constexpr int32_t FIRST_HASHED_SYMBOL = 1 + 256;
constexpr int32_t LAST_HASHED_SYMBOL = FIRST_HASHED_SYMBOL + HASH_SIZE - 1;
constexpr int32_t SYM_INACCESSIBLE = LAST_HASHED_SYMBOL + 1;
constexpr int32_t SYM_LOOP_REPEAT = SYM_INACCESSIBLE + 1;
constexpr int32_t SYM_RIGHT_DELIMITER = SYM_LOOP_REPEAT + 1;
constexpr int32_t SYM_LEFT_BRACKET = SYM_RIGHT_DELIMITER + 1;
constexpr int32_t SYM_SLASH = SYM_LEFT_BRACKET + 1;
constexpr int32_t SYM_COLON = SYM_SLASH + 1;
constexpr int32_t SYM_SEMICOLON = SYM_COLON + 1;
constexpr int32_t SYM_END_LOOP = SYM_SEMICOLON + 1;
constexpr int32_t SYM_END_DEFINITION = SYM_END_LOOP + 1;
constexpr int32_t SYM_END_CONDITIONAL = SYM_END_DEFINITION + 1;
constexpr int32_t SYM_END_GROUP = SYM_END_CONDITIONAL + 1;
constexpr int32_t SYM_BAD_VARIABLE_DEFINITION = SYM_END_GROUP + 1;
constexpr int32_t SYM_UNDEFINED = SYM_BAD_VARIABLE_DEFINITION + 1;
constexpr int32_t LAST_SYMBOL = SYM_UNDEFINED;
static_assert(LAST_HASHED_SYMBOL == 9756 && SYM_INACCESSIBLE == 9757 && SYM_LEFT_BRACKET == 9760 &&
              SYM_BAD_VARIABLE_DEFINITION == 9768 && LAST_SYMBOL == 9769);
// Parameter tokens are numbered just above the symbols.
static_assert(PARAM_BASE == LAST_SYMBOL + 1);

// The symbol of a one-character name.
constexpr int32_t char_symbol(int c) { return c + 1; }

struct SymbolEntry {
  StrNumber name_string = 0;   // 0: unused
  int32_t chain_next = 0;      // next entry of the same hash code; 0 ends the chain
  int32_t command_code = 0;
  int32_t meaning = 0;
};

// The symbolic tokens and the character classes.
struct SymbolsState {
  SymbolEntry entries[LAST_SYMBOL + 1];          // indexed by symbol; entry 0 is unused
  int32_t hash_spare_cursor = SYM_INACCESSIBLE;  // spare entries for collisions lie below it
  int32_t symbol_count = 0;                      // multi-character symbols entered
  uint8_t character_class[256] = {};             // the class of each character code
};
extern SymbolsState symbols;

inline int32_t command_code(int32_t p) { return symbols.entries[p].command_code; }
inline void set_command_code(int32_t p, int32_t c) { symbols.entries[p].command_code = c; }
inline int32_t meaning(int32_t p) { return symbols.entries[p].meaning; }
inline void set_meaning(int32_t p, int32_t m) { symbols.entries[p].meaning = m; }
inline StrNumber name_string(int32_t p) { return symbols.entries[p].name_string; }
inline void set_name_string(int32_t p, StrNumber s) { symbols.entries[p].name_string = s; }
inline int32_t character_class(int c) { return symbols.character_class[c]; }

// Every entry unused with the equivalent of an undefined tag, and the character classes.
void init_symbols();

// The entry of the name in buffer positions j .. j+l-1, entered (with a permanent copy of
// the name) when new.
int32_t lookup_symbol(int32_t j, int32_t l);

// Makes string s a symbol with command c and meaning o.
int32_t enter_builtin(StrNumber s, int32_t c, int32_t o);

// Character classes.
constexpr int CLASS_DIGIT = 0;
constexpr int CLASS_PERIOD = 1;
constexpr int CLASS_SPACE = 2;
constexpr int CLASS_PERCENT = 3;
constexpr int CLASS_STRING = 4;
constexpr int CLASS_RIGHT_PAREN = 8;
constexpr int CLASS_ISOLATED_MAX = 8;   // classes 5..8 always stand alone
constexpr int CLASS_LETTER = 9;
constexpr int CLASS_LEFT_BRACKET = 17;
constexpr int CLASS_RIGHT_BRACKET = 18;
constexpr int CLASS_INVALID = 20;

}  // namespace vl
