/*
 * Writes readable forms of the typesetter's data to the current output: table entries, modes, node
 * lists, the page under construction and the whole stack of lists. A full node listing runs by
 * recursion: a list walker prints one line per node, and a node with inner lists calls the walker
 * again one level deeper. The nesting is kept as an unfinished string in the string pool, one
 * character per level, which serves both as the prefix of each line and as the depth counter. Each
 * character appended must therefore be taken off again before its routine returns. The depth and
 * breadth limits live in shared state that the entry points set before the walk starts.
 */
#include "typesetter/display.h"

#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/strings/display.h"

#include "typesetter/strings/print.h"
#include "typesetter/strings/keywords.h"
#include "typesetter/strings/token_lists.h"
#include "typesetter/strings/utility_commands.h"
#include "typesetter/mode_nest.h"
#include "typesetter/packaging.h"
#include "typesetter/page_builder.h"
#include "typesetter/string_pool.h"
#include "typesetter/token_lists.h"
#include "typesetter/token_display.h"

namespace zav {

DisplayState display;

void init_display() { display = DisplayState{}; }

// Callers bracket tracing output with this and end_diagnostic. There is one slot for the saved
// target, so a second begin before the matching end would overwrite it, and the first target could
// not be restored.
void begin_diagnostic() {
  display.saved_target = printer.output_target;
  // Only output bound for both places is narrowed to the log; any other target stays as it is. The
  // history is raised because the terminal will not show the message, and a worse history is left
  // alone.
  if (int_par(IPAR_TRACE_TO_TERMINAL) <= 0 && printer.output_target == OUT_BOTH) {
    printer.output_target = OUT_LOG;
    if (run_history == HISTORY_CLEAN) run_history = HISTORY_WARNING;
  }
}

void end_diagnostic(bool blank_line) {
  // The fresh-line call and the optional blank line must come before the target is restored, so
  // that they go where the diagnostic text went.
  put_string_fresh(msg::EMPTY_STRING);
  if (blank_line) end_line();
  printer.output_target = display.saved_target;
}

void put_mode(int m) {
  if (m > 0) {
    // The mode codes are 101 apart, so dividing by 101 gives an index: 1 gives 0, 102 gives 1 and
    // 203 gives 2. The negative inner modes are negated first and use the same index with other
    // names.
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

// Finds the kind of entry p by comparing it with the boundaries of the table regions in ascending
// order, then prints name, equals sign and value. An index outside the regions prints a question
// mark.
void show_entry(int32_t p) {
  if (p >= EQ_ACTIVE_CHARS && p <= EQ_UNDEFINED_NAME) {
    put_control_sequence_plain(p);
    put_char('=');
    put_command_name(entry_command(p), entry_value(p));
    if (entry_command(p) >= CMD_MACRO) {
      put_char(':');
      // The value of a macro points at its reference cell, so the text starts at the link after
      // it. The zero test keeps commands without a token list from being followed as one.
      if (entry_value(p) != 0) display_tokens(link(entry_value(p)), NULL_POINTER, 32);
    }
  } else if (p >= EQ_GLUE_PARAMS && p < EQ_PARAGRAPH_SHAPE) {
    // Math glue occupies two separate ranges: the parameters from GPAR_MATH_THIN on and the math
    // glue registers. The ordinary glue registers lie between them, which is why a single
    // comparison is not enough.
    const bool math = p >= EQ_MATH_GLUE_REGISTERS ||
                      (p < EQ_GLUE_REGISTERS && p - EQ_GLUE_PARAMS >= GPAR_MATH_THIN);
    put_command_name(math ? CMD_MATH_GLUE_PARAMETER : CMD_GLUE_PARAMETER, p);
    put_char('=');
    put_glue_spec(entry_value(p), math ? msg::KW_MU : msg::KW_PT);
  } else if (p == EQ_PARAGRAPH_SHAPE) {
    put_escaped(primitive_name(CMD_PARAGRAPH_SHAPE, 0));
    put_char('=');
    // The first cell of a shape holds its line count in the info field; no shape at all shows as
    // 0.
    put_integer(paragraph_shape() == NULL_POINTER ? 0 : info(paragraph_shape()));
  } else if (p >= EQ_TOKEN_PARAMS && p < EQ_BOX_REGISTERS) {
    put_command_name(CMD_TOKEN_PARAMETER, p);
    put_char('=');
    if (entry_value(p) != NULL_POINTER) display_tokens(link(entry_value(p)), NULL_POINTER, 32);
  } else if (p >= EQ_BOX_REGISTERS && p < EQ_CURRENT_FONT) {
    put_escaped(msg::BOX_REGISTER_WORD);
    put_integer(p - EQ_BOX_REGISTERS);
    put_char('=');
    if (entry_value(p) == NULL_POINTER) {
      put_string(msg::BOX_VOID);
    } else {
      // With depth limit 0 and breadth limit 1, just the box's own line appears. Its contents
      // would need a prefix of length 1 and are cut off.
      show_box_limited(entry_value(p), 0, 1);
    }
  } else if (p >= EQ_CURRENT_FONT && p < EQ_CATEGORY_CODES) {
    if (p == EQ_CURRENT_FONT) {
      put_string(msg::CURRENT_FONT_WORD);
    } else {
      const int32_t k = p - EQ_FAMILY_FONTS;
      // Rounding k down to a multiple of FAMILY_COUNT finds the first entry of its size group,
      // whose primitive names the group, and the remainder is the family. For k = FAMILY_COUNT + 2
      // the group starts at FAMILY_COUNT and the family is 2.
      put_escaped(primitive_name(CMD_FAMILY_FONT, EQ_FAMILY_FONTS + k / FAMILY_COUNT * FAMILY_COUNT));
      put_integer(k % FAMILY_COUNT);
    }
    put_char('=');
    put_escaped(name_table.text[EQ_FONT_NAMES + entry_value(p)]);
  } else if (p >= EQ_CATEGORY_CODES && p < EQ_INT_PARAMS) {
    // The code tables lie one after another, so the first table whose successor starts beyond p is
    // the one that holds it. The offset from its base is the character code.
    const int32_t base = p < EQ_LOWER_CODES ? EQ_CATEGORY_CODES : p < EQ_UPPER_CODES ? EQ_LOWER_CODES
                         : p < EQ_SPACE_FACTORS ? EQ_UPPER_CODES : p < EQ_MATH_CODES ? EQ_SPACE_FACTORS
                                                                                      : EQ_MATH_CODES;
    put_escaped(primitive_name(CMD_CODE_TABLE, base));
    put_integer(p - base);
    put_char('=');
    put_integer(entry_value(p));
  } else if (p >= EQ_INT_PARAMS && p < EQ_DELIMITER_CODES) {
    put_command_name(CMD_INTEGER_PARAMETER, p);
    put_char('=');
    // From EQ_INT_PARAMS on, the value is read as a whole word with entry_word, not as the value
    // part of a meaning.
    put_integer(entry_word(p));
  } else if (p >= EQ_DELIMITER_CODES && p < EQ_DIMEN_PARAMS) {
    put_escaped(primitive_name(CMD_CODE_TABLE, EQ_DELIMITER_CODES));
    put_integer(p - EQ_DELIMITER_CODES);
    put_char('=');
    put_integer(entry_word(p));
  } else if (p >= EQ_DIMEN_PARAMS && p <= EQ_LAST) {
    put_command_name(CMD_DIMENSION_PARAMETER, p);
    put_char('=');
    put_fixed(entry_word(p));
    put_string(msg::KW_PT);
  } else {
    put_char('?');
  }
}

// Prints a list as running text on the current line, without prefixes or limits. The last font
// shown is kept in packaging.short_display_font, so a font name appears only where the font
// changes, and that memory carries over between calls and into the recursive ones. A link beyond
// the top of memory ends the walk quietly.
void display_list_briefly(int32_t p) {
  while (p != NULL_POINTER && p <= memory.allocator.high_top) {
    if (is_char_node(p)) {
      if (char_font(p) != packaging.short_display_font) {
        put_escaped(name_table.text[EQ_FONT_NAMES + char_font(p)]);
        put_char(' ');
        packaging.short_display_font = char_font(p);
      }
      put_string(char_code(p));
      p = link(p);
      continue;
    }
    const int k = type(p);
    if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_INSERT || k == NODE_EXTENSION ||
        k == NODE_MARK || k == NODE_ADJUST || k == NODE_UNSET) {
      put_char('[');
      put_char(']');
    } else if (k == NODE_RULE) {
      put_char('|');
    } else if (k == NODE_GLUE) {
      if (glue_spec(p) != LOC_GLUE_ZERO) put_char(' ');
    } else if (k == NODE_MATH_SHIFT) {
      put_char('$');
    } else if (k == NODE_LIGATURE) {
      // A ligature is shown by the characters it was made from, not by its own character.
      display_list_briefly(lig_list(p));
    } else if (k == NODE_DISCRETIONARY) {
      display_list_briefly(before_break(p));
      display_list_briefly(after_break(p));
      // Both break texts have been printed, so the nodes they replace are passed over. With a
      // count of 2, p moves on two nodes here and the step at the loop's end reaches the third.
      // The link test stops the skip when the list is shorter than the count.
      for (int n = replaced_count(p); n > 0 && link(p) != NULL_POINTER; --n) p = link(p);
    }
    p = link(p);
  }
}

namespace {

constexpr int32_t PREFIX_ROOM = POOL_CAPACITY - 1;  // the prefix must fit in the pool

// The current string is the line prefix, so its length is the nesting depth. Characters already in
// an unfinished string when a display starts count as levels too.
int32_t prefix_length() { return current_string_length(); }

void put_order(int order) {
  if (order > 0) {
    // Order 1 prints the keyword alone, and each higher order adds one l, so order 3 adds two.
    // Order 0 prints nothing.
    put_string(msg::KW_FUL);
    for (int k = order; k > 1; --k) put_char('l');
  }
}

void display_list_at_depth(int32_t p);

// Shows list p one level deeper, the level marked by character c.
void display_sub_list(int32_t p, int c) {
  // The marker stays in the pool for exactly as long as the inner list is being shown. The
  // decrement below removes one character, so whatever runs in between must leave the pool's fill
  // level as it found it.
  pool_append(static_cast<uint8_t>(c));
  display_list_at_depth(p);
  --string_pool.used;
}

void display_rule_dimen(Fixed16 d) {
  if (d == RUNNING_DIMEN)
    put_char('*');
  else
    put_fixed(d);
}

void put_delimiter(Pointer q) {
  // Packs the two family and character pairs into one number, 12 bits for each pair. Small family
  // 2 with character 0x28 and large family 3 with character 0 give 0x228 * 4096 + 0x300 =
  // 0x228300.
  int32_t a = small_family(q) * 256 + small_char(q);
  a = a * 4096 + large_family(q) * 256 + large_char(q);
  if (a < 0)
    put_integer(a);
  else
    put_hex(a);
}

// Shows math field q, marked by character c.
void display_field(Pointer q, int c) {
  // The test is >= where display_list_at_depth uses >, because the marker for the field has not
  // been appended yet. With limit 3, a list at prefix length 3 is still shown, but a field reached
  // there would need length 4. An empty field leaves no truncation mark.
  if (prefix_length() >= display.depth_limit) {
    if (field_kind(q) != FIELD_EMPTY) put_string(msg::SHOW_TRUNCATED);
    return;
  }
  pool_append(static_cast<uint8_t>(c));
  const int k = field_kind(q);
  if (k == FIELD_MATH_CHAR || k == FIELD_MATH_TEXT_CHAR) {
    end_line();
    put_current_string();
    put_escaped(msg::FAMILY_WORD);
    put_integer(field_family(q));
    put_char(' ');
    put_string(field_char(q));
  } else if (k == FIELD_SUB_BOX) {
    display_list_at_depth(field_list(q));
  } else if (k == FIELD_SUB_LIST) {
    // The list walker prints nothing for a null list, so an empty sub-list gets its own mark here
    // to tell it apart from an empty field.
    if (field_list(q) == NULL_POINTER) {
      end_line();
      put_current_string();
      put_string(msg::EMPTY_LIST_MARK);
    } else {
      display_list_at_depth(field_list(q));
    }
  }
  --string_pool.used;
}

void display_glue_setting(int32_t p) {
  const GlueRatio r = glue_ratio(p);
  if (glue_sign(p) == SET_SIGN_NONE || r.numerator() == 0) return;
  put_string(msg::GLUE_SET);
  if (glue_sign(p) == SET_SIGN_SHRINKING) put_string(msg::GLUE_SET_MINUS);
  // GlueRatio keeps its denominator positive, so the ratio always has a value to show.
  const int32_t whole = glue_ratio_times(1, r);
  // Very large ratios are shown as a bound of 20000 with a sign for above or below, which keeps
  // the exact computation in the other branch within 32 bits.
  if (whole > 20000 || whole < -20000) {
    put_string(r.numerator() > 0 ? msg::GLUE_SET_ABOVE : msg::GLUE_SET_BELOW);
    put_fixed(20000 * FIXED_ONE);
  } else {
    // Up to 20000.5 times 65536 fits in 32 bits, beyond the dimension limit that caps
    // glue_ratio_times: the quotient is rounded here, halves away from zero.
    const int64_t n = int64_t{r.numerator()} * FIXED_ONE;
    // Working on the magnitude makes the rounding symmetric. For 2/3, 131072 / 3 gives 43690 with
    // remainder 2, and since 2 * 2 >= 3 the result is 43691; for -2/3 it is -43691.
    const int64_t m = n < 0 ? -n : n;
    int64_t q = m / r.denominator();
    if (2 * (m % r.denominator()) >= r.denominator()) ++q;
    put_fixed(static_cast<Fixed16>(n < 0 ? -q : q));
  }
  put_order(glue_order(p));
}

void display_box_node(int32_t p) {
  const int k = type(p);
  put_escaped(k == NODE_HBOX ? 'h' : k == NODE_VBOX ? 'v' : msg::UNSET_WORD);
  put_string(msg::BOX_OPEN);
  put_fixed(height(p));
  put_char('+');
  put_fixed(depth(p));
  put_string(msg::BOX_TIMES);
  put_fixed(width(p));
  if (k == NODE_UNSET) {
    // The node stores the number of spanned columns less one, so a stored 1 is reported as 2
    // columns and 0 is left out.
    if (span_count(p) != 0) {
      put_string(msg::COLUMNS_OPEN);
      put_integer(span_count(p) + 1);
      put_string(msg::COLUMNS_WORD);
    }
    if (unset_stretch(p) != 0) {
      put_string(msg::STRETCH_TOTAL);
      put_fixed(unset_stretch(p));
      put_order(unset_stretch_order(p));
    }
    if (unset_shrink(p) != 0) {
      put_string(msg::SHRINK_TOTAL);
      put_fixed(unset_shrink(p));
      put_order(unset_shrink_order(p));
    }
  } else {
    display_glue_setting(p);
    if (shift(p) != 0) {
      put_string(msg::SHIFTED);
      put_fixed(shift(p));
    }
  }
  display_sub_list(list(p), '.');
}

void display_extension(int32_t p) {
  const int s = subtype(p);
  if (s == NODE_EXT_OPEN) {
    put_write_op(primitive_name(CMD_OUTPUT_EXTENSION, EXTENSION_OPEN), p);
    put_char('=');
    put_file_name(open_name(p), open_area(p), open_ext(p));
  } else if (s == NODE_EXT_WRITE) {
    put_write_op(primitive_name(CMD_OUTPUT_EXTENSION, EXTENSION_WRITE), p);
    put_char('{');
    // As with macros, the first cell is skipped and the tokens start at its link. The limit is
    // large enough that write texts are in practice shown whole, unlike the short limits used for
    // table entries and marks.
    if (ext_tokens(p) != NULL_POINTER) display_tokens(link(ext_tokens(p)), NULL_POINTER, 10000000);
    put_char('}');
  } else if (s == NODE_EXT_CLOSE) {
    put_write_op(primitive_name(CMD_OUTPUT_EXTENSION, EXTENSION_CLOSE), p);
  } else if (s == NODE_EXT_SPECIAL) {
    put_escaped(primitive_name(CMD_OUTPUT_EXTENSION, EXTENSION_SPECIAL));
    put_char('{');
    if (ext_tokens(p) != NULL_POINTER) display_tokens(link(ext_tokens(p)), NULL_POINTER, 10000000);
    put_char('}');
  } else if (s == NODE_EXT_LANGUAGE) {
    put_escaped(primitive_name(CMD_OUTPUT_EXTENSION, EXTENSION_SET_LANGUAGE));
    put_integer(language_number(p));
    put_string(msg::LANGUAGE_HYPHENMIN);
    put_integer(language_left_min(p));
    put_char(',');
    put_integer(language_right_min(p));
    put_char(')');
  } else {
    put_string(msg::UNEXPECTED_EXTENSION);
  }
}

void display_glue_node(int32_t p) {
  const int s = subtype(p);
  // Leader subtypes are the highest ones, so one comparison separates them from ordinary glue. The
  // repeated box or rule is shown as a sub-list.
  if (s >= NODE_GLUE_ALIGNED_LEADERS) {
    put_escaped(msg::EMPTY_WORD);
    if (s == NODE_GLUE_CENTERED_LEADERS)
      put_char('c');
    else if (s == NODE_GLUE_EXPANDED_LEADERS)
      put_char('x');
    put_string(msg::LEADERS_WORD);
    put_glue_spec(glue_spec(p), 0);
    display_sub_list(leader_box(p), '.');
    return;
  }
  put_escaped(msg::GLUE_WORD);
  if (s != NODE_GLUE_NORMAL) {
    put_char('(');
    // A subtype up to GPAR_COUNT names the parameter the glue came from, stored as its index plus
    // 1. That is why 1 is subtracted for the table position, and why subtype GPAR_MATH_THIN still
    // belongs to the last ordinary parameter.
    if (s <= GPAR_COUNT)
      put_escaped(primitive_name(s <= GPAR_MATH_THIN ? CMD_GLUE_PARAMETER : CMD_MATH_GLUE_PARAMETER,
                                 EQ_GLUE_PARAMS + s - 1));
    else if (s == NODE_GLUE_COND_MATH)
      put_escaped(msg::COND_MATH_GLUE);
    else
      put_escaped(msg::MATH_GLUE_WORD);
    put_char(')');
  }
  if (s != NODE_GLUE_COND_MATH) {
    put_char(' ');
    const Pointer g = glue_spec(p);
    // A specification pointer outside the low memory area prints a star and is not followed, so a
    // damaged node can still be displayed.
    if (g < 0 || g >= memory.allocator.low_top)
      put_char('*');
    else
      put_glue_spec(g, s < NODE_GLUE_COND_MATH ? msg::KW_PT : msg::KW_MU);
  }
}

void display_atom(int32_t p) {
  const int k = type(p);
  if (k == ATOM_RADICAL) {
    put_escaped(msg::ATOM_RADICAL_WORD);
    put_delimiter(left_delimiter(p));
  } else if (k == ATOM_ACCENT) {
    put_escaped(msg::ATOM_ACCENT_WORD);
    put_integer(field_family(accent_field(p)));
    put_char(' ');
    put_string(field_char(accent_field(p)));
  } else if (k == ATOM_LEFT || k == ATOM_RIGHT) {
    put_escaped(k == ATOM_LEFT ? msg::ATOM_LEFT_WORD : msg::ATOM_RIGHT_WORD);
    put_delimiter(fence_delimiter(p));
  } else if (k == ATOM_VCENTER) {
    put_escaped(msg::ATOM_VCENTER_WORD);
  } else {
    put_escaped(primitive_name(CMD_ATOM_KIND, k));
  }
  // Fences have no nucleus to show; the kinds below ATOM_LEFT do. The script fields below are read
  // for fences as well, so those must hold a valid field kind there, and empty ones print nothing.
  if (k < ATOM_LEFT) {
    if (subtype(p) == ATOM_OP_LIMITS)
      put_escaped(msg::LIMITS_WORD);
    else if (subtype(p) == ATOM_OP_NO_LIMITS)
      put_escaped(msg::NO_LIMITS_WORD);
    display_field(nucleus(p), '.');
  }
  display_field(superscript(p), '^');
  display_field(subscript(p), '_');
}

void display_fraction(int32_t p) {
  put_escaped(msg::FRACTION_WORD);
  // FRACTION_DEFAULT_THICKNESS is a marker value and not a size, so it must be caught before the
  // thickness is printed as a dimension.
  if (thickness(p) == FRACTION_DEFAULT_THICKNESS)
    put_string(msg::FRACTION_DEFAULT);
  else
    put_fixed(thickness(p));
  // A delimiter counts as absent only when all four of its parts are zero; a character 0 in a
  // nonzero family is still shown.
  const auto nonzero = [](Pointer q) {
    return small_family(q) != 0 || small_char(q) != 0 || large_family(q) != 0 || large_char(q) != 0;
  };
  if (nonzero(left_delimiter(p))) {
    put_string(msg::LEFT_DELIMITER);
    put_delimiter(left_delimiter(p));
  }
  if (nonzero(right_delimiter(p))) {
    put_string(msg::RIGHT_DELIMITER);
    put_delimiter(right_delimiter(p));
  }
  display_field(numerator(p), '\\');
  display_field(denominator(p), '/');
}

// Prints one node on the current line, which the list walker has already started with its prefix.
// Inner lists follow on lines of their own, so the node's own data has to be printed before them.
void display_node(int32_t p) {
  if (is_char_node(p)) {
    put_escaped(name_table.text[EQ_FONT_NAMES + char_font(p)]);
    put_char(' ');
    put_string(char_code(p));
    return;
  }
  const int k = type(p);
  if (k == NODE_HBOX || k == NODE_VBOX || k == NODE_UNSET) {
    display_box_node(p);
  } else if (k == NODE_RULE) {
    put_escaped(msg::RULE_WORD);
    display_rule_dimen(height(p));
    put_char('+');
    display_rule_dimen(depth(p));
    put_string(msg::BOX_TIMES);
    display_rule_dimen(width(p));
  } else if (k == NODE_INSERT) {
    put_escaped(primitive_name(CMD_INSERTION, 0));
    put_integer(subtype(p));
    put_string(msg::INSERT_NATURAL);
    // An insertion reuses the box dimension fields: height holds its natural size, and depth is
    // printed next to the split glue as part of the splitting data.
    put_fixed(height(p));
    put_string(msg::INSERT_SPLIT);
    put_glue_spec(split_top_glue(p), 0);
    put_char(',');
    put_fixed(depth(p));
    put_string(msg::INSERT_FLOAT);
    put_integer(split_penalty(p));
    display_sub_list(insert_list(p), '.');
  } else if (k == NODE_EXTENSION) {
    display_extension(p);
  } else if (k == NODE_GLUE) {
    display_glue_node(p);
  } else if (k == NODE_KERN) {
    if (subtype(p) == NODE_KERN_MATH) {
      put_escaped(primitive_name(CMD_MATH_KERN, KERN_MATH_CODE));
      put_fixed(width(p));
      put_string(msg::KW_MU);
    } else {
      put_escaped(primitive_name(CMD_EXPLICIT_KERN, KERN_EXPLICIT_CODE));
      // The blank after the name tells the other kerns from those that came from the font, which
      // are printed without it.
      if (subtype(p) != NODE_KERN_FONT) put_char(' ');
      put_fixed(width(p));
      if (subtype(p) == NODE_KERN_ACCENT) put_string(msg::FOR_ACCENT);
    }
  } else if (k == NODE_MATH_SHIFT) {
    put_escaped(msg::MATH_WORD);
    put_string(subtype(p) == NODE_MATH_BEFORE ? msg::MATH_ON : msg::MATH_OFF);
    if (width(p) != 0) {
      put_string(msg::SURROUNDED);
      put_fixed(width(p));
    }
  } else if (k == NODE_LIGATURE) {
    const Pointer c = lig_char(p);
    put_escaped(name_table.text[EQ_FONT_NAMES + char_font(c)]);
    put_char(' ');
    put_string(char_code(c));
    put_string(msg::LIGATURE_OPEN);
    // Bit 1 of the subtype means that the left boundary took part and bit 0 that the right one
    // did, each shown as a bar on its side. Subtype 2 gives a bar before the characters, 1 a bar
    // after them and 3 both.
    if (subtype(p) > 1) put_char('|');
    // The font was just printed, so recording it here keeps the brief display from repeating its
    // name inside the parentheses.
    packaging.short_display_font = char_font(c);
    display_list_briefly(lig_list(p));
    if (subtype(p) & 1) put_char('|');
    put_char(')');
  } else if (k == NODE_PENALTY) {
    put_escaped(primitive_name(CMD_PENALTY, 0));
    put_char(' ');
    put_integer(penalty(p));
  } else if (k == NODE_DISCRETIONARY) {
    put_escaped(primitive_name(CMD_DISCRETIONARY_BREAK, DISC_GENERAL));
    // Only the count is printed. The replaced nodes stay in the surrounding list and appear there
    // as ordinary lines, whereas display_list_briefly skips them.
    if (replaced_count(p) > 0) {
      put_string(msg::REPLACING);
      put_integer(replaced_count(p));
    }
    display_sub_list(before_break(p), '.');
    display_sub_list(after_break(p), '|');
  } else if (k == NODE_MARK) {
    put_escaped(primitive_name(CMD_MARK_TEXT, 0));
    put_char('{');
    display_tokens(link(mark_tokens(p)), NULL_POINTER, 69);
    put_char('}');
  } else if (k == NODE_ADJUST) {
    put_escaped(primitive_name(CMD_VERTICAL_ADJUST, 0));
    display_sub_list(adjust_list(p), '.');
  } else if (k == NODE_STYLE) {
    // Halving drops the cramped bit, so 4 and 5 both show as script style.
    const int s = subtype(p) / 2;
    put_escaped(s == 0 ? msg::STYLE_DISPLAY_NAME : s == 1 ? msg::STYLE_TEXT_NAME
                : s == 2 ? msg::STYLE_SCRIPT_NAME : msg::STYLE_SCRIPTSCRIPT_NAME);
  } else if (k == NODE_CHOICE) {
    put_escaped(msg::CHOICE_WORD);
    display_sub_list(display_list(p), 'D');
    display_sub_list(text_list(p), 'T');
    display_sub_list(script_list(p), 'S');
    display_sub_list(scriptscript_list(p), 's');
  } else if ((k >= ATOM_ORD && k <= ATOM_RADICAL) || (k >= ATOM_UNDER && k <= ATOM_RIGHT)) {
    display_atom(p);
  } else if (k == ATOM_FRACTION) {
    display_fraction(p);
  } else {
    put_string(msg::UNEXPECTED_NODE);
  }
}

void display_list_at_depth(int32_t p) {
  // At the limit itself a list is still shown; one level beyond, a nonempty list leaves only a
  // truncation mark on the line of its owner.
  if (prefix_length() > display.depth_limit) {
    if (p != NULL_POINTER) put_string(msg::SHOW_TRUNCATED);
    return;
  }
  int32_t n = 0;
  while (p != NULL_POINTER) {
    end_line();
    put_current_string();
    // This test must precede any look at the node, since reading through a link beyond the top of
    // memory would be invalid.
    if (p > memory.allocator.high_top) {
      put_string(msg::SHOW_BAD_LINK);
      return;
    }
    // The count is kept for each list separately. With a limit of 5, a sixth node is replaced by
    // the closing mark and the rest of that list is dropped.
    if (++n > display.breadth_limit) {
      put_string(msg::SHOW_ETC);
      return;
    }
    display_node(p);
    p = link(p);
  }
}

}  // namespace

void show_box(int32_t p) {
  display.depth_limit = int_par(IPAR_BOX_DISPLAY_LEVELS);
  display.breadth_limit = int_par(IPAR_BOX_DISPLAY_ITEMS);
  if (display.breadth_limit <= 0) display.breadth_limit = 5;
  // Each level costs one pool character, so the depth is capped by the room left in the pool. The
  // fill level is read at this moment, before any marker is appended.
  if (display.depth_limit > PREFIX_ROOM - string_pool.used)
    display.depth_limit = PREFIX_ROOM - string_pool.used;
  display_list_at_depth(p);
  end_line();
}

// Takes the limits as given, without the default breadth or the cap by pool room that show_box
// applies, and leaves the last line open for the caller. The limits stay set afterwards.
void show_box_limited(int32_t p, int32_t depth_limit, int32_t breadth_limit) {
  display.depth_limit = depth_limit;
  display.breadth_limit = breadth_limit;
  display_list_at_depth(p);
}

void display_box(int32_t p) { show_box(p); }

}  // namespace zav

namespace zav {

namespace {

void display_page_state() {
  const PageBuilderState& pg = page_builder;
  // A tail that still points at the list head means that the page list is empty. Contributions
  // waiting to join the page are reported separately at the end.
  if (pg.page_tail != LOC_CURRENT_PAGE) {
    put_string_fresh(msg::CURRENT_PAGE);
    if (pg.output_active) put_string(msg::HELD_OVER);
    show_box(link(LOC_CURRENT_PAGE));
    if (pg.page_contents > PAGE_CONTENTS_EMPTY) {
      put_string_fresh(msg::TOTAL_HEIGHT);
      put_fixed(pg.page_so_far[PAGE_TOTAL]);
      for (int k = PAGE_STRETCH; k <= PAGE_STRETCH_FILLL; ++k) {
        if (pg.page_so_far[k] == 0) continue;
        put_string(msg::GLUE_PLUS);
        put_fixed(pg.page_so_far[k]);
        // The index distance from PAGE_STRETCH is the glue order: PAGE_STRETCH_FILL gives 4 - 2 =
        // 2, printed as the keyword plus one l.
        if (k == PAGE_STRETCH) put_string(msg::EMPTY_WORD); else put_order(k - PAGE_STRETCH);
      }
      if (pg.page_so_far[PAGE_SHRINK] != 0) {
        put_string(msg::GLUE_MINUS);
        put_fixed(pg.page_so_far[PAGE_SHRINK]);
      }
      put_string_fresh(msg::GOAL_HEIGHT);
      put_fixed(pg.page_so_far[PAGE_GOAL]);
      // The insertion classes form a ring through the head node, so the walk ends on coming back
      // to the head and not on a null link.
      for (Pointer r = link(LOC_PAGE_INSERT_HEAD); r != LOC_PAGE_INSERT_HEAD; r = link(r)) {
        end_line();
        put_escaped(primitive_name(CMD_INSERTION, 0));
        const int n = subtype(r);
        put_integer(n);
        put_string(msg::ADDS);
        // The class's count register is a magnification in thousandths; the product of the
        // height in points and the count is formed in 64 bits and held to the dimension range.
        int64_t t = int64_t{divide_scaled(height(r), 1000)} * count_register(n);
        if (t > DIMEN_LIMIT) t = DIMEN_LIMIT;
        if (t < -DIMEN_LIMIT) t = -DIMEN_LIMIT;
        put_fixed(static_cast<Fixed16>(t));
        if (type(r) == PAGE_INS_SPLIT_UP) {
          int32_t count = 0;
          // Finds which insertion of this class was split, by counting those on the page up to and
          // including broken_insert. If it is the third of its class, 3 is printed. Reaching the
          // end of the page also stops the search.
          for (Pointer q = LOC_CURRENT_PAGE; q != broken_insert(r) && link(q) != NULL_POINTER;) {
            q = link(q);
            if (type(q) == NODE_INSERT && subtype(q) == n) ++count;
          }
          put_string(msg::NUMBER_SIGN);
          put_integer(count);
          put_string(msg::MIGHT_SPLIT);
        }
      }
    }
  }
  if (link(LOC_CONTRIBUTION_HEAD) != NULL_POINTER) put_string_fresh(msg::CONTRIBUTIONS);
}

}  // namespace

void display_all_lists() {
  // The loop reads the saved levels, so the live state of the current list must first be copied
  // into its slot; otherwise the innermost level would show old values.
  store_current_level();
  put_string_fresh(msg::EMPTY_STRING);
  end_line();
  for (int k = mode_nest.depth; k >= 0; --k) {
    const ModeLevel& level = mode_nest.levels[k];
    const int m = level.mode;
    put_string_fresh(msg::NEST_MARKER);
    put_mode(m);
    put_string(msg::ENTERED_AT_LINE);
    // The sign of the start line is a flag for the output routine, reported below, so only the
    // magnitude is printed.
    put_integer(level.start_line < 0 ? -level.start_line : level.start_line);
    // In horizontal mode this field is packed: the language in the low 16 bits, then 6 bits for
    // the second hyphenation minimum, and the first one above those. The value 0x830000 unpacks to
    // language 0 with minima 2 and 3, and is not shown.
    if (m == MODE_HORIZONTAL && level.paragraph_lines != 0x830000) {
      put_string(msg::LANGUAGE_OPEN);
      put_integer(level.paragraph_lines % 65536);
      put_char(':');
      put_integer(level.paragraph_lines / 4194304);
      put_char(',');
      put_integer((level.paragraph_lines / 65536) % 64);
      put_char(')');
    }
    if (level.start_line < 0) put_string(msg::OUTPUT_ROUTINE_NOTE);
    // The page belongs to the outermost level, so its state appears once, just before that level's
    // own list.
    if (k == 0) display_page_state();
    show_box(link(level.list_head));
    const int a = m < 0 ? -m : m;
    if (a == MODE_VERTICAL) {
      put_string_fresh(primitive_name(CMD_LIST_AUXILIARY, MODE_VERTICAL));
      put_char(' ');
      // The auxiliary value depends on the mode. In vertical mode it is the previous depth, where
      // values at or below PREV_DEPTH_IGNORED are a marker and are not printed as a dimension.
      if (level.aux_value.int_value() <= PREV_DEPTH_IGNORED)
        put_string(msg::DEPTH_IGNORED);
      else
        put_fixed(level.aux_value.int_value());
      // In vertical mode the same field that was packed above is a plain count of paragraph lines.
      if (level.paragraph_lines != 0) {
        put_string(msg::COMMA_BLANK);
        put_string(primitive_name(CMD_PARAGRAPH_LINES, 0));
        put_char(' ');
        put_integer(level.paragraph_lines);
        put_string(msg::LINE_WORD);
        if (level.paragraph_lines != 1) put_char('s');
      }
    } else if (a == MODE_HORIZONTAL) {
      put_string_fresh(primitive_name(CMD_LIST_AUXILIARY, MODE_HORIZONTAL));
      put_char(' ');
      // In horizontal mode the auxiliary word has two halves: the space factor in info and the
      // current language in link. The language is shown only in outer horizontal mode and only
      // when positive.
      put_integer(level.aux_value.info());
      if (m > 0 && level.aux_value.link() > 0) {
        put_string(msg::CURRENT_LANGUAGE);
        put_integer(level.aux_value.link());
      }
    } else if (a == MODE_MATH && level.aux_value.int_value() != NULL_POINTER) {
      put_string_fresh(msg::INCOMPLEAT_FRACTION);
      show_box(level.aux_value.int_value());
    }
  }
}

}  // namespace zav
