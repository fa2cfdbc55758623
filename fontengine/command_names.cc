/*
 * Finds the printable name for a command and modifier, trying specific sources before a general
 * description. put_command only emits the name; trace_command wraps it in braces between opening
 * and closing the trace.
 */
#include "fontengine/command_names.h"

#include "fontengine/commands.h"
#include "fontengine/internals.h"
#include "fontengine/print.h"
#include "fontengine/strings/command_names.h"
#include "fontengine/strings/prim.h"
#include "fontengine/symbols.h"

namespace vl {

void put_command(int cmd, int32_t mod) {
  // Names are indexed from 1. A modifier outside 1..internal_count is not used as an index and
  // falls through to the later lookups.
  if (cmd == VCMD_INTERNAL && mod >= 1 && mod <= internals.internal_count) {
    put_string(internals.internal_name[mod]);
    return;
  }
  if (cmd == VCMD_LEFT_DELIM || cmd == VCMD_RIGHT_DELIM) {
    put_string(cmd == VCMD_LEFT_DELIM ? msg::CMD_LEFT_DELIMITER : msg::CMD_RIGHT_DELIMITER);
    return;
  }
  // Both numbers must match, since one command serves several built-ins; the first matching entry
  // wins.
  for (int k = 0; k < PRIMITIVE_COUNT; ++k) {
    if (PRIMITIVE_TABLE[k].command == cmd && PRIMITIVE_TABLE[k].modifier == mod) {
      put_string(PRIMITIVE_TABLE[k].name);
      return;
    }
  }
  // The modifier no longer matters here, so every macro prints alike.
  const StrNumber s = cmd == VCMD_MACRO ? msg::CMD_MACRO
                      : cmd == VCMD_REPEAT ? msg::CMD_REPEAT
                      : cmd == VCMD_CAPSULE ? msg::CMD_CAPSULE
                      : cmd == VCMD_STRING_TOKEN ? msg::CMD_STRING
                      : cmd == CMD_VAR_TAG ? msg::CMD_TAG
                      : cmd == VCMD_NUMERIC_TOKEN ? msg::CMD_NUMBER
                      : (cmd == VCMD_PRIMARY_MACRO || cmd == VCMD_SECONDARY_MACRO ||
                         cmd == VCMD_TERTIARY_MACRO) ? msg::CMD_OPERATOR_MACRO
                                                     : msg::CMD_UNKNOWN;
  put_string(s);
}

}  // namespace vl

namespace vl {

void trace_command(int cmd, int32_t mod) {
  open_trace();
  put_new_line();
  put_char('{');
  put_command(cmd, mod);
  put_char('}');
  close_trace(false);
}

}  // namespace vl
