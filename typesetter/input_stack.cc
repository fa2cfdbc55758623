/*
 * Turns terminal, file and read-stream lines into tokens by character category, and replays the
 * tokens of macro bodies, arguments, templates and put-back lists. The level being read sits in
 * current_input while the suspended ones wait in input_levels; levels must nest strictly, since
 * buffer space, file slots and macro arguments are released in reverse order. next_token calls
 * next_raw_token, which takes steps from read_from_line or read_from_list until one gives a token,
 * and next_line refills used-up lines. check_outer repairs the input when a file's end or an outer
 * name interrupts a scan.
 */
#include "typesetter/input_stack.h"

#include <string>

#include "runtime/clock.h"
#include "runtime/line_input.h"
#include "typesetter/alignment.h"
#include "typesetter/display.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/input_stack.h"
#include "typesetter/strings/prim.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/token_display.h"
#include "typesetter/token_display.h"
#include "typesetter/token_lists.h"
#include "typesetter/transcript.h"

namespace zav {

InputStackState input_stack;

namespace {

using runtime::buffer_first;
using runtime::buffer_last;
using runtime::input_buffer;

// The names of the files being read, for the message of a failed read; made when the first
// line after the opening one is read.
std::string slot_names[MAX_OPEN_INPUT_FILES + 1];

// The reference is to the same object at every depth. One taken before a push or pop stays valid,
// but then describes the new top level, so old fields must be read first.
InputLevel& cur() { return input_stack.current_input; }

bool is_hex_digit(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
int hex_value(int c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The two-caret form starting at position k (a superscript character c at k): the positions
// it takes and the character it stands for. It never reaches beyond the line's last position.
int two_caret_length(int32_t k, int32_t last, int& result) {
  // With ^ as the superscript character, ^^M gives 77 - 64 = 13 in 3 positions, and ^^4a gives 16
  // * 4 + 10 = 74 in 4. Only lower-case hex digits count: ^^4A takes 3 positions, gives 52 + 64 =
  // 116 and leaves the A. Without a form the result is 0 and `result` stays untouched.
  const int c = input_buffer[k];
  if (k + 2 > last || input_buffer[k + 1] != c) return 0;
  const int d = input_buffer[k + 2];
  if (d >= 128) return 0;
  if (is_hex_digit(d) && k + 3 <= last && is_hex_digit(input_buffer[k + 3])) {
    result = 16 * hex_value(d) + hex_value(input_buffer[k + 3]);
    return 4;
  }
  result = d < 64 ? d + 64 : d - 64;
  return 3;
}

// Replaces the two-caret form of n positions at k by the character c, moving the rest of the
// line (its end-of-line character included) left; the first free position moves with it.
void reduce_in_buffer(int32_t k, int n, int c) {
  // A name is looked up as one contiguous stretch of the buffer, so a form inside it has to be
  // replaced in place. For n = 4, shift is 3: a last_pos of 10 becomes 7, and position k + 1
  // receives what stood at k + 4. The copy runs upwards because source and target overlap.
  InputLevel& in = cur();
  input_buffer[k] = static_cast<uint8_t>(c);
  const int shift = n - 1;
  in.last_pos -= shift;
  buffer_first -= shift;
  for (int32_t j = k + 1; j <= in.last_pos; ++j) input_buffer[j] = input_buffer[j + shift];
}

// Sets the three token fields together but leaves token_value alone; next_token derives that from
// token_entry, where a nonzero entry means a name.
void take_meaning(int32_t entry) {
  input_stack.token_entry = entry;
  input_stack.token_command = entry_command(entry);
  input_stack.token_modifier = entry_value(entry);
}

// A control-sequence name behind the escape character; next_pos is its first position.
void read_control_sequence_name() {
  InputLevel& in = cur();
  // Each round starts again at the unchanged next_pos, because a reduced form may itself be a
  // letter that extends the name. It ends because every reduction shortens the line by at least
  // two positions.
  for (;;) {
    const int32_t k = in.next_pos;
    // The escape character was the last one of the line; this gives the empty name, and next_pos
    // already lies past the end.
    if (k > in.last_pos) {
      take_meaning(EQ_EMPTY_NAME);
      break;
    }
    const int c = input_buffer[k];
    const int cat = cat_code(c);
    // Blanks are skipped after a letter or a blank, so those behind a word-like name vanish; after
    // any other single character a following blank still counts.
    in.scan_state = (cat == CAT_LETTER || cat == CAT_BLANK) ? STATE_SKIP_BLANKS : STATE_MID_LINE;
    // A letter in the last position cannot begin a longer name, so it goes straight to the
    // one-character case.
    if (cat == CAT_LETTER && k < in.last_pos) {
      int32_t j = k;
      while (j <= in.last_pos && cat_code(input_buffer[j]) == CAT_LETTER) ++j;
      int reduced = 0;
      const int n = (j <= in.last_pos && cat_code(input_buffer[j]) == CAT_SUPERSCRIPT)
                        ? two_caret_length(j, in.last_pos, reduced)
                        : 0;
      if (n > 0) {
        reduce_in_buffer(j, n, reduced);
        continue;
      }
      // A single letter falls through to the one-character names, which are indexed by character
      // code and need no lookup.
      if (j - k > 1) {
        take_meaning(lookup_name(k, j - k));
        in.next_pos = j;
        break;
      }
    } else if (cat == CAT_SUPERSCRIPT) {
      int reduced = 0;
      const int n = two_caret_length(k, in.last_pos, reduced);
      if (n > 0) {
        reduce_in_buffer(k, n, reduced);
        continue;
      }
    }
    take_meaning(EQ_ONE_CHAR_NAMES + c);
    in.next_pos = k + 1;
    break;
  }
  // An outer name is reported here only if something is being scanned; check_outer then replaces
  // the token by a blank.
  if (input_stack.token_command >= CMD_OUTER_MACRO) check_outer();
}

// Ends the terminal's bottom level line and asks for another.
void prompt_bottom_line() {
  InputLevel& in = cur();
  if (!transcript.transcript_open) open_transcript();
  // Without a user to answer, the bottom level cannot be refilled, so the run stops here.
  if (interaction_mode <= INTERACT_NONSTOP) stop_fatal(msg::NO_LEGAL_END);
  // An empty previous line: the line holds nothing but its end-of-line character, if any.
  const int32_t code = int_par(IPAR_LINE_END_CODE);
  // One past the last typed character, whether or not an end-of-line character was stored. For an
  // empty line at first_pos 1, last_pos is 1 with the character and 0 without it; both give 1.
  const int32_t end = (code < 0 || code > 255) ? in.last_pos + 1 : in.last_pos;
  if (end == in.first_pos) put_string_fresh(msg::PLEASE_TYPE);
  end_line();
  // The new line replaces the old one.
  buffer_first = in.first_pos;
  put_string('*');
  read_terminal_line();
}

// The line of a real file is used up: the next line, or the end of the file.
void advance_file_line() {
  InputLevel& in = cur();
  ++input_stack.current_line;
  // The next line is read over the old one, so a file occupies the space of one line at a time.
  buffer_first = in.first_pos;
  if (!input_stack.end_file_pending) {
    std::string& name = slot_names[in.kind_or_slot];
    // Converted once per opened file; pop_file_level clears the slot so that the next file there
    // does not inherit the name.
    if (name.empty() && in.source_name >= 256)
      name.assign(reinterpret_cast<const char*>(string_pool.chars + string_pool.offsets[in.source_name]),
                  static_cast<size_t>(string_length(in.source_name)));
    if (runtime::read_line({input_stack.input_files[in.kind_or_slot], name.c_str()}))
      finish_line();
    else
      input_stack.end_file_pending = true;
  }
  // Tested afresh because the flag may have been set before this call or by the failed read just
  // above.
  if (input_stack.end_file_pending) {
    put_char(')');
    --input_stack.open_paren_count;
    flush_terminal();
    input_stack.end_file_pending = false;
    // The file's level has to go before check_outer runs: the tokens that check inserts go on top
    // of the stack, and must land above the level that continues. token_entry is still 0, which
    // makes it report a file end.
    pop_file_level();
    check_outer();
    return;
  }
  end_input_line();
}

// After a line has ended: the next line, or the level is left. True when the line was a read
// stream's, whose end is the end-of-text token.
bool next_line() {
  InputLevel& in = cur();
  // Set before the cases are told apart; it matters only if the level survives and gets a new
  // line.
  in.scan_state = STATE_NEW_LINE;
  if (in.source_name > SOURCE_LAST_READ_STREAM) {
    advance_file_line();
    return false;
  }
  if (in.source_name != SOURCE_TERMINAL) {
    // A read stream's line ends in the end-of-text token.
    input_stack.token_command = 0;
    input_stack.token_modifier = 0;
    input_stack.token_entry = 0;
    return true;
  }
  // An inserted terminal level holds a single line, so it is left when that line is used up. Only
  // the level at depth 0 asks for more.
  if (input_stack.input_depth > 0) {
    pop_file_level();
    return false;
  }
  prompt_bottom_line();
  end_input_line();
  return false;
}

// `token` means the token fields are filled, `again` that the levels may have changed and
// next_raw_token must look at the top afresh, `ended` that the line has no characters left.
enum class Step { token, again, ended };

// One step of the tokenizer at a file level.
Step read_from_line() {
  InputLevel& in = cur();
  while (in.next_pos <= in.last_pos) {
    int c = input_buffer[in.next_pos++];
    // Repeats only for a reduced two-caret form, whose character is classified by its own
    // category; leaving this loop drops the character and goes on to the next one.
    for (;;) {
      const int cat = cat_code(c);
      input_stack.token_command = cat;
      input_stack.token_modifier = c;
      input_stack.token_entry = 0;
      switch (cat) {
        case CAT_LETTER:
        case CAT_MATH:
        case CAT_ALIGN_TAB:
        case CAT_PARAM:
        case CAT_SUBSCRIPT:
        case CAT_OTHER:
          in.scan_state = STATE_MID_LINE;
          return Step::token;
        case CAT_ESCAPE:
          read_control_sequence_name();
          return Step::token;
        case CAT_ACTIVE:
          take_meaning(EQ_ACTIVE_CHARS + c);
          in.scan_state = STATE_MID_LINE;
          if (input_stack.token_command >= CMD_OUTER_MACRO) check_outer();
          return Step::token;
        case CAT_SUPERSCRIPT: {
          int reduced = 0;
          const int n = two_caret_length(in.next_pos - 1, in.last_pos, reduced);
          if (n > 0) {
            // The first position was already passed when c was fetched, hence n - 1. The buffer is
            // left as it is here, unlike in a name, since only one character is needed.
            in.next_pos += n - 1;
            c = reduced;
            continue;
          }
          in.scan_state = STATE_MID_LINE;
          return Step::token;
        }
        case CAT_INVALID:
          print_error_head(msg::INVALID_CHAR);
          set_help(help::INVALID_CHAR);
          // The tokenizer is in mid-step, so the dialogue must not delete tokens, which would call
          // it again.
          deletion_enabled = false;
          report_error();
          deletion_enabled = true;
          // The dialogue may have pushed a level, so the rest of this line is not read on
          // directly.
          return Step::again;
        case CAT_BLANK:
          // Blanks at the start of a line or after another blank give no token, so a run of them
          // counts as one.
          if (in.scan_state != STATE_MID_LINE) break;
          in.scan_state = STATE_SKIP_BLANKS;
          // Any character of the blank category is delivered as an ordinary space, whatever its
          // code.
          input_stack.token_modifier = ' ';
          return Step::token;
        case CAT_LINE_END:
          // Whatever stands behind an end-of-line character is dropped, even when that character
          // occurs in the middle of the line.
          in.next_pos = in.last_pos + 1;
          if (in.scan_state == STATE_MID_LINE) {
            input_stack.token_command = CMD_BLANK;
            input_stack.token_modifier = ' ';
            return Step::token;
          }
          // Still in the new-line state means nothing but blanks or ignored characters came
          // before, so an empty line ends the paragraph. After skipped blanks the line end gives
          // nothing.
          if (in.scan_state == STATE_NEW_LINE) {
            take_meaning(name_table.paragraph_end_entry);
            if (input_stack.token_command >= CMD_OUTER_MACRO) check_outer();
            return Step::token;
          }
          break;
        case CAT_COMMENT:
          // The end-of-line character is skipped too, so a comment line yields neither a blank nor
          // a paragraph end.
          in.next_pos = in.last_pos + 1;
          break;
        case CAT_IGNORED:
          break;
        case CAT_GROUP_OPEN:
          in.scan_state = STATE_MID_LINE;
          // Braces are counted as they are delivered, here and in read_from_list; back_up_token
          // undoes the count. next_raw_token relies on a balance of 0 to recognize the end of a
          // cell.
          ++input_stack.align_balance;
          return Step::token;
        case CAT_GROUP_CLOSE:
          in.scan_state = STATE_MID_LINE;
          --input_stack.align_balance;
          return Step::token;
        default:
          break;
      }
      break;
    }
  }
  return Step::ended;
}

// One step at a token-list level.
Step read_from_list() {
  InputLevel& in = cur();
  // A finished list is popped only when the next token is wanted, so until then it can still be
  // shown in the context display.
  if (in.next_pos == NULL_POINTER) {
    pop_token_list();
    return Step::again;
  }
  const int32_t t = info(in.next_pos);
  in.next_pos = link(in.next_pos);
  if (t >= CS_TOKEN_OFFSET) {
    take_meaning(t - CS_TOKEN_OFFSET);
    // The marker must be followed by a name in the same list. Ending the list after that name
    // makes the exemption last for this one reading.
    if (input_stack.token_command == CMD_NOT_EXPANDED) {
      // The name after the marker is delivered once without its expandable meaning.
      take_meaning(info(in.next_pos) - CS_TOKEN_OFFSET);
      in.next_pos = NULL_POINTER;
      if (input_stack.token_command > CMD_MAX_COMMAND) {
        input_stack.token_command = CMD_NO_OP;
        input_stack.token_modifier = NO_OP_NOT_EXPANDED;
      }
    } else if (input_stack.token_command >= CMD_OUTER_MACRO) {
      check_outer();
    }
    return Step::token;
  }
  // A character token is 256 * command + modifier. With command CMD_CELL_END it is no cell end but
  // an argument reference: parameter 2 reads macro_args[last_pos + 1], as last_pos of a macro body
  // holds the index of its first argument.
  input_stack.token_command = t / 256;
  input_stack.token_modifier = t % 256;
  input_stack.token_entry = 0;
  if (input_stack.token_command == CMD_GROUP_OPEN) {
    ++input_stack.align_balance;
  } else if (input_stack.token_command == CMD_GROUP_CLOSE) {
    --input_stack.align_balance;
  } else if (input_stack.token_command == CMD_CELL_END) {
    // An argument reference of a macro body.
    push_token_list(expansion.macro_args[in.last_pos + input_stack.token_modifier - 1], TL_ARGUMENT);
    // The argument is now the top level; an empty one is popped again by the next step.
    return Step::again;
  }
  return Step::token;
}

void push_level() {
  // Tested before the store, so a full stack stops the run without overwriting a level.
  if (input_stack.input_depth >= INPUT_STACK_SIZE) stop_capacity(msg::CAP_INPUT_STACK, INPUT_STACK_SIZE);
  input_stack.input_levels[input_stack.input_depth++] = input_stack.current_input;
  if (input_stack.input_depth > input_stack.input_depth_max)
    input_stack.input_depth_max = input_stack.input_depth;
}

// There is no check for depth 0: file levels are popped only above the bottom, and the bottom is
// never a token list.
void pop_level() { input_stack.current_input = input_stack.input_levels[--input_stack.input_depth]; }

// A level over list p of a kind that takes no reference.
void push_list_level(Pointer p, int kind) {
  // The new level starts as a copy of the old one; fields not assigned below, such as source_name,
  // keep the old level's values.
  push_level();
  InputLevel& in = cur();
  in.scan_state = STATE_TOKEN_LIST;
  in.first_pos = p;
  in.next_pos = p;
  in.kind_or_slot = static_cast<uint8_t>(kind);
}

}  // namespace

void init_input_stack() {
  input_stack = InputStackState{};
  InputLevel& in = cur();
  in.scan_state = STATE_NEW_LINE;
  in.kind_or_slot = 0;
  in.source_name = SOURCE_TERMINAL;
  // Positions 1 to 0 form an empty line, so a token asked for before a line is set up leads to
  // next_line.
  in.first_pos = 1;
  in.next_pos = 1;
  in.last_pos = 0;
  for (std::string& s : slot_names) s.clear();
}

void push_token_list(Pointer p, int kind) {
  push_level();
  InputLevel& in = cur();
  in.scan_state = STATE_TOKEN_LIST;
  in.first_pos = p;
  in.kind_or_slot = static_cast<uint8_t>(kind);
  // Kinds below TL_MACRO_BODY start at p itself. From there on p is a reference-count node and the
  // tokens begin at link(p).
  if (kind < TL_MACRO_BODY) {
    in.next_pos = p;
    return;
  }
  // The level holds its own reference, so the list survives if its macro or parameter is redefined
  // while it is being read.
  token_list_add_ref(p);
  if (kind == TL_MACRO_BODY) {
    // Remembers where this macro's arguments begin, for argument references and for their release.
    // next_pos still has the previous level's value: the caller sets it.
    in.last_pos = expansion.macro_args_top;
    return;
  }
  in.next_pos = link(p);
  if (int_par(IPAR_TRACE_EXPANSION) > 1) {
    begin_diagnostic();
    put_string_fresh(msg::EMPTY_STRING);
    if (kind == TL_MARK_CONTENT)
      put_escaped(prim::SETMARK);
    else if (kind == TL_WRITE_CONTENT)
      put_escaped(prim::WRITETEXT);
    else
      put_command_name(CMD_TOKEN_PARAMETER, TOKS_OUTPUT_TEXT + kind - TL_OUTPUT);
    put_string(msg::ARROW);
    display_tokens(link(p), NULL_POINTER, 10000000);
    end_diagnostic(false);
  }
}

void pop_token_list() {
  InputLevel& in = cur();
  // Copied first because pop_level overwrites the level that `in` refers to.
  const int kind = in.kind_or_slot;
  if (kind >= TL_BACKUP) {
    // Backed-up and inserted lists belong to their level alone and are freed outright; the higher
    // kinds only give back their reference. Arguments and templates are not freed here: arguments
    // belong to the macro level beneath.
    if (kind <= TL_INSERTION) {
      release_word_list(in.first_pos);
    } else {
      token_list_release(in.first_pos);
      if (kind == TL_MACRO_BODY)
        while (expansion.macro_args_top > in.last_pos) {
          --expansion.macro_args_top;
          release_word_list(expansion.macro_args[expansion.macro_args_top]);
        }
    }
  } else if (kind == TL_TEMPLATE_BEFORE) {
    // A balance above 500000 shows that the template was read with the large neutral value; now
    // the cell's own text starts at 0. Any other value means alignments have become entangled.
    if (input_stack.align_balance > 500000)
      input_stack.align_balance = 0;
    else
      stop_fatal(msg::INTERWOVEN_PREAMBLES);
  }
  pop_level();
  // Checked only after the pop, when the stack is consistent, because the handler may start a
  // dialogue that changes the input.
  if (interrupt_enabled && runtime::interrupt_pending != 0) handle_interrupt();
}

void back_up_token() {
  // Finished lists are dropped first, so that repeated reading and putting back does not pile up
  // levels. An after-template is kept even when used up.
  while (cur().scan_state == STATE_TOKEN_LIST && cur().next_pos == NULL_POINTER &&
         cur().kind_or_slot != TL_TEMPLATE_AFTER)
    pop_token_list();
  const Pointer p = alloc_word();
  set_info(p, input_stack.token_value);
  // Token values of opening braces lie below those of closing ones, which lie below all others.
  // The balance is moved back because reading the token again will count it again.
  if (input_stack.token_value < TOKEN_GROUP_CLOSE_LIMIT) {
    if (input_stack.token_value < TOKEN_GROUP_OPEN_LIMIT)
      --input_stack.align_balance;
    else
      ++input_stack.align_balance;
  }
  push_list_level(p, TL_BACKUP);
}

void put_back_token(int32_t t) {
  // token_value is overwritten and not restored, so a caller that still needs its current token
  // must save it.
  input_stack.token_value = t;
  back_up_token();
}

void back_up_error() {
  // Popping finished lists may serve an interrupt, whose dialogue would come while the token is
  // out of the input. Interrupts wait until it is back.
  interrupt_enabled = false;
  back_up_token();
  interrupt_enabled = true;
  report_error();
}

void insert_error() {
  interrupt_enabled = false;
  back_up_token();
  // Relabelled so that the context display calls the token inserted rather than read again; both
  // kinds are released alike.
  cur().kind_or_slot = TL_INSERTION;
  interrupt_enabled = true;
  report_error();
}

void push_file_level() {
  if (input_stack.open_file_count == MAX_OPEN_INPUT_FILES)
    stop_capacity(msg::CAP_TEXT_INPUT_LEVELS, MAX_OPEN_INPUT_FILES);
  // At least one free position is needed for the new level's line.
  if (buffer_first == INPUT_BUFFER_SIZE) stop_capacity(msg::CAP_BUFFER_SIZE, INPUT_BUFFER_SIZE);
  ++input_stack.open_file_count;
  push_level();
  InputLevel& in = cur();
  // Slots are numbered from 1 in nesting order and slot 0 belongs to the bottom terminal level, so
  // the level popped always has the highest slot in use.
  in.kind_or_slot = static_cast<uint8_t>(input_stack.open_file_count);
  input_stack.saved_lines[in.kind_or_slot] = input_stack.current_line;
  in.first_pos = buffer_first;
  in.scan_state = STATE_MID_LINE;
  // A terminal level until the caller says otherwise. next_pos and last_pos are also the caller's
  // to set; they still describe the level below.
  in.source_name = SOURCE_TERMINAL;
}

void pop_file_level() {
  InputLevel& in = cur();
  // Gives back all buffer space from the level's start, which is right because levels above it
  // have already been left.
  buffer_first = in.first_pos;
  input_stack.current_line = input_stack.saved_lines[in.kind_or_slot];
  // Only real files have a handle here. It may be null after close_input_files, hence the test.
  if (in.source_name > SOURCE_LAST_READ_STREAM) {
    std::FILE*& f = input_stack.input_files[in.kind_or_slot];
    if (f != nullptr) std::fclose(f);
    f = nullptr;
  }
  slot_names[in.kind_or_slot].clear();
  pop_level();
  --input_stack.open_file_count;
}

void clear_finished_terminal_levels() {
  // Stops at the first level that is a token list, a file or unfinished, and never removes the
  // bottom one.
  while (cur().scan_state != STATE_TOKEN_LIST && cur().source_name == SOURCE_TERMINAL &&
         input_stack.input_depth > 0 && cur().next_pos > cur().last_pos)
    pop_file_level();
  // The line is ended by the prompt that follows.
}

void end_input_line() {
  InputLevel& in = cur();
  // buffer_last is one past the text. For two characters at 1 and 2 it is 3: with an active
  // line-end code last_pos is 3 and the first free position 4; with code -1 they are 2 and 3.
  in.last_pos = buffer_last;
  const int32_t code = int_par(IPAR_LINE_END_CODE);
  if (code < 0 || code > 255)
    --in.last_pos;
  else
    input_buffer[in.last_pos] = static_cast<uint8_t>(code);
  buffer_first = in.last_pos + 1;
  in.next_pos = in.first_pos;
  if (interrupt_enabled && runtime::interrupt_pending != 0) handle_interrupt();
}

void finish_line() {
  InputLevel& in = cur();
  if (int_par(IPAR_PAUSE_EACH_LINE) > 0 && interaction_mode > INTERACT_NONSTOP) {
    end_line();
    for (int32_t k = in.first_pos; k < buffer_last; ++k) put_string(input_buffer[k]);
    // The reply is read behind the file's line, so that an empty reply leaves that line intact.
    buffer_first = buffer_last;
    put_string(msg::PAUSE_PROMPT);
    read_terminal_line();
    if (buffer_last > buffer_first) {
      // What was typed replaces the line.
      for (int32_t k = buffer_first; k < buffer_last; ++k)
        input_buffer[k + in.first_pos - buffer_first] = input_buffer[k];
      // If the line fills 1 to 5 and two characters are typed at 6 and 7, they move to 1 and 2 and
      // buffer_last becomes 1 + 8 - 6 = 3.
      buffer_last = in.first_pos + buffer_last - buffer_first;
    }
  }
}

// Returns one unexpanded token in the command, modifier and entry fields; token_value is left to
// next_token.
void next_raw_token() {
  for (;;) {
    // No name has been read yet: the outer check of a file's end must not take the previous
    // token for the offending one.
    input_stack.token_entry = 0;
    Step step;
    if (cur().scan_state == STATE_TOKEN_LIST) {
      step = read_from_list();
    } else {
      step = read_from_line();
      if (step == Step::ended) {
        if (next_line()) return;  // the end-of-text token
        continue;
      }
    }
    if (step != Step::token) continue;
    // A cell of an alignment ends here.
    if ((input_stack.token_command == CMD_ALIGN_TAB || input_stack.token_command == CMD_CELL_END) &&
        input_stack.align_balance == 0) {
      // At balance 0 the separator belongs to the current alignment and not to a group inside the
      // cell. It is not delivered: reading goes on with what the call put into the input.
      insert_cell_template();
      continue;
    }
    return;
  }
}

void next_token() {
  // New names may be entered in the table only while a token is read here; a direct call of
  // next_raw_token keeps whatever setting is in force.
  name_table.lookup_only = false;
  next_raw_token();
  name_table.lookup_only = true;
  // Command 11 with modifier 97 becomes 2913, which read_from_list splits again by 256. Names lie
  // at CS_TOKEN_OFFSET and above.
  input_stack.token_value = input_stack.token_entry == 0
                                ? 256 * input_stack.token_command + input_stack.token_modifier
                                : CS_TOKEN_OFFSET + input_stack.token_entry;
}

void check_outer() {
  if (input_stack.scanner_context == SCAN_NORMAL) return;
  deletion_enabled = false;
  if (input_stack.token_entry != 0) {
    // The name is put back to be read again after the repair, except when it came from a read
    // stream's line.
    if (cur().scan_state == STATE_TOKEN_LIST || cur().source_name < 1 ||
        cur().source_name > SOURCE_LAST_READ_STREAM) {
      const Pointer p = alloc_word();
      set_info(p, CS_TOKEN_OFFSET + input_stack.token_entry);
      push_list_level(p, TL_BACKUP);
    }
  }
  // Saved because token_entry is cleared next, while the message and help still depend on whether
  // a name or a file end caused this.
  const bool from_name = input_stack.token_entry != 0;
  // The offending token is delivered as a harmless blank; the closing tokens follow from the level
  // inserted below.
  input_stack.token_command = CMD_BLANK;
  input_stack.token_modifier = ' ';
  input_stack.token_entry = 0;
  if (input_stack.scanner_context == SCAN_SKIPPING) {
    print_error_head(msg::INCOMPLETE);
    put_command_name(CMD_CONDITIONAL, expansion.current_condition);
    put_string(msg::INCOMPLETE_SKIPPED);
    put_integer(expansion.skip_start_line);
    set_help(from_name ? help::OUTER_SKIPPING : help::OUTER_SKIPPING_EOF);
    // Skipping ends with an inserted conditional end. The frozen entry is used, so a redefinition
    // of the usual name has no effect.
    input_stack.token_value = CS_TOKEN_OFFSET + FROZEN_CONDITIONAL_END;
    insert_error();
  } else {
    show_runaway();
    print_error_head(from_name ? msg::FORBIDDEN_NAME : msg::FILE_ENDED);
    put_string(msg::WHILE_SCANNING);
    const int context = input_stack.scanner_context;
    // The tokens that close what was being read, inserted in front of the input.
    Pointer p = alloc_word();
    if (context == SCAN_DEFINING) {
      put_string(msg::RUNAWAY_DEFINITION);
      set_info(p, TOKEN_GROUP_CLOSE_BRACE);
    } else if (context == SCAN_MATCHING) {
      put_string(msg::WHILE_USE);
      set_info(p, name_table.paragraph_end_token);
      // Marks the macro as one whose argument the inserted paragraph end must break off.
      expansion.long_kind = CMD_OUTER_MACRO;
    } else if (context == SCAN_ALIGNING) {
      put_string(msg::RUNAWAY_PREAMBLE);
      set_info(p, TOKEN_GROUP_CLOSE_BRACE);
      const Pointer q = p;
      p = alloc_word();
      set_link(p, q);
      // The row end is linked in front of the brace and so is read first, finishing the preamble
      // before the group is closed.
      set_info(p, CS_TOKEN_OFFSET + FROZEN_ROW_END);
      // Keeps the balance far from 0, so that next_raw_token delivers the inserted row end instead
      // of starting a cell template.
      input_stack.align_balance = -ALIGN_BALANCE_NEUTRAL;
    } else {
      put_string(msg::RUNAWAY_TEXT);
      set_info(p, TOKEN_GROUP_CLOSE_BRACE);
    }
    // Inserted as one level, read before what was put back above.
    push_list_level(p, TL_INSERTION);
    put_string(msg::OF_NAME);
    put_control_sequence_plain(input_stack.context_name);
    set_help(help::OUTER_RUNAWAY);
    report_error();
  }
  deletion_enabled = true;
}

void show_runaway() {
  const int context = input_stack.scanner_context;
  // While nothing is being collected, or text is being skipped, there is no partial list to show.
  if (context <= SCAN_SKIPPING) return;
  put_string_fresh(msg::RUNAWAY);
  Pointer p = NULL_POINTER;
  if (context == SCAN_DEFINING) {
    put_string(msg::RUNAWAY_DEFINITION);
    p = token_lists.list_being_built;
  } else if (context == SCAN_MATCHING) {
    put_string(msg::CTX_ARGUMENT);
    p = LOC_SCRATCH_HEAD;
  } else if (context == SCAN_ALIGNING) {
    put_string(msg::RUNAWAY_PREAMBLE);
    p = LOC_HOLDING_HEAD;
  } else {
    put_string(msg::RUNAWAY_TEXT);
    p = token_lists.list_being_built;
  }
  put_char('?');
  end_line();
  // p is a list head or reference-count node, so the tokens start at its link; the length is
  // capped to stay within about one line.
  if (p != NULL_POINTER) display_tokens(link(p), NULL_POINTER, CONTEXT_LINE_WIDTH - 10);
}

namespace {

// The location and line of a file level, pseudo-printed from the prefix on.
void display_file_level(int index, int32_t& prefix_length) {
  const InputLevel& in = cur();
  const int32_t name = in.source_name;
  printer.chars_printed = 0;
  if (name <= SOURCE_LAST_READ_STREAM) {
    if (name == SOURCE_TERMINAL) {
      put_string_fresh(index == 0 ? msg::CTX_BOTTOM : msg::CTX_INSERT);
    } else {
      put_string_fresh(msg::CTX_READ);
      if (name == SOURCE_LAST_READ_STREAM)
        put_char('*');
      else
        put_integer(name - 1);
      put_char('>');
    }
  } else {
    put_string_fresh(msg::CTX_LINE);
    put_integer(input_stack.current_line);
  }
  put_char(' ');
  prefix_length = printer.chars_printed;
  // Counting restarts so that positions in the pseudo-printed text begin at 0. The limit of
  // 1000000 also serves as a sign that no mark has been set yet.
  printer.chars_printed = 0;
  printer.output_target = OUT_PSEUDO;
  printer.context_limit = 1000000;
  const int32_t code = int_par(IPAR_LINE_END_CODE);
  const bool ends_in_code = code >= 0 && code <= 255 && in.last_pos >= in.first_pos &&
                            input_buffer[in.last_pos] == code;
  // The stored end-of-line character is not shown.
  const int32_t end = ends_in_code ? in.last_pos : in.last_pos + 1;
  for (int32_t i = in.first_pos; i < end; ++i) {
    // The mark divides what has been read from what has not; print_two_lines breaks the text
    // there.
    if (i == in.next_pos) set_context_mark();
    put_string(input_buffer[i]);
  }
}

void display_list_level(int32_t& prefix_length) {
  const InputLevel& in = cur();
  printer.chars_printed = 0;
  const int kind = in.kind_or_slot;
  if (kind == TL_MACRO_BODY) {
    // A macro level uses source_name for the entry of the macro's name, not for a file.
    end_line();
    put_control_sequence(in.source_name);
  } else {
    StrNumber label = 0;
    if (kind == TL_ARGUMENT) label = msg::CTX_ARGUMENT;
    else if (kind == TL_TEMPLATE_BEFORE || kind == TL_TEMPLATE_AFTER) label = msg::CTX_TEMPLATE;
    else if (kind == TL_BACKUP) label = in.next_pos == NULL_POINTER ? msg::CTX_RECENT : msg::CTX_AGAIN;
    else if (kind == TL_INSERTION) label = msg::CTX_INSERTED;
    else if (kind <= TL_AT_CR) label = primitive_name(CMD_TOKEN_PARAMETER, TOKS_OUTPUT_TEXT + kind - TL_OUTPUT);
    else if (kind == TL_MARK_CONTENT) label = prim::SETMARK;
    else if (kind == TL_WRITE_CONTENT) label = prim::WRITETEXT;
    if (label == 0) {
      put_string_fresh('?');
    } else {
      put_string_fresh('<');
      put_string(label);
      put_string(msg::CTX_LABEL_END);
    }
  }
  prefix_length = printer.chars_printed;
  printer.chars_printed = 0;
  printer.output_target = OUT_PSEUDO;
  printer.context_limit = 1000000;
  // Lists with a reference count are shown from their link. next_pos goes along as the place to
  // mark; it is null for a finished list.
  display_tokens(kind < TL_MACRO_BODY ? in.first_pos : link(in.first_pos), in.next_pos, 100000);
}

// The two lines of one level from what the pseudo target kept.
void print_two_lines(int32_t l, int saved_target) {
  printer.output_target = saved_target;
  // No mark was set, so everything has been read: the mark goes at the end and the second line
  // stays empty.
  if (printer.context_limit == 1000000) set_context_mark();
  const int32_t f = printer.context_mark;
  const int32_t tally = printer.chars_printed;
  const int32_t m = (tally < printer.context_limit ? tally : printer.context_limit) - f;
  int32_t p, n;
  if (l + f <= CONTEXT_HALF_WIDTH) {
    p = 0;
    n = l + f;
  } else {
    put_string(msg::ELLIPSIS);
    // If the half width is 50, l is 4 and f is 60, then p is 17: the prefix, three dots and 43
    // characters fill exactly 50 columns, and the second line is indented by as much.
    p = l + f - CONTEXT_HALF_WIDTH + 3;
    n = CONTEXT_HALF_WIDTH;
  }
  // The context buffer is circular, so a position is reduced by its size; only the latest
  // CONTEXT_LINE_WIDTH characters remain.
  for (int32_t q = p; q < f; ++q) put_char(printer.context_buffer[q % CONTEXT_LINE_WIDTH]);
  end_line();
  for (int32_t q = 0; q < n; ++q) put_char(' ');
  // If the line width is 79 and n is 50, a longer rest is cut to 26 characters so that the dots
  // still fit.
  const int32_t stop = m + n <= CONTEXT_LINE_WIDTH ? f + m : f + (CONTEXT_LINE_WIDTH - n - 3);
  for (int32_t q = f; q < stop; ++q) put_char(printer.context_buffer[q % CONTEXT_LINE_WIDTH]);
  if (m + n > CONTEXT_LINE_WIDTH) put_string(msg::ELLIPSIS);
}

}  // namespace

void set_context_mark() {
  printer.context_mark = printer.chars_printed;
  // Sets how far printing is kept: enough after the mark for the second line. For widths 79 and
  // 50, a mark at 60 gives 90; a mark at 10 would give 40 and is raised to 79.
  printer.context_limit = printer.chars_printed + 1 + CONTEXT_LINE_WIDTH - CONTEXT_HALF_WIDTH;
  if (printer.context_limit < CONTEXT_LINE_WIDTH) printer.context_limit = CONTEXT_LINE_WIDTH;
}

void display_context() {
  int base = input_stack.input_depth;
  // The top level is stored too, so that the loop finds all levels in one array. With a full stack
  // this is index INPUT_STACK_SIZE, so the array needs that extra element.
  input_stack.input_levels[base] = input_stack.current_input;
  const InputLevel saved = input_stack.current_input;
  int shown = -1;  // levels displayed beyond the top one
  bool bottom = false;
  const int32_t limit = int_par(IPAR_CONTEXT_LINES_SHOWN);
  for (;;) {
    // The display helpers read the level through cur(), so each one is swapped in and the real top
    // is restored after the loop.
    input_stack.current_input = input_stack.input_levels[base];
    const InputLevel& in = cur();
    if (in.scan_state != STATE_TOKEN_LIST && (in.source_name > SOURCE_LAST_READ_STREAM || base == 0))
      bottom = true;
    // The top and the innermost file or bottom level are shown whatever the limit. With limit 0,
    // those between are replaced by one line of dots, after which `shown` is 1 and no more dots
    // appear.
    if (base == input_stack.input_depth || bottom || shown < limit) {
      // A put-back list already read to its end says nothing new, so it is left out unless it is
      // the top.
      if (base == input_stack.input_depth || in.scan_state != STATE_TOKEN_LIST ||
          in.kind_or_slot != TL_BACKUP || in.next_pos != NULL_POINTER) {
        const int saved_target = printer.output_target;
        int32_t l = 0;
        if (in.scan_state != STATE_TOKEN_LIST)
          display_file_level(base, l);
        else
          display_list_level(l);
        print_two_lines(l, saved_target);
        ++shown;
      }
    } else if (shown == limit) {
      put_string_fresh(msg::ELLIPSIS);
      ++shown;
    }
    if (bottom) break;
    --base;
  }
  // Remembered for edit_file_name, which therefore answers for the latest display.
  input_stack.file_level_index = base;
  input_stack.current_input = saved;
}

StrNumber edit_file_name() {
  const int k = input_stack.file_level_index;
  // Index 0 is the terminal. An index above the depth is left from levels popped since the
  // display.
  if (k <= 0 || k > input_stack.input_depth) return 0;
  // The top level's current state is in current_input; its copy in the array may be stale.
  const InputLevel& l = k == input_stack.input_depth ? input_stack.current_input : input_stack.input_levels[k];
  return l.scan_state != STATE_TOKEN_LIST && l.source_name >= 256 ? l.source_name : 0;
}

// Fits the file found by the display, since that is the innermost one and current_line counts its
// lines.
int32_t edit_file_line() { return input_stack.current_line; }

void delete_tokens(int count) {
  const int32_t saved_value = input_stack.token_value;
  const int saved_command = input_stack.token_command;
  const int32_t saved_modifier = input_stack.token_modifier;
  const int32_t saved_entry = input_stack.token_entry;
  const int32_t saved_balance = input_stack.align_balance;
  // A neutral balance keeps a deleted tab or row end from being taken for the end of a cell.
  // Restoring the old value afterwards also cancels the braces counted among the deleted tokens.
  input_stack.align_balance = ALIGN_BALANCE_NEUTRAL;
  for (; count > 0; --count) next_token();
  input_stack.token_value = saved_value;
  input_stack.token_command = saved_command;
  input_stack.token_modifier = saved_modifier;
  input_stack.token_entry = saved_entry;
  input_stack.align_balance = saved_balance;
}

void begin_inserted_line(int32_t start, int32_t end) {
  push_file_level();
  InputLevel& in = cur();
  // The level begins at the old free position even if `start` lies further on, so that popping it
  // frees the whole stretch. Text before `start` is displayed as already read.
  in.first_pos = buffer_first;
  in.next_pos = start;
  // No end-of-line character is added, so the inserted text ends without a blank of its own.
  in.last_pos = end - 1;
  in.scan_state = STATE_MID_LINE;
  buffer_first = end;
}

void close_input_files() {
  for (int k = 1; k <= MAX_OPEN_INPUT_FILES; ++k) {
    std::FILE*& f = input_stack.input_files[k];
    if (f != nullptr) std::fclose(f);
    // Cleared so that a later pop_file_level does not close the file a second time.
    f = nullptr;
  }
}

}  // namespace zav
