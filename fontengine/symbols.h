// Symbolic tokens: the table of names with their hash chains and equivalents, and the
// character classes that decide how input characters group into tokens.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"
#include "fontengine/string_pool.h"

namespace vl {

constexpr int32_t FIRST_HASHED_SYMBOL = 257;
constexpr int32_t LAST_HASHED_SYMBOL = 9756;
constexpr int32_t SYM_INACCESSIBLE = 9757;
constexpr int32_t SYM_LOOP_REPEAT = 9758;
constexpr int32_t SYM_RIGHT_DELIMITER = 9759;
constexpr int32_t SYM_LEFT_BRACKET = 9760;
constexpr int32_t SYM_SLASH = 9761;
constexpr int32_t SYM_COLON = 9762;
constexpr int32_t SYM_SEMICOLON = 9763;
constexpr int32_t SYM_END_LOOP = 9764;
constexpr int32_t SYM_END_DEFINITION = 9765;
constexpr int32_t SYM_END_CONDITIONAL = 9766;
constexpr int32_t SYM_END_GROUP = 9767;
constexpr int32_t SYM_BAD_VARIABLE_DEFINITION = 9768;
constexpr int32_t SYM_UNDEFINED = 9769;
constexpr int32_t LAST_SYMBOL = 9769;

// The symbol of a one-character name.
constexpr int32_t char_symbol(int c) { return c + 1; }

struct SymbolEntry {
  StrNumber name_string = 0;   // 0: unused
  int32_t chain_next = 0;      // next entry of the same hash code; 0 ends the chain
  int32_t command_code = 0;
  int32_t meaning = 0;
};

extern SymbolEntry symbol_table[LAST_SYMBOL + 1];
extern int32_t hash_spare_cursor;
extern int32_t symbol_count;   // multi-character symbols entered

inline int32_t& command_code(int32_t p) { return symbol_table[p].command_code; }
inline int32_t& meaning(int32_t p) { return symbol_table[p].meaning; }
inline StrNumber& name_string(int32_t p) { return symbol_table[p].name_string; }

// Every entry unused with the equivalent of an undefined tag.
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

extern uint8_t character_class[256];
void init_character_classes();

}  // namespace vl
