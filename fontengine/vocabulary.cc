/*
 * Loads the engine's symbols from one table of built-ins and uses the same table in reverse to
 * turn codes back into printable names. enter_builtins walks the table once, then gives the frozen
 * symbols their own copies. The two group symbols found on that walk stay in the shared vocabulary
 * state, so init_vocabulary, which zeroes them, has to run before it and not after. The reverse
 * lookups are linear scans that leave the state alone.
 */
#include "fontengine/vocabulary.h"

#include "fontengine/commands.h"
#include "fontengine/internals.h"
#include "fontengine/memory.h"
#include "fontengine/strings/prim.h"
#include "fontengine/strings/types.h"
#include "fontengine/strings/vocabulary.h"
#include "fontengine/symbols.h"
#include "fontengine/values.h"

namespace vl {

VocabularyState vocabulary;

void init_vocabulary() { vocabulary = VocabularyState{}; }

namespace {

StrNumber name_of(const PrimitiveDef& d) { return d.name; }

// The entry of the built-in with this command and modifier, or null.
const PrimitiveDef* find_builtin(int command, int modifier) {
  // The first match wins, so table order decides the spelling if two entries share a command and
  // modifier.
  for (int k = 0; k < PRIMITIVE_COUNT; ++k)
    if (PRIMITIVE_TABLE[k].command == command && PRIMITIVE_TABLE[k].modifier == modifier)
      return &PRIMITIVE_TABLE[k];
  return nullptr;
}

// The frozen copy of a built-in: the same name and the same meaning.
void freeze(int32_t frozen, int command, int modifier) {
  const PrimitiveDef* d = find_builtin(command, modifier);
  // Without a matching entry the frozen symbol keeps whatever name and meaning it had, and nothing
  // is reported.
  if (d == nullptr) return;
  set_name_string(frozen, name_of(*d));
  set_command_code(frozen, command);
  set_meaning(frozen, modifier);
}

}  // namespace

void init_frozen_symbols() {
  set_name_string(SYM_INACCESSIBLE, msg::INACCESSIBLE_NAME);
  set_name_string(SYM_LOOP_REPEAT, msg::LOOP_REPEAT_NAME);
  set_command_code(SYM_LOOP_REPEAT, VCMD_REPEAT + OUTER_FLAG);
  set_meaning(SYM_LOOP_REPEAT, NULL_POINTER);
  // The character code itself serves as the string number here.
  set_name_string(SYM_RIGHT_DELIMITER, ')');
  set_command_code(SYM_RIGHT_DELIMITER, VCMD_RIGHT_DELIM);
  set_name_string(SYM_BAD_VARIABLE_DEFINITION, msg::BAD_VARIABLE_NAME);
  set_command_code(SYM_BAD_VARIABLE_DEFINITION, CMD_VAR_TAG);
  set_meaning(SYM_BAD_VARIABLE_DEFINITION, LOC_BAD_DEFINITION_ROOT);
}

void enter_builtins() {
  for (int k = 0; k < PRIMITIVE_COUNT; ++k) {
    const PrimitiveDef& d = PRIMITIVE_TABLE[k];
    const int32_t p = enter_builtin(name_of(d), d.command, d.modifier);
    // For an internal quantity the modifier doubles as its index in internal_name, so table
    // modifiers must stay within that array.
    if (d.command == VCMD_INTERNAL) internals.internal_name[d.modifier] = name_of(d);
    if (d.command == VCMD_BEGIN_GROUP) vocabulary.begin_group_symbol = p;
    if (d.command == VCMD_END_GROUP) vocabulary.end_group_symbol = p;
  }
  // Each pair must equal a table entry's command and modifier exactly, or freeze skips the symbol.
  freeze(SYM_LEFT_BRACKET, VCMD_LEFT_BRACKET, 0);
  freeze(SYM_SLASH, VCMD_SLASH, OP_OVER);
  freeze(SYM_COLON, VCMD_COLON, 0);
  freeze(SYM_SEMICOLON, VCMD_SEMICOLON, 0);
  freeze(SYM_END_LOOP, VCMD_LOOP, LOOP_END);
  freeze(SYM_END_DEFINITION, VCMD_MACRO_DEF, DEF_END);
  freeze(SYM_END_CONDITIONAL, VCMD_COND_END_OR_ELSE, FI_CODE);
  freeze(SYM_END_GROUP, VCMD_END_GROUP, 0);
}

StrNumber operation_spelling(int op) {
  for (int k = 0; k < PRIMITIVE_COUNT; ++k) {
    const PrimitiveDef& d = PRIMITIVE_TABLE[k];
    // Type names are left out because their modifiers are type codes, which may equal an unrelated
    // operation code.
    if (d.modifier == op && is_operation_command(d.command) && d.command != VCMD_TYPE_NAME)
      return name_of(d);
  }
  return -1;
}

StrNumber type_name_string(int t) {
  // The table is asked first, so the switch serves just the types that no built-in type name
  // spells.
  if (const PrimitiveDef* d = find_builtin(VCMD_TYPE_NAME, t)) return name_of(*d);
  switch (t) {
    case TYPE_UNDEFINED: return msg::TYPE_UNDEFINED;
    case TYPE_NO_VALUE: return msg::TYPE_NO_VALUE;
    case TYPE_UNKNOWN_BOOLEAN: return msg::TYPE_UNKNOWN_BOOLEAN;
    case TYPE_UNKNOWN_STRING: return msg::TYPE_UNKNOWN_STRING;
    case TYPE_UNKNOWN_PEN: return msg::TYPE_UNKNOWN_PEN;
    case TYPE_PENDING_PEN: return msg::TYPE_PENDING_PEN;
    case TYPE_UNKNOWN_PATH: return msg::TYPE_UNKNOWN_PATH;
    case TYPE_UNKNOWN_PICTURE: return msg::TYPE_UNKNOWN_PICTURE;
    case TYPE_KNOWN: return msg::TYPE_KNOWN;
    case TYPE_DEPENDENT: return msg::TYPE_DEPENDENT;
    case TYPE_FIXED_DEPENDENT: return msg::TYPE_FIXED_DEPENDENT;
    case TYPE_INDEPENDENT: return msg::TYPE_INDEPENDENT;
    case TYPE_TOKEN_LIST: return msg::TYPE_TOKEN_LIST;
    case TYPE_STRUCTURED: return msg::TYPE_STRUCTURED;
    case TYPE_UNSUFFIXED_MACRO: return msg::TYPE_UNSUFFIXED_MACRO;
    case TYPE_SUFFIXED_MACRO: return msg::TYPE_SUFFIXED_MACRO;
    default: return 0;
  }
}

}  // namespace vl
