/*
 * Sends printed characters to the destination chosen by printer.output_target. Strings, numbers
 * and names are broken down into calls of put_char, which turns the newline code into end_line,
 * translates codes for the terminal, transcript and write streams, and stores them untranslated in
 * the context ring or the string pool. The newline and escape parameters are read anew at each
 * use, so a change acts at once.
 */
#include "typesetter/print.h"

#include "runtime/code_tables.h"
#include "runtime/line_input.h"
#include "typesetter/equivalents.h"
#include "typesetter/nodes.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/prim.h"

namespace zav {

PrinterState printer;

// Forgets the write streams without closing them; closing has to come first.
void init_printer() { printer = PrinterState{}; }

void flush_terminal() { std::fflush(runtime::terminal_out); }

// The context buffer and a string being built have no lines, so for them nothing happens.
void end_line() {
  if (printer.output_target >= OUT_NONE && printer.output_target <= OUT_BOTH) {
    runtime::lines_end(printer.output_target - OUT_NONE);
  } else if (printer.output_target < OUT_NONE) {
    std::putc('\n', printer.write_file[printer.output_target]);
  }
}

// The newline code is compared before c is cut to 8 bits, so a parameter outside 0..255 matches no
// character code. Ending a line this way does not raise chars_printed.
void put_char(int32_t c) {
  if (c == int_par(IPAR_OUTPUT_NEWLINE_CODE) && printer.output_target < OUT_PSEUDO) {
    end_line();
    return;
  }
  const uint8_t code = static_cast<uint8_t>(c);
  const uint8_t byte = runtime::output_code[code];
  if (printer.output_target >= OUT_NONE && printer.output_target <= OUT_BOTH) {
    runtime::lines_put(printer.output_target - OUT_NONE, byte);
  } else if (printer.output_target == OUT_PSEUDO) {
    // Storing stops at the limit, but the count below goes on.
    if (printer.chars_printed < printer.context_limit)
      printer.context_buffer[printer.chars_printed % CONTEXT_LINE_WIDTH] = code;
  } else if (printer.output_target == OUT_NEW_STRING) {
    // A full pool drops the character instead of stopping the run.
    if (string_pool.used < POOL_CAPACITY) pool_append(code);
  } else {
    std::putc(byte, printer.write_file[printer.output_target]);
  }
  ++printer.chars_printed;
}

void put_text(const char* text) {
  for (; *text != 0; ++text) put_char(static_cast<uint8_t>(*text));
}

void put_string(StrNumber s) {
  if (s < 0 || s >= string_pool.count) {
    // The stand-in may itself be missing (no pool yet): then a fixed text says the same.
    if (msg::IMPOSSIBLE_STRING >= string_pool.count) {
      put_text("???");
      return;
    }
    s = msg::IMPOSSIBLE_STRING;
  }
  if (s < 256) {
    if (printer.output_target == OUT_NEW_STRING) {
      put_char(s);
      return;
    }
    if (s == int_par(IPAR_OUTPUT_NEWLINE_CODE) && printer.output_target < OUT_PSEUDO) {
      end_line();
      return;
    }
    // The printed form of one code must stay on one line: were the newline code ^, printing code 1
    // as ^^A would otherwise end two lines.
    const int32_t saved = int_par(IPAR_OUTPUT_NEWLINE_CODE);
    set_int_par(IPAR_OUTPUT_NEWLINE_CODE, -1);
    for (int32_t j = string_pool.offsets[s]; j < string_pool.offsets[s + 1]; ++j)
      put_char(string_pool.chars[j]);
    set_int_par(IPAR_OUTPUT_NEWLINE_CODE, saved);
    return;
  }
  for (int32_t j = string_pool.offsets[s]; j < string_pool.offsets[s + 1]; ++j)
    put_char(string_pool.chars[j]);
}

// Takes each character through put_string, so a code 1 inside the string shows as ^^A, where
// put_string itself would send it raw.
void put_string_printable(StrNumber s) {
  if (s >= string_pool.count || s < 256) {
    put_string(s);
    return;
  }
  for (int32_t j = string_pool.offsets[s]; j < string_pool.offsets[s + 1]; ++j)
    put_string(string_pool.chars[j]);
}

// A column counts only if the target includes that output, so a write stream gets no line end
// because of a half-filled terminal line.
void put_string_fresh(StrNumber s) {
  if ((terminal_column > 0 && target_has_terminal(printer.output_target)) ||
      (log_column > 0 && target_has_log(printer.output_target)))
    end_line();
  put_string(s);
}

void put_escaped(StrNumber s) {
  const int32_t escape = int_par(IPAR_ESCAPE_CODE);
  if (escape >= 0 && escape < 256) put_string(escape);
  put_string_printable(s);
}

void put_digits(int k) {
  while (k > 0) {
    --k;
    put_char(printer.digits[k] < 10 ? '0' + printer.digits[k] : 'A' - 10 + printer.digits[k]);
  }
}

void put_integer(int32_t n) {
  // Work on the magnitude in 64 bits, so that the most negative value needs no special case.
  int64_t m = n;
  if (m < 0) {
    put_char('-');
    m = -m;
  }
  int k = 0;
  do {
    printer.digits[k++] = static_cast<uint8_t>(m % 10);
    m /= 10;
  } while (m != 0);
  put_digits(k);
}

void put_two_digits(int32_t n) {
  int64_t m = n < 0 ? -static_cast<int64_t>(n) : n;
  m %= 100;
  put_char('0' + static_cast<int>(m / 10));
  put_char('0' + static_cast<int>(m % 10));
}

// Expects n >= 0, since % yields negative remainders for a negative n.
void put_hex(int32_t n) {
  put_char('"');
  int k = 0;
  do {
    printer.digits[k++] = static_cast<uint8_t>(n % 16);
    n /= 16;
  } while (n != 0);
  put_digits(k);
}

// Where a smaller letter can stand before the letter of value v, its value u is added to n first.
// For 49 at v = 50, u = 10 makes 59: x, then l, leaving 9. At v = 10, u = 1 makes 10: i, then x.
// Zero or less prints nothing.
void put_roman(int32_t n) {
  // The letters with the ratio of each to the next smaller one: m2d5c2l5x2v5i.
  int32_t j = string_pool.offsets[msg::ROMAN_DIGITS];
  int32_t v = 1000;
  for (;;) {
    while (n >= v) {
      put_char(string_pool.chars[j]);
      n -= v;
    }
    if (n <= 0) return;
    int32_t k = j + 2;
    int32_t u = v / (string_pool.chars[k - 1] - '0');
    // A ratio of 2 leads to a letter such as d, l or v, which is not used for subtraction, so the
    // one after it is taken.
    if (string_pool.chars[k - 1] == '2') {
      k += 2;
      u /= string_pool.chars[k - 1] - '0';
    }
    if (n + u >= v) {
      put_char(string_pool.chars[k]);
      n += u;
    } else {
      j += 2;
      v /= string_pool.chars[j - 1] - '0';
    }
  }
}

void put_current_string() {
  // The unfinished string starts where the last finished one ended, at offsets[count].
  for (int32_t j = string_pool.offsets[string_pool.count]; j < string_pool.used; ++j)
    put_char(string_pool.chars[j]);
}

void put_fixed(Fixed16 s) {
  for (char c : format_fixed(s)) put_char(static_cast<uint8_t>(c));
}

void put_file_name(StrNumber name, StrNumber area, StrNumber ext) {
  // The area is printed first although it is the second parameter.
  put_string_printable(area);
  put_string_printable(name);
  put_string_printable(ext);
}

void put_write_op(StrNumber s, int32_t p) {
  put_escaped(s);
  const int32_t stream = ext_stream(p);
  if (stream < 16) put_integer(stream);
  else if (stream == 16) put_char('*');
  else put_char('-');
}

void put_size(int32_t s) {
  put_escaped(s == 0 ? prim::FAMILYTEXT : s == 16 ? prim::FAMILYSCRIPT : prim::FAMILYSCRIPTSCRIPT);
}

}  // namespace zav
