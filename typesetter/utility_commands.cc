/*
 * Builds and carries out the items that open, write and close output streams, and runs the
 * commands for messages, case conversion, displays and read streams. make_extension_item adds an
 * item to the current list; carry_out_extension acts on it later, or at once after the immediate
 * modifier. A write keeps its text unexpanded until write_out reads it back through the input
 * stack. For streams 0..15, printer.write_file and utility.write_refused together decide where
 * that text goes. Several commands share one pattern: they save the token modifier, read a braced
 * text into token_lists.list_being_built and then use and release it.
 */
#include "typesetter/utility_commands.h"

#include <string>

#include "pathsearch/path_search.h"
#include "runtime/input_file.h"
#include "runtime/output_file.h"
#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/expansion.h"
#include "typesetter/file_names.h"
#include "typesetter/input_stack.h"
#include "typesetter/main_control.h"
#include "typesetter/mode_nest.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/scanning.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/transcript.h"
#include "typesetter/strings/utility_commands.h"
#include "typesetter/token_display.h"
#include "typesetter/token_lists.h"
#include "typesetter/transcript.h"

namespace zav {

UtilityState utility;

// Resets the flags only. The write files themselves are held by the printer, so no file is closed
// here.
void init_utility() { utility = UtilityState{}; }

namespace {

InputStackState& in = input_stack;

// A new extension item of kind s and w words at the end of the current list.
Pointer append_extension(int s, int32_t w) {
  const Pointer p = alloc_node(w);
  set_type(p, NODE_EXTENSION);
  set_subtype(p, s);
  set_link(p, NULL_POINTER);
  set_link(mode_nest.current.list_tail, p);
  // The new item becomes the tail at once, before its operands are read. A caller that wants it
  // gone must restore the old tail itself.
  mode_nest.current.list_tail = p;
  return p;
}

// An open, write or close item with its stream: 0..15 for an open, any integer for the others,
// where a negative one is 17 (the transcript) and one above 15 is 16 (terminal and transcript).
Pointer append_stream_item(int s, int32_t w) {
  const Pointer p = append_extension(s, w);
  // The node size chooses how the number is read, so NODE_OPEN_SIZE must differ from
  // NODE_WRITE_SIZE. Write and close items share the latter.
  if (w != NODE_WRITE_SIZE) {
    read_small_number();
  } else {
    read_integer();
    // For example, -3 becomes 17 and 200 becomes 16, while 7 stays. Both substitutes lie above the
    // file streams, so a close of them does nothing.
    if (scanning.scanned_value < 0)
      scanning.scanned_value = 17;
    else if (scanning.scanned_value > 15)
      scanning.scanned_value = 16;
  }
  set_ext_stream(p, scanning.scanned_value);
  return p;
}

// Keeps the value within 1..63: 0 gives 1, 5 stays 5 and 80 gives 63.
int clamp_hyphen_min(int32_t v) { return v <= 0 ? 1 : v >= 63 ? 63 : v; }

void append_language_item(int32_t l) {
  const Pointer p = append_extension(NODE_EXT_LANGUAGE, NODE_WRITE_SIZE);
  set_language_number(p, l);
  // The two minimums are copied into the item, so a later change of the parameters does not affect
  // text already in the list.
  set_language_left_min(p, clamp_hyphen_min(int_par(IPAR_MIN_CHARS_BEFORE_HYPHEN)));
  set_language_right_min(p, clamp_hyphen_min(int_par(IPAR_MIN_CHARS_AFTER_HYPHEN)));
}

Pointer make_item_of(int modifier) {
  switch (modifier) {
    case EXTENSION_OPEN: {
      const Pointer p = append_stream_item(NODE_EXT_OPEN, NODE_OPEN_SIZE);
      skip_optional_equals();
      read_file_name();
      // Only the parts of the name are stored; the file is opened when the item is carried out.
      // They must be taken now, because the next file name read replaces them.
      set_open_name(p, token_lists.scanned_base);
      set_open_area(p, token_lists.scanned_area);
      set_open_ext(p, token_lists.scanned_ext);
      return p;
    }
    case EXTENSION_WRITE: {
      const int32_t k = in.token_entry;
      const Pointer p = append_stream_item(NODE_EXT_WRITE, NODE_WRITE_SIZE);
      // Reading the stream number can change token_entry, which read_token_text uses to name the
      // command in its error messages.
      in.token_entry = k;
      // Not expanded here: write_out expands the text, with the meanings in force at that time.
      read_token_text(false, false);
      set_ext_tokens(p, token_lists.list_being_built);
      return p;
    }
    case EXTENSION_CLOSE: {
      const Pointer p = append_stream_item(NODE_EXT_CLOSE, NODE_WRITE_SIZE);
      set_ext_tokens(p, NULL_POINTER);
      return p;
    }
    case EXTENSION_SPECIAL: {
      const Pointer p = append_extension(NODE_EXT_SPECIAL, NODE_WRITE_SIZE);
      set_ext_stream(p, NULL_POINTER);
      // Unlike a write, this text is expanded while the item is being built.
      read_token_text(false, true);
      set_ext_tokens(p, token_lists.list_being_built);
      return p;
    }
    default:
      stop_internal(msg::WHERE_EXTENSION);
  }
}

// Opens write stream j under the name of open item p, unless the name is refused.
void open_write_stream(Pointer p, int j) {
  // The default extension goes into a local variable, so the item keeps the empty one it was
  // given.
  StrNumber ext = open_ext(p);
  if (string_length(ext) == 0) ext = msg::EXT_INPUT;
  pack_name(open_name(p), open_area(p), ext);
  const WriteNameVerdict verdict = check_write_name(packed_name());
  if (verdict != WRITE_NAME_ALLOWED) {
    // Remembered per stream, so that later writes to it go to the transcript instead of the
    // terminal.
    utility.write_refused[j] = true;
    print_error_head(msg::CANT_WRITE_FILE);
    put_file_name(open_name(p), open_area(p), ext);
    put_char('\'');
    switch (verdict) {
      case WRITE_NAME_ABSOLUTE: set_help(help::WRITE_REFUSED_ABSOLUTE); break;
      case WRITE_NAME_PARENT: set_help(help::WRITE_REFUSED_PARENT); break;
      case WRITE_NAME_HIDDEN: set_help(help::WRITE_REFUSED_HIDDEN); break;
      case WRITE_NAME_EXECUTABLE: set_help(help::WRITE_REFUSED_EXECUTABLE); break;
      default: set_help(help::WRITE_REFUSED_BEING_READ); break;
    }
    report_error();
    return;
  }
  utility.write_refused[j] = false;
  while ((printer.write_file[j] = open_output("w")) == nullptr)
    ask_for_file_name(msg::OUTPUT_FILE_NAME, msg::EXT_INPUT);
}

}  // namespace

void make_extension_item() {
  const int modifier = in.token_modifier;
  // The numeric order of the modifiers matters here. Those up to EXTENSION_SPECIAL build an item,
  // and only those up to EXTENSION_CLOSE can follow the immediate modifier.
  if (modifier <= EXTENSION_SPECIAL) {
    make_item_of(modifier);
    return;
  }
  if (modifier == EXTENSION_IMMEDIATE) {
    next_expanded_token();
    if (in.token_command == CMD_OUTPUT_EXTENSION && in.token_modifier <= EXTENSION_CLOSE) {
      // Built, carried out at once, and dropped from the list again.
      const Pointer tail = mode_nest.current.list_tail;
      const Pointer p = make_item_of(in.token_modifier);
      carry_out_extension(p);
      release_node_list(p);
      // The old tail still links to the released item, so that link must be cut before anything
      // walks the list.
      mode_nest.current.list_tail = tail;
      set_link(tail, NULL_POINTER);
    } else {
      // Any other token is put back and read as usual, so the modifier then has no effect.
      back_up_token();
    }
    return;
  }
  if (modifier == EXTENSION_SET_LANGUAGE) {
    // A mode can be negative; its absolute value lets both signs of horizontal mode through.
    const int m = current_mode() < 0 ? -current_mode() : current_mode();
    if (m != MODE_HORIZONTAL) {
      reject_in_mode();
      return;
    }
    read_integer();
    const int32_t l = scanning.scanned_value <= 0 || scanning.scanned_value > 255 ? 0 : scanning.scanned_value;
    // The item is added even if the language is unchanged. The current-language parameter is not
    // set, so a later sync_language can switch the list back to it.
    set_list_language(l);
    append_language_item(l);
    return;
  }
  stop_internal(msg::WHERE_EXTENSION);
}

void sync_language() {
  int32_t l = int_par(IPAR_CURRENT_LANGUAGE);
  if (l <= 0 || l > 255) l = 0;
  if (l != list_language()) {
    append_language_item(l);
    set_list_language(l);
  }
}

void write_out(Pointer p) {
  // The text is read again, expanded, between braces and up to the frozen end of a write, so
  // that an unbalanced text cannot run on into the document.
  Pointer q = alloc_word();
  set_info(q, TOKEN_GROUP_CLOSE_BRACE);
  const Pointer r = alloc_word();
  set_link(q, r);
  set_info(r, CS_TOKEN_OFFSET + FROZEN_END_WRITE);
  set_link(r, NULL_POINTER);
  // The list pushed last is read first, so the parts go on in reverse: closing brace with end
  // marker, then the text, then the opening brace.
  push_token_list(q, TL_INSERTION);
  push_token_list(ext_tokens(p), TL_WRITE_CONTENT);
  q = alloc_word();
  set_info(q, TOKEN_GROUP_OPEN_BRACE);
  set_link(q, NULL_POINTER);
  push_token_list(q, TL_INSERTION);
  const int old_mode = mode_nest.current.mode;
  // The text is expanded outside any mode; the mode of the moment is put back once the end marker
  // has been read.
  mode_nest.current.mode = MODE_NONE;
  in.token_entry = name_table.write_entry;
  read_token_text(false, true);
  const Pointer text = token_lists.list_being_built;
  next_token();
  // With balanced text the marker comes right after the closing brace. If the text is a}b, reading
  // stops after a and the next token is b, so the rest is reported and skipped up to the marker.
  if (in.token_value != CS_TOKEN_OFFSET + FROZEN_END_WRITE) {
    print_error_head(msg::UNBALANCED_WRITE);
    set_help(help::UNBALANCED_WRITE);
    report_error();
    do next_token(); while (in.token_value != CS_TOKEN_OFFSET + FROZEN_END_WRITE);
  }
  mode_nest.current.mode = static_cast<int16_t>(old_mode);
  pop_token_list();
  const int old_target = printer.output_target;
  const int j = ext_stream(p);
  // The test j < 16 must come first, since 16 and 17 are not file streams and must not index the
  // arrays. An open stream's number serves directly as the output target.
  if (j < 16 && printer.write_file[j] != nullptr) {
    printer.output_target = j;
  } else if (j < 16 && utility.write_refused[j]) {
    printer.output_target = transcript.transcript_open ? OUT_LOG : OUT_NONE;
    put_string_fresh(msg::EMPTY_STRING);
  } else {
    // Reached for 16, 17 and streams that are neither open nor refused. The text follows the
    // current target, except that 17 leaves out the terminal.
    if (j == 17 && printer.output_target == OUT_BOTH) printer.output_target = OUT_LOG;
    put_string_fresh(msg::EMPTY_STRING);
  }
  show_tokens(text);
  end_line();
  token_list_release(text);
  printer.output_target = old_target;
}

void carry_out_extension(Pointer p) {
  const int s = subtype(p);
  // Other kinds, such as special and language items, need nothing done here.
  if (s != NODE_EXT_OPEN && s != NODE_EXT_WRITE && s != NODE_EXT_CLOSE) return;
  const int j = ext_stream(p);
  if (s == NODE_EXT_WRITE) {
    write_out(p);
    return;
  }
  if (j >= 16) return;
  // An open also closes the file its stream still had, so reusing a stream number does not lose a
  // file. A failed close marks the run as fatal but the work goes on.
  if (printer.write_file[j] != nullptr) {
    if (!runtime::close_output(printer.write_file[j], "a write stream")) run_history = HISTORY_FATAL;
    printer.write_file[j] = nullptr;
  }
  // Cleared by a close as well: after closing a refused stream, writes to it follow the current
  // target again.
  utility.write_refused[j] = false;
  if (s == NODE_EXT_OPEN) open_write_stream(p, j);
}

bool close_write_streams() {
  bool all = true;
  for (int k = 0; k < 16; ++k) {
    if (printer.write_file[k] == nullptr) continue;
    // A failure is remembered but does not end the loop, so the remaining streams are still
    // closed. Clearing each pointer makes a second call harmless.
    if (!runtime::close_output(printer.write_file[k], "a write stream")) all = false;
    printer.write_file[k] = nullptr;
  }
  return all;
}

void emit_message() {
  // Saved first, because reading the text overwrites the token modifier.
  const int c = in.token_modifier;
  read_token_text(false, true);
  const Pointer text = token_lists.list_being_built;
  const int old_target = printer.output_target;
  // Printing into the string pool turns the tokens into one string, whose length is then known
  // before anything reaches the terminal.
  printer.output_target = OUT_NEW_STRING;
  show_tokens(text);
  printer.output_target = old_target;
  token_list_release(text);
  reserve_pool(1);
  const StrNumber s = close_string();
  if (c == MESSAGE_PLAIN) {
    // A message that would pass the line width less 2 starts on a new line; a shorter one is set
    // off by a blank from what is already there.
    if (terminal_column + string_length(s) > PRINT_LINE_WIDTH - 2)
      end_line();
    else if (terminal_column > 0 || log_column > 0)
      put_char(' ');
    put_string(s);
    flush_terminal();
  } else {
    print_error_head(msg::EMPTY_STRING);
    put_string(s);
    if (token_par(TOKS_USER_HELP) != NULL_POINTER) {
      // Holds for this one report only and is cleared right after it, so a later error does not
      // pick up the user's help.
      error_help_pending = true;
    } else if (utility.long_help_seen) {
      set_help(help::USER_ERROR_SHORT);
    } else {
      // Below INTERACT_STOP the long help is given once and the short one from then on; otherwise
      // the long one is set each time.
      if (interaction_mode < INTERACT_STOP) utility.long_help_seen = true;
      set_help(help::USER_ERROR_LONG);
    }
    report_error();
    error_help_pending = false;
  }
  // drop_string is meant for the newest string, so s is dropped only if no other string was made
  // after it.
  if (s == string_pool.count - 1) drop_string();
}

void convert_case() {
  const int32_t table = in.token_modifier;
  read_token_text(false, false);
  const Pointer head = token_lists.list_being_built;
  for (Pointer p = link(head); p != NULL_POINTER; p = link(p)) {
    const int32_t t = info(p);
    // Control sequences from EQ_ONE_CHAR_NAMES on have no character to convert and pass unchanged.
    if (t >= CS_TOKEN_OFFSET + EQ_ONE_CHAR_NAMES) continue;
    const int32_t c = t % 256;
    const int32_t replacement = entry_value(table + c);
    // Only the character part changes; the category stays. Token 256 * 11 + 97 with replacement 65
    // becomes 256 * 11 + 65. An entry of 0 means there is no replacement.
    if (replacement != 0) set_info(p, t - c + replacement);
  }
  push_token_list(link(head), TL_BACKUP);
  // Only the reference cell is released. The cells after it are now being read as input and must
  // stay.
  release_word(head);
}

void show_command() {
  const int what = in.token_modifier;
  if (what == SHOW_MEANING || what == SHOW_VALUE) {
    if (what == SHOW_MEANING) {
      next_token();
      put_string_fresh(msg::SHOW_MARKER);
      if (in.token_entry != 0) {
        put_control_sequence_plain(in.token_entry);
        put_char('=');
      }
      show_meaning();
    } else {
      value_to_tokens();
      put_string_fresh(msg::SHOW_MARKER);
      show_tokens(LOC_SCRATCH_HEAD);
      release_word_list(link(LOC_SCRATCH_HEAD));
      // The scratch head is shared, so it must not keep a link to the released cells.
      set_link(LOC_SCRATCH_HEAD, NULL_POINTER);
    }
  } else {
    if (what == SHOW_BOX) {
      read_register_number();
      begin_diagnostic();
      put_string_fresh(msg::SHOW_BOX_MARKER);
      put_integer(scanning.scanned_value);
      put_char('=');
      if (box_register(scanning.scanned_value) == NULL_POINTER)
        put_string(msg::BOX_VOID);
      else
        show_box(box_register(scanning.scanned_value));
    } else {
      begin_diagnostic();
      display_all_lists();
    }
    // A potentially long display: it ends in the transcript, and the terminal says so.
    end_diagnostic(true);
    print_error_head(msg::SHOW_OK);
    // The note goes to the terminal alone, and only when the display itself was kept from it.
    if (printer.output_target == OUT_BOTH && int_par(IPAR_TRACE_TO_TERMINAL) <= 0) {
      printer.output_target = OUT_TERMINAL;
      put_string(msg::SEE_TRANSCRIPT_FILE);
      printer.output_target = OUT_BOTH;
    }
  }
  if (interaction_mode < INTERACT_STOP) {
    set_help({});
    --errors_in_row;
  } else if (int_par(IPAR_TRACE_TO_TERMINAL) > 0) {
    set_help(help::SHOW_ONLINE);
  } else {
    set_help(help::SHOW_OFFLINE);
  }
  report_error();
}

void read_stream_command() {
  const int c = in.token_modifier;
  read_small_number();
  const int n = scanning.scanned_value;
  // Done for an open as well as a close, so if the new file is not found the stream is left
  // closed.
  if (token_lists.read_stream_state[n] != READ_CLOSED) {
    if (token_lists.read_stream_files[n] != nullptr) std::fclose(token_lists.read_stream_files[n]);
    token_lists.read_stream_files[n] = nullptr;
    token_lists.read_stream_state[n] = READ_CLOSED;
  }
  if (c == READ_STREAM_CLOSE) return;
  skip_optional_equals();
  read_file_name();
  StrNumber ext = token_lists.scanned_ext;
  // So a name without an extension gets the default one, while a name ending in a period is looked
  // up with none.
  if (string_length(ext) == 0)
    ext = msg::EXT_INPUT;
  else if (string_length(ext) == 1)
    ext = msg::EMPTY_STRING;  // a lone period: the name has no extension
  pack_name(token_lists.scanned_base, token_lists.scanned_area, ext);
  std::string path;
  std::FILE* f = open_input(pathsearch::FILE_KIND_ZAV_SOURCE, "r", path);
  // A missing file raises no error here; the stream simply stays READ_CLOSED.
  if (f != nullptr) {
    token_lists.read_stream_files[n] = f;
    token_lists.read_stream_state[n] = READ_JUST_OPENED;
  }
}

}  // namespace zav
