#include "typesetter/display.h"

#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/name_table.h"
#include "typesetter/print.h"
#include "typesetter/strings/display.h"
#include "typesetter/strings/print.h"
#include "typesetter/token_display.h"

namespace zav {

DisplayState display;

void init_display() { display = DisplayState{}; }

void begin_diagnostic() {
  display.saved_target = printer.output_target;
  if (int_par(IPAR_TRACE_TO_TERMINAL) <= 0 && printer.output_target == OUT_BOTH) {
    printer.output_target = OUT_LOG;
    if (run_history == HISTORY_CLEAN) run_history = HISTORY_WARNING;
  }
}

void end_diagnostic(bool blank_line) {
  put_string_fresh(msg::EMPTY_STRING);
  if (blank_line) end_line();
  printer.output_target = display.saved_target;
}

void put_mode(int m) {
  if (m > 0) {
    const int k = m / (MODE_HORIZONTAL - MODE_VERTICAL);
    put_string(k == 0 ? msg::MODE_VERTICAL_NAME : k == 1 ? msg::MODE_HORIZONTAL_NAME : msg::MODE_DISPLAY_NAME);
  } else if (m == 0) {
    put_string(msg::MODE_NONE_NAME);
  } else {
    const int k = -m / (MODE_HORIZONTAL - MODE_VERTICAL);
    put_string(k == 0 ? msg::MODE_INNER_VERTICAL_NAME : k == 1 ? msg::MODE_RESTRICTED_NAME : msg::MODE_MATH_NAME);
  }
  put_string(msg::MODE_WORD);
}

void show_entry(int32_t p) {
  if (p >= EQ_ACTIVE_CHARS && p <= EQ_UNDEFINED_NAME) {
    put_control_sequence_plain(p);
    put_char('=');
    put_command_name(entry_command(p), entry_value(p));
    if (entry_command(p) >= CMD_MACRO) {
      put_char(':');
      if (entry_value(p) != 0) display_tokens(link(entry_value(p)), NULL_POINTER, 32);
    }
  } else if (p >= EQ_INT_PARAMS && p < EQ_COUNT_REGISTERS) {
    put_command_name(CMD_INTEGER_PARAMETER, p);
    put_char('=');
    put_integer(entry_word(p));
  } else if (p >= EQ_COUNT_REGISTERS && p < EQ_DELIMITER_CODES) {
    put_command_name(CMD_INTEGER_PARAMETER, p);
    put_char('=');
    put_integer(entry_word(p));
  } else {
    // The other regions are shown by number until the box and list displays exist.
    put_char('#');
    put_integer(p);
  }
}

}  // namespace zav
