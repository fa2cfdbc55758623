/*
 * Breaks strings, numbers, names and trace headings into single bytes and sends them where
 * printer.output_target points. All text passes through put_char, which chooses between terminal
 * and transcript, the cyclic context buffer and the string pool; line ends go through end_line
 * instead. Code that redirects output changes the target before printing and puts it back
 * afterwards, as open_trace and close_trace do around a diagnostic.
 */
#include "fontengine/print.h"

#include "fontengine/commands.h"
#include "fontengine/errors.h"
#include "fontengine/input_stack.h"
#include "fontengine/internals.h"
#include "fontengine/strings/print.h"
#include "fontengine/strings/types.h"
#include "fontengine/values.h"
#include "fontengine/vocabulary.h"
#include "runtime/line_input.h"

namespace vl {

PrinterState printer;

void init_printer() { printer = PrinterState{}; }

void flush_terminal() { std::fflush(runtime::terminal_out); }

void end_line() {
  // Nothing, the context buffer and a new string have no lines.
  if (printer.output_target <= OUT_BOTH) runtime::lines_end(printer.output_target);
}

void put_char(int32_t c) {
  const uint8_t byte = static_cast<uint8_t>(c);
  if (printer.output_target <= OUT_BOTH) {
    runtime::lines_put(printer.output_target, byte);
  } else if (printer.output_target == OUT_PSEUDO) {
    // Characters at or past context_limit are dropped; below it the index wraps, so a long context
    // keeps its latest characters.
    if (printer.chars_printed < printer.context_limit)
      printer.context_buffer[printer.chars_printed % CONTEXT_LINE_WIDTH] = byte;
  } else if (printer.output_target == OUT_NEW_STRING) {
    // A full pool drops the character silently instead of raising an error from inside printing.
    if (string_pool.pool_used < POOL_CAPACITY) pool_append(byte);
  }
  // Counts dropped characters too, so the count gives the position in the text, not the amount
  // stored.
  ++printer.chars_printed;
}

void put_text(const char* text) {
  for (; *text != 0; ++text) put_char(static_cast<uint8_t>(*text));
}

void put_string(StrNumber s) {
  if (s < 0 || s >= string_pool.string_count) {
    // Before the pool is loaded even the stand-in may be missing: then a fixed text says it.
    if (msg::IMPOSSIBLE_STRING >= string_pool.string_count) {
      put_text("???");
      return;
    }
    s = msg::IMPOSSIBLE_STRING;
  }
  // A new string must receive the character code itself; its pool entry may be a longer visible
  // form, such as ^^A for code 1.
  if (s < 256 && printer.output_target == OUT_NEW_STRING) {
    put_char(s);
    return;
  }
  for (int32_t j = string_pool.string_offsets[s]; j < string_pool.string_offsets[s + 1]; ++j)
    put_char(string_pool.pool_chars[j]);
}

void put_string_printable(StrNumber s) {
  if (s < 0 || s >= string_pool.string_count || s < 256) {
    put_string(s);
    return;
  }
  // Each byte is printed as a one-character string, so unprintable bytes inside a longer string
  // also appear in their visible form.
  for (int32_t j = string_pool.string_offsets[s]; j < string_pool.string_offsets[s + 1]; ++j)
    put_string(string_pool.pool_chars[j]);
}

void put_new_line() {
  if ((terminal_column > 0 && target_has_terminal(printer.output_target)) ||
      (log_column > 0 && target_has_log(printer.output_target)))
    end_line();
}

void put_string_fresh(StrNumber s) {
  put_new_line();
  put_string(s);
}

void put_integer(int32_t n) {
  uint8_t digits[12];
  int k = 0;
  // Formed in 64 bits, so the most negative value needs no special path.
  int64_t m = n;
  if (m < 0) {
    put_char('-');
    m = -m;
  }
  // The body runs at least once, so 0 gives one digit. Digits are stored lowest first and printed
  // backwards: 207 is stored as 7, 0, 2.
  do {
    digits[k++] = static_cast<uint8_t>(m % 10);
    m /= 10;
  } while (m > 0);
  while (k > 0) put_char('0' + digits[--k]);
}

void put_fixed(Fixed16 s) { put_text(format_fixed(s).c_str()); }

void put_pair(Fixed16 x, Fixed16 y) {
  put_char('(');
  put_fixed(x);
  put_char(',');
  put_fixed(y);
  put_char(')');
}

void put_two_digits(int32_t n) {
  int64_t m = n;
  if (m < 0) m = -m;
  // Only the last two digits survive, with a leading zero: -1207 becomes 7 and prints as 07.
  m %= 100;
  put_char('0' + static_cast<int>(m / 10));
  put_char('0' + static_cast<int>(m % 10));
}

void put_type_name(int t) {
  StrNumber s = type_name_string(t);
  put_string(s != 0 ? s : msg::TYPE_UNDEFINED);
}

void put_operation_name(int c) {
  if (c <= TYPE_NUMERIC) {
    put_type_name(c);
    return;
  }
  StrNumber s = operation_spelling(c);
  if (s >= 0) {
    put_string(s);
  } else {
    put_string(msg::UNKNOWN_OPERATION);
  }
}

void put_file_name(StrNumber name, StrNumber area, StrNumber ext) {
  put_string_printable(area);
  put_string_printable(name);
  put_string_printable(ext);
}

// Prints the string still being built, which begins where the last finished string ends and has no
// number yet.
void put_current_string() {
  for (int32_t j = string_pool.string_offsets[string_pool.string_count]; j < string_pool.pool_used;
       ++j)
    put_char(string_pool.pool_chars[j]);
}

// Must be paired with close_trace. There is one saved target, so a second open before the close
// would overwrite it.
void open_trace() {
  printer.saved_trace_target = printer.output_target;
  if (internal(INT_TRACE_ONLINE) <= 0 && printer.output_target == OUT_BOTH) {
    printer.output_target = OUT_LOG;
    // Only a clean history is raised, so a different one already recorded is kept.
    if (run_history == HISTORY_CLEAN) run_history = HISTORY_WARNING;
  }
}

void close_trace(bool blank_line) {
  // Runs before the target is restored, because the fresh-line test looks at the columns of the
  // current target.
  put_new_line();
  if (blank_line) end_line();
  printer.output_target = printer.saved_trace_target;
}

void open_trace_headed(StrNumber s, StrNumber t, bool new_line) {
  open_trace();
  if (new_line) put_new_line();
  put_string(s);
  put_string(msg::AT_LINE);
  put_integer(current_line_number());
  put_string(t);
  put_char(':');
}

}  // namespace vl
