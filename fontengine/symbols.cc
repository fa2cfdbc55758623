/*
 * Maps names to symbol numbers and gives each symbol a command and a meaning. A one-character name
 * leads straight to its own entry, while longer names are hashed to a home entry and followed
 * along a chain. A new name takes its home entry if that is free, otherwise a spare found by a
 * cursor moving downwards. The table must be initialized before names are looked up or built-ins
 * entered, and the character classes are set in the same step.
 */
#include "fontengine/symbols.h"

#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/strings/capacities.h"
#include "runtime/line_input.h"

namespace vl {

SymbolsState symbols;

namespace {

void init_character_classes();

}  // namespace

void init_symbols() {
  for (auto& e : symbols.entries) e = SymbolEntry{0, 0, CMD_VAR_TAG, NULL_POINTER};
  // The cursor is lowered before use, so the first spare tried is 9756, the last hashed symbol.
  symbols.hash_spare_cursor = SYM_INACCESSIBLE;
  symbols.symbol_count = 0;
  init_character_classes();
}

int32_t lookup_symbol(int32_t j, int32_t l) {
  const uint8_t* buffer = runtime::input_buffer;
  // No search or string is needed: 'q' is code 113, so its symbol is 114 and its name is string
  // 113. symbol_count does not change.
  if (l == 1) {
    const int32_t p = char_symbol(buffer[j]);
    set_name_string(p, buffer[j]);
    return p;
  }
  // Each step doubles the hash and adds a byte, reduced below HASH_PRIME. "ab" gives 2 * 97 + 98 =
  // 292 before reduction.
  int32_t h = buffer[j];
  for (int32_t k = j + 1; k < j + l; ++k) {
    h = 2 * h + buffer[k];
    while (h >= HASH_PRIME) h -= HASH_PRIME;
  }
  int32_t p = h + FIRST_HASHED_SYMBOL;
  for (;;) {
    const StrNumber s = name_string(p);
    if (s > 0 && string_length(s) == l && string_equals_buffer(s, j)) return p;
    // Stopping on the last entry, not past it, lets a new spare be linked behind it.
    if (symbols.entries[p].chain_next == 0) break;
    p = symbols.entries[p].chain_next;
  }
  if (name_string(p) > 0) {
    // The home entry is taken: find a spare one below the frozen symbols. Entry 257 itself is
    // never a spare, so the cursor cannot run into the one-character symbols.
    do {
      --symbols.hash_spare_cursor;
      if (symbols.hash_spare_cursor <= FIRST_HASHED_SYMBOL) stop_capacity(msg::CAP_HASH, HASH_SIZE);
    } while (name_string(symbols.hash_spare_cursor) != 0);
    symbols.entries[p].chain_next = symbols.hash_spare_cursor;
    p = symbols.hash_spare_cursor;
  }
  reserve_pool(l);
  for (int32_t k = j; k < j + l; ++k) pool_append(buffer[k]);
  const StrNumber s = close_string();
  // The table holds the name by number alone, so it is made permanent to keep reference counting
  // from freeing it.
  string_pool.string_refs[s] = STRING_PERMANENT;
  set_name_string(p, s);
  ++symbols.symbol_count;
  return p;
}

int32_t enter_builtin(StrNumber s, int32_t c, int32_t o) {
  const int32_t length = string_length(s);
  // The name is copied over the start of the input buffer because lookup_symbol reads from there;
  // whatever was in those positions is lost.
  for (int32_t k = 0; k < length; ++k)
    runtime::input_buffer[k] = string_pool.pool_chars[string_pool.string_offsets[s] + k];
  const int32_t strings_before = string_pool.string_count;
  const int32_t p = lookup_symbol(0, length);
  // Only a grown string count proves that a copy was made. If the name was already known, the last
  // string belongs to something else and must stay.
  if (s >= 256 && string_pool.string_count > strings_before) {
    // The lookup made a copy of the name: the pool string itself serves instead.
    drop_string(string_pool.string_count - 1);
    set_name_string(p, s);
  }
  set_command_code(p, c);
  set_meaning(p, o);
  return p;
}

namespace {

void init_character_classes() {
  uint8_t* character_class = symbols.character_class;
  // Codes not listed below stay invalid, such as 127 and those from 128 up.
  for (int k = 0; k < 256; ++k) character_class[k] = CLASS_INVALID;
  for (int k = '0'; k <= '9'; ++k) character_class[k] = CLASS_DIGIT;
  for (int k = 'A'; k <= 'Z'; ++k) character_class[k] = CLASS_LETTER;
  for (int k = 'a'; k <= 'z'; ++k) character_class[k] = CLASS_LETTER;
  character_class['_'] = CLASS_LETTER;
  character_class['.'] = CLASS_PERIOD;
  character_class[' '] = CLASS_SPACE;
  character_class['\t'] = CLASS_SPACE;
  character_class['\f'] = CLASS_SPACE;
  character_class['%'] = CLASS_PERCENT;
  character_class['"'] = CLASS_STRING;
  // Classes 5 to 8 stand alone, so ",," is two tokens.
  character_class[','] = 5;
  character_class[';'] = 6;
  character_class['('] = 7;
  character_class[')'] = CLASS_RIGHT_PAREN;
  // These share one class so that signs such as "<=" and ":=" can form a single token.
  for (const char* s = "<=>:|"; *s; ++s) character_class[static_cast<uint8_t>(*s)] = 10;
  character_class['`'] = 11;
  character_class['\''] = 11;
  character_class['+'] = 12;
  character_class['-'] = 12;
  for (const char* s = "/*\\"; *s; ++s) character_class[static_cast<uint8_t>(*s)] = 13;
  character_class['!'] = 14;
  character_class['?'] = 14;
  for (const char* s = "#&@$"; *s; ++s) character_class[static_cast<uint8_t>(*s)] = 15;
  character_class['^'] = 16;
  character_class['~'] = 16;
  character_class['['] = CLASS_LEFT_BRACKET;
  character_class[']'] = CLASS_RIGHT_BRACKET;
  character_class['{'] = 19;
  character_class['}'] = 19;
}

}  // namespace

}  // namespace vl
