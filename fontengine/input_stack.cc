/*
 * Keeps the stack of places that tokens come from: lines in the shared input buffer, and token
 * lists such as macro bodies, loop texts and tokens put back. The level being read is
 * input_stack.current and the suspended ones are in levels, so a push saves it and a pop copies it
 * back. bound means the end of the line for text levels and the base of the level's parameters for
 * lists. The error display and dialogue search the same levels from the innermost outwards.
 */
#include "fontengine/input_stack.h"

#include "fontengine/errors.h"
#include "fontengine/expansion.h"
#include "fontengine/expressions.h"
#include "fontengine/loops.h"
#include "fontengine/macros.h"
#include "fontengine/print.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/input_stack.h"
#include "fontengine/symbols.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"
#include "fontengine/variables.h"
#include "runtime/clock.h"
#include "runtime/line_input.h"

namespace vl {

InputStackState input_stack;

void init_input_stack() {
  for (std::FILE*& f : input_stack.files)
    if (f != nullptr) std::fclose(f);
  input_stack = InputStackState{};
}

// The text lies before bound; '%' closes it, and buffer_first moves past it so that later lines do
// not overwrite it.
void begin_first_line(int32_t from, int32_t bound) {
  input_stack.current = InputLevel{0, 0, from, bound, SOURCE_TERMINAL};
  runtime::input_buffer[bound] = '%';
  runtime::buffer_first = bound + 1;
}

namespace {

void push_level() {
  InputStackState& s = input_stack;
  if (s.level_count == INPUT_STACK_SIZE) stop_capacity(msg::CAP_INPUT_STACK, INPUT_STACK_SIZE);
  s.levels[s.level_count++] = s.current;
  if (s.level_count > s.max_level_count) s.max_level_count = s.level_count;
}

void pop_level() { input_stack.current = input_stack.levels[--input_stack.level_count]; }

// Releases parameter-stack entry p: a capsule (its link is NO_LIST) or a token list.
void release_param(Pointer p) {
  if (p == NULL_POINTER) return;
  if (link(p) == NO_LIST) {
    release_value(p);
    release_node(p, VALUE_NODE_SIZE);
  } else {
    release_token_list(p);
  }
}

}  // namespace

void reserve_params(int n) {
  InputStackState& s = input_stack;
  if (s.param_count + n > PARAM_STACK_SIZE) stop_capacity(msg::CAP_PARAM_STACK, PARAM_STACK_SIZE);
  if (s.param_count + n > s.max_param_count) s.max_param_count = s.param_count + n;
}

// bound records the present param_count: parameters stored after this push belong to the level,
// and pop_token_list releases them.
void push_token_list(Pointer p, int kind) {
  push_level();
  input_stack.current = InputLevel{kind, p, p, input_stack.param_count, 0};
}

// param_base is the parameter count below the macro's arguments, which may be stored already. body
// is kept apart from first, where reading starts, because release_macro needs it at the end.
void push_macro_level(Pointer body, Pointer first, int32_t symbol, int32_t param_base) {
  push_level();
  input_stack.current = InputLevel{LIST_MACRO, body, first, param_base, symbol};
}

// Put-back and inserted lists are freed with their level. Other lists are not, a macro body going
// through release_macro; their parameters go from the top down to bound: with bound 3 and
// param_count 5, entries 4 and 3.
void pop_token_list() {
  InputStackState& s = input_stack;
  const InputLevel& c = s.current;
  if (c.kind == LIST_BACKED_UP || c.kind == LIST_INSERTED) {
    release_token_list(c.begin_at);
  } else {
    if (c.kind == LIST_MACRO) release_macro(c.begin_at);
    while (s.param_count > c.bound) release_param(s.param_stack[--s.param_count]);
  }
  pop_level();
  // A pending interrupt waits until the level is gone, so its dialogue meets a consistent stack.
  if (runtime::interrupt_pending != 0 && interrupt_enabled) handle_interrupt();
}

// A list is finished when read_at is null. Dropping such levels before a push, as back_list does,
// keeps the stack from growing with used-up lists.
void pop_finished_lists() {
  while (reading_token_list() && input_stack.current.read_at == NULL_POINTER) pop_token_list();
}

void push_file_level() {
  InputStackState& s = input_stack;
  if (s.open_files == MAX_OPEN_INPUT_FILES)
    stop_capacity(msg::CAP_TEXT_LEVELS, MAX_OPEN_INPUT_FILES);
  if (runtime::buffer_first >= INPUT_BUFFER_SIZE - 1)
    stop_capacity(msg::CAP_BUFFER, INPUT_BUFFER_SIZE);
  ++s.open_files;
  push_level();
  const int32_t first = runtime::buffer_first;
  // open_files is already raised, so the slots start at 1 and 0 is left to the base level. The
  // range is empty until the caller fills it.
  s.current = InputLevel{s.open_files, first, first, first, SOURCE_TERMINAL};
  s.line_numbers[s.open_files] = 0;
}

void pop_file_level() {
  InputStackState& s = input_stack;
  runtime::buffer_first = s.current.begin_at;
  if (s.current.source == SOURCE_FILE) {
    std::FILE*& f = s.files[s.current.kind];
    if (f != nullptr) std::fclose(f);
    f = nullptr;
  }
  pop_level();
  --s.open_files;
}

void back_list(Pointer p) {
  pop_finished_lists();
  push_token_list(p, LIST_BACKED_UP);
}

void back_token() { back_list(current_token_as_token()); }

void push_back_and_report() {
  // back_token may pop finished lists, and pop_token_list would then answer an interrupt while the
  // token is only half put back.
  interrupt_enabled = false;
  back_token();
  interrupt_enabled = true;
  report_error();
}

void insert_and_report() {
  interrupt_enabled = false;
  back_token();
  input_stack.current.kind = LIST_INSERTED;
  interrupt_enabled = true;
  report_error();
}

void put_get_error() {
  // The token is put back first, so the dialogue can delete it or place input before it; the next
  // read takes what remains.
  back_token();
  report_error();
  next_expanded_token();
}

// ---------------------------------------------------------------------------------------------
// The error context.

namespace {

// The prefix of a level's first line has been printed (its length is in chars_printed): the
// text is now counted from 0 into the context buffer, up to the mark of what has been read.
int32_t begin_pseudo_print() {
  const int32_t prefix = printer.chars_printed;
  printer.chars_printed = 0;
  printer.output_target = OUT_PSEUDO;
  printer.context_limit = 1000000;
  printer.context_first_count = 0;
  return prefix;
}

void mark_read_position() {
  printer.context_first_count = printer.chars_printed;
  // Lets through one character more than fits after the largest indent, so print_two_lines can
  // tell that it must cut. With widths of 72 and 42, for example, a mark at 60 gives 91, and one
  // at 10 gives 41, which is raised to 72.
  printer.context_limit = printer.chars_printed + 1 + CONTEXT_LINE_WIDTH - CONTEXT_HALF_WIDTH;
  if (printer.context_limit < CONTEXT_LINE_WIDTH) printer.context_limit = CONTEXT_LINE_WIDTH;
}

// The two lines of a level: the prefix and the part read, then, indented below its end, the
// part still to be read.
void print_two_lines(int32_t prefix, int saved_target) {
  printer.output_target = saved_target;
  // Without a mark the level was read to its end, so the mark goes there and nothing is left for
  // the second line.
  if (printer.context_limit == 1000000) mark_read_position();
  const int32_t first = printer.context_first_count;
  const int32_t unread =
      (printer.chars_printed < printer.context_limit ? printer.chars_printed
                                                     : printer.context_limit) -
      first;
  int32_t from = 0, indent = 0;
  if (prefix + first <= CONTEXT_HALF_WIDTH) {
    indent = prefix + first;
  } else {
    // With a half width of 42, a prefix of 5 and 50 characters read, from is 16: prefix, dots and
    // 34 characters fill 42 columns.
    put_text("...");
    // Only the last characters that fit before the half width; none when the prefix alone
    // takes that much.
    from = prefix + first - CONTEXT_HALF_WIDTH + 3;
    if (from > first) from = first;
    indent = CONTEXT_HALF_WIDTH;
  }
  for (int32_t q = from; q < first; ++q) put_char(printer.context_buffer[q % CONTEXT_LINE_WIDTH]);
  end_line();
  for (int32_t q = 0; q < indent; ++q) put_char(' ');
  const int32_t to = unread + indent <= CONTEXT_LINE_WIDTH
                         ? first + unread
                         : first + (CONTEXT_LINE_WIDTH - indent - 3);
  for (int32_t q = first; q < to; ++q) put_char(printer.context_buffer[q % CONTEXT_LINE_WIDTH]);
  if (unread + indent > CONTEXT_LINE_WIDTH) put_text("...");
}

// The name of the macro attached to a variable: its prefix and tag are the level's first two
// parameters.
void print_attached_macro_name(const InputLevel& lv) {
  const Pointer prefix = input_stack.param_stack[lv.bound];
  const Pointer tag = input_stack.param_stack[lv.bound + 1];
  if (prefix == NULL_POINTER) {
    print_token_list(tag, NULL_POINTER, 20, printer.chars_printed);
    return;
  }
  Pointer q = prefix;
  while (link(q) != NULL_POINTER) q = link(q);
  // Joined only for printing: the two are separate parameters, and left joined, the tag would be
  // released twice.
  set_link(q, tag);
  print_token_list(prefix, NULL_POINTER, 20, printer.chars_printed);
  set_link(q, NULL_POINTER);
}

void show_level(const InputLevel& lv, bool bottom) {
  const int saved = printer.output_target;
  printer.chars_printed = 0;
  int32_t prefix = 0;
  if (lv.kind < FIRST_LIST_KIND) {
    if (lv.source == SOURCE_FILE) {
      put_string_fresh(msg::CONTEXT_LINE);
      put_integer(input_stack.line_numbers[lv.kind]);
    } else if (lv.source == SOURCE_STRING) {
      put_string_fresh(msg::CONTEXT_STRING);
    } else if (lv.source == SOURCE_TERMINAL && bottom) {
      put_string_fresh(msg::CONTEXT_TERMINAL);
    } else {
      put_string_fresh(msg::CONTEXT_INSERTED_LINE);
    }
    put_char(' ');
    prefix = begin_pseudo_print();
    for (int32_t k = lv.begin_at; k < lv.bound; ++k) {
      if (k == lv.read_at) mark_read_position();
      put_string(runtime::input_buffer[k]);
    }
  } else {
    switch (lv.kind) {
      case LIST_LOOP_FOREVER:
        put_string_fresh(msg::CONTEXT_ENDLESS_LOOP);
        break;
      case LIST_LOOP: {
        put_string_fresh(msg::CONTEXT_LOOP_OPEN);
        const Pointer p = input_stack.param_stack[lv.bound];
        if (p != NULL_POINTER) {
          if (link(p) == NO_LIST) {
            print_capsule_value(p);
          } else {
            print_token_list(p, NULL_POINTER, 20, printer.chars_printed);
          }
        }
        put_string(msg::CONTEXT_LOOP_CLOSE);
        break;
      }
      case LIST_PARAM:
        put_string_fresh(msg::CONTEXT_ARGUMENT);
        break;
      case LIST_BACKED_UP:
        put_string_fresh(lv.read_at == NULL_POINTER ? msg::CONTEXT_RECENTLY_READ
                                                    : msg::CONTEXT_READ_AGAIN);
        break;
      case LIST_INSERTED:
        put_string_fresh(msg::CONTEXT_INSERTED);
        break;
      default:
        end_line();
        if (lv.source != 0) {
          put_string(name_string(lv.source));
        } else {
          print_attached_macro_name(lv);
        }
        put_string(msg::CONTEXT_MACRO_ARROW);
        break;
    }
    prefix = begin_pseudo_print();
    if (lv.kind != LIST_MACRO) {
      print_token_list(lv.begin_at, lv.read_at, 100000, 0);
    } else {
      show_macro_body(lv.begin_at, lv.read_at, 100000);
    }
  }
  print_two_lines(prefix, saved);
}

}  // namespace

void display_context() {
  InputStackState& s = input_stack;
  // Index level_count stands for the current level, which is not in levels. Below it, used-up
  // lists of put-back tokens are skipped, and the walk ends with the innermost file.
  for (int k = s.level_count; k >= 0; --k) {
    const InputLevel& lv = k == s.level_count ? s.current : s.levels[k];
    if (k == s.level_count || lv.kind != LIST_BACKED_UP || lv.read_at != NULL_POINTER)
      show_level(lv, k == 0);
    if (lv.kind < FIRST_LIST_KIND && lv.source == SOURCE_FILE) break;
  }
}

void show_runaway() {
  const int state = tokenizer.scanner_state;
  if (state < SCANNING_TEXT_ARG) return;
  put_string_fresh(msg::RUNAWAY);
  put_string(state == SCANNING_TEXT_ARG ? msg::RUNAWAY_TEXT
             : state == SCANNING_LOOP   ? msg::RUNAWAY_LOOP
                                        : msg::RUNAWAY_DEFINITION);
  end_line();
  print_token_list(link(LOC_SCRATCH_HEAD2), NULL_POINTER, CONTEXT_LINE_WIDTH - 10, 0);
}

// ---------------------------------------------------------------------------------------------
// What the error dialogue asks of the input.

void clear_finished_terminal_levels() {
  InputStackState& s = input_stack;
  // read_at passes bound once the closing '%' has been read. The base level stays, and a file
  // stops the loop.
  while (!reading_token_list() && s.current.source != SOURCE_FILE && s.level_count > 0 &&
         s.current.read_at > s.current.bound)
    pop_file_level();
}

int32_t current_line_number() {
  const InputStackState& s = input_stack;
  for (int k = s.level_count; k >= 0; --k) {
    const InputLevel& lv = k == s.level_count ? s.current : s.levels[k];
    if (lv.kind < FIRST_LIST_KIND && lv.source == SOURCE_FILE) return s.line_numbers[lv.kind];
  }
  return 0;
}

bool edit_location(int32_t& start, int32_t& length, int32_t& line) {
  const InputStackState& s = input_stack;
  for (int k = s.level_count; k >= 0; --k) {
    const InputLevel& lv = k == s.level_count ? s.current : s.levels[k];
    if (lv.kind < FIRST_LIST_KIND && lv.source == SOURCE_FILE) {
      const StrNumber name = s.file_names[lv.kind];
      start = string_pool.string_offsets[name];
      length = string_length(name);
      line = s.line_numbers[lv.kind];
      return true;
    }
  }
  return false;
}

void delete_tokens(int count) {
  // Only the current token is restored at the end; other tokenizer state keeps what reading
  // changed.
  TokenizerState saved = tokenizer;
  for (; count > 0; --count) {
    next_token();
    if (tokenizer.token_cmd == VCMD_STRING_TOKEN) delete_string_ref(tokenizer.token_mod);
  }
  tokenizer.token_cmd = saved.token_cmd;
  tokenizer.token_mod = saved.token_mod;
  tokenizer.token_sym = saved.token_sym;
}

void begin_inserted_line(int32_t first, int32_t last) {
  // push_file_level checks and starts at buffer_first, so this goes back to first; it then moves
  // past the '%', and popping the level brings it back to first.
  runtime::buffer_first = first;
  push_file_level();
  InputLevel& c = input_stack.current;
  c.source = SOURCE_INSERTED;
  c.begin_at = c.read_at = first;
  c.bound = last;
  runtime::input_buffer[last] = '%';
  runtime::buffer_first = last + 1;
}

// Clears each pointer so that pop_file_level and init_input_stack do not close the file again; the
// levels themselves stay.
void close_input_files() {
  for (std::FILE*& f : input_stack.files) {
    if (f != nullptr) std::fclose(f);
    f = nullptr;
  }
}

}  // namespace vl
