// Node kinds of the word memory: the `type` codes, sizes and field layouts of every list node,
// math atom, glue specification and token list, with the routines that make, copy and free them.
// Word 0 of every node holds `type`, `subtype` and `link` (the next node of its list).
#pragma once
#include <cstdint>

#include "typesetter/memory.h"

namespace zav {

// ---- Kinds (`type` of word 0) ----------------------------------------------------------------
constexpr int NODE_HBOX = 0;
constexpr int NODE_VBOX = 1;
constexpr int NODE_RULE = 2;
constexpr int NODE_INSERT = 3;
constexpr int NODE_MARK = 4;
constexpr int NODE_ADJUST = 5;
constexpr int NODE_LIGATURE = 6;
constexpr int NODE_DISCRETIONARY = 7;
constexpr int NODE_EXTENSION = 8;
constexpr int NODE_MATH_SHIFT = 9;
constexpr int NODE_GLUE = 10;
constexpr int NODE_KERN = 11;
constexpr int NODE_PENALTY = 12;
constexpr int NODE_UNSET = 13;
constexpr int NODE_STYLE = 14;
constexpr int NODE_CHOICE = 15;
constexpr int ATOM_ORD = 16;
constexpr int ATOM_OP = 17;
constexpr int ATOM_BIN = 18;
constexpr int ATOM_REL = 19;
constexpr int ATOM_OPEN = 20;
constexpr int ATOM_CLOSE = 21;
constexpr int ATOM_PUNCT = 22;
constexpr int ATOM_INNER = 23;
constexpr int ATOM_RADICAL = 24;
constexpr int ATOM_FRACTION = 25;
constexpr int ATOM_UNDER = 26;
constexpr int ATOM_OVER = 27;
constexpr int ATOM_ACCENT = 28;
constexpr int ATOM_VCENTER = 29;
constexpr int ATOM_LEFT = 30;
constexpr int ATOM_RIGHT = 31;
constexpr int NODE_LAST_KIND = ATOM_RIGHT;

// ---- Sizes in words ------------------------------------------------------------------------
constexpr int32_t NODE_BOX_SIZE = 7;        // boxes and unset nodes
constexpr int32_t NODE_RULE_SIZE = 4;
constexpr int32_t NODE_INSERT_SIZE = 5;
constexpr int32_t NODE_SMALL_SIZE = 2;      // mark, adjust, ligature, discretionary, math shift,
                                            // glue, kern, penalty, most extensions
constexpr int32_t NODE_OPEN_SIZE = 3;       // extension "open"
constexpr int32_t NODE_WRITE_SIZE = 2;      // the other extensions
constexpr int32_t NODE_STYLE_SIZE = 3;
constexpr int32_t NODE_CHOICE_SIZE = 3;
constexpr int32_t NODE_ATOM_SIZE = 4;       // ordinary atoms 16..23, under, over, vcenter, fences
constexpr int32_t NODE_RADICAL_SIZE = 5;
constexpr int32_t NODE_ACCENT_SIZE = 5;
constexpr int32_t NODE_FRACTION_SIZE = 6;
constexpr int32_t NODE_GLUE_SPEC_SIZE = 4;

// ---- Subtypes --------------------------------------------------------------------------------
// Box glue setting: `glue_sign` and the orders of infinity (also used by glue specs).
constexpr int SET_SIGN_NONE = 0;
constexpr int SET_SIGN_STRETCHING = 1;
constexpr int SET_SIGN_SHRINKING = 2;
constexpr int ORDER_NORMAL = 0;
constexpr int ORDER_FIL = 1;
constexpr int ORDER_FILL = 2;
constexpr int ORDER_FILLL = 3;
// Rules: a dimension that extends to the enclosing box.
constexpr Fixed16 RUNNING_DIMEN = -(1 << 30);
// Ligatures: boundary characters that took part.
constexpr int NODE_LIG_RIGHT_BOUNDARY = 1;
constexpr int NODE_LIG_LEFT_BOUNDARY = 2;
// Extensions.
constexpr int NODE_EXT_OPEN = 0;
constexpr int NODE_EXT_WRITE = 1;
constexpr int NODE_EXT_CLOSE = 2;
constexpr int NODE_EXT_SPECIAL = 3;
constexpr int NODE_EXT_LANGUAGE = 4;
// Math shifts.
constexpr int NODE_MATH_BEFORE = 0;
constexpr int NODE_MATH_AFTER = 1;
// Glue: 0 normal, k + 1 from glue parameter k, then these.
constexpr int NODE_GLUE_NORMAL = 0;
constexpr int NODE_GLUE_COND_MATH = 98;
constexpr int NODE_GLUE_MATH_UNITS = 99;
constexpr int NODE_GLUE_ALIGNED_LEADERS = 100;
constexpr int NODE_GLUE_CENTERED_LEADERS = 101;
constexpr int NODE_GLUE_EXPANDED_LEADERS = 102;
// Kerns.
constexpr int NODE_KERN_FONT = 0;
constexpr int NODE_KERN_EXPLICIT = 1;
constexpr int NODE_KERN_ACCENT = 2;
constexpr int NODE_KERN_MATH = 99;
// Styles 0..7: display, cramped display, text, ..., cramped scriptscript (see commands.h).
// Big operators.
constexpr int ATOM_OP_NORMAL = 0;
constexpr int ATOM_OP_LIMITS = 1;
constexpr int ATOM_OP_NO_LIMITS = 2;
// Fractions: the thickness that means "the font's default rule".
constexpr Fixed16 FRACTION_DEFAULT_THICKNESS = 1 << 30;

// Math field kinds (`link` of a field word).
constexpr int FIELD_EMPTY = 0;
constexpr int FIELD_MATH_CHAR = 1;
constexpr int FIELD_SUB_BOX = 2;
constexpr int FIELD_SUB_LIST = 3;
constexpr int FIELD_MATH_TEXT_CHAR = 4;

// ---- Word offsets of the fields ------------------------------------------------------------
constexpr int NODE_WIDTH_WORD = 1;   // boxes, rules, kerns, math shifts, styles, glue specs
constexpr int NODE_DEPTH_WORD = 2;   // boxes, rules, inserts
constexpr int NODE_HEIGHT_WORD = 3;  // boxes, rules, inserts
constexpr int NODE_SHIFT_WORD = 4;   // boxes; total shrink of unset nodes
constexpr int NODE_LIST_WORD = 5;    // boxes and unset nodes: list, sign/order
constexpr int NODE_RATIO_WORD = 6;   // boxes; total stretch of unset nodes
constexpr int ATOM_NUCLEUS_WORD = 1;
constexpr int ATOM_SUPERSCRIPT_WORD = 2;
constexpr int ATOM_SUBSCRIPT_WORD = 3;
constexpr int ATOM_EXTRA_WORD = 4;   // radical: left delimiter; accent: accent character
constexpr int FENCE_DELIMITER_WORD = 1;
constexpr int FRACTION_THICKNESS_WORD = 1;
constexpr int FRACTION_NUMERATOR_WORD = 2;
constexpr int FRACTION_DENOMINATOR_WORD = 3;
constexpr int FRACTION_LEFT_WORD = 4;
constexpr int FRACTION_RIGHT_WORD = 5;
constexpr int NODE_DATA_WORD = 1;   // two-word nodes and choices: the first word after word 0
constexpr int NODE_DATA2_WORD = 2;  // open extensions and choices: the second one
constexpr int INSERT_PENALTY_WORD = 1;
constexpr int INSERT_LISTS_WORD = 4;  // the inserted list (info) and the split-top glue (link)
constexpr int GLUE_STRETCH_WORD = 2;  // glue specs; the width is NODE_WIDTH_WORD
constexpr int GLUE_SHRINK_WORD = 3;

// ---- Character nodes (one word in the one-word area) ----------------------------------------
inline int char_font(Pointer p) { return type(p); }
inline void set_char_font(Pointer p, int f) { set_type(p, f); }
inline int char_code(Pointer p) { return subtype(p); }
inline void set_char_code(Pointer p, int c) { set_subtype(p, c); }

// ---- Dimensions shared by several kinds ----------------------------------------------------
inline Fixed16 width(Pointer p) { return word_int(p + NODE_WIDTH_WORD); }
inline void set_width(Pointer p, Fixed16 v) { set_word_int(p + NODE_WIDTH_WORD, v); }
inline Fixed16 depth(Pointer p) { return word_int(p + NODE_DEPTH_WORD); }
inline void set_depth(Pointer p, Fixed16 v) { set_word_int(p + NODE_DEPTH_WORD, v); }
inline Fixed16 height(Pointer p) { return word_int(p + NODE_HEIGHT_WORD); }
inline void set_height(Pointer p, Fixed16 v) { set_word_int(p + NODE_HEIGHT_WORD, v); }

// ---- Boxes (NODE_HBOX, NODE_VBOX) and unset nodes ------------------------------------------
inline Fixed16 shift(Pointer p) { return word_int(p + NODE_SHIFT_WORD); }
inline void set_shift(Pointer p, Fixed16 v) { set_word_int(p + NODE_SHIFT_WORD, v); }
inline Pointer list(Pointer p) { return link(p + NODE_LIST_WORD); }
inline void set_list(Pointer p, Pointer q) { set_link(p + NODE_LIST_WORD, q); }
// The glue setting: its sign (SET_SIGN_...), the order of infinity it uses, and the ratio.
inline int glue_sign(Pointer p) { return type(p + NODE_LIST_WORD); }
inline void set_glue_sign(Pointer p, int v) { set_type(p + NODE_LIST_WORD, v); }
inline int glue_order(Pointer p) { return subtype(p + NODE_LIST_WORD); }
inline void set_glue_order(Pointer p, int v) { set_subtype(p + NODE_LIST_WORD, v); }
inline GlueRatio glue_ratio(Pointer p) { return memory.words[p + NODE_RATIO_WORD].glue_ratio(); }
inline void set_glue_ratio(Pointer p, GlueRatio r) {
  memory.words[p + NODE_RATIO_WORD].set_glue_ratio(r);
}
// Unset nodes: spanned columns - 1 in `subtype`; the totals of the cell's glue.
inline int span_count(Pointer p) { return subtype(p); }
inline void set_span_count(Pointer p, int n) { set_subtype(p, n); }
inline Fixed16 unset_shrink(Pointer p) { return word_int(p + NODE_SHIFT_WORD); }
inline void set_unset_shrink(Pointer p, Fixed16 v) { set_word_int(p + NODE_SHIFT_WORD, v); }
inline Fixed16 unset_stretch(Pointer p) { return word_int(p + NODE_RATIO_WORD); }
inline void set_unset_stretch(Pointer p, Fixed16 v) { set_word_int(p + NODE_RATIO_WORD, v); }
inline int unset_stretch_order(Pointer p) { return subtype(p + NODE_LIST_WORD); }
inline void set_unset_stretch_order(Pointer p, int o) { set_subtype(p + NODE_LIST_WORD, o); }
inline int unset_shrink_order(Pointer p) { return type(p + NODE_LIST_WORD); }
inline void set_unset_shrink_order(Pointer p, int o) { set_type(p + NODE_LIST_WORD, o); }

// ---- Inserts -------------------------------------------------------------------------------
inline int32_t split_penalty(Pointer p) { return word_int(p + INSERT_PENALTY_WORD); }
inline void set_split_penalty(Pointer p, int32_t v) { set_word_int(p + INSERT_PENALTY_WORD, v); }
inline Pointer insert_list(Pointer p) { return info(p + INSERT_LISTS_WORD); }
inline void set_insert_list(Pointer p, Pointer q) { set_info(p + INSERT_LISTS_WORD, q); }
inline Pointer split_top_glue(Pointer p) { return link(p + INSERT_LISTS_WORD); }
inline void set_split_top_glue(Pointer p, Pointer q) { set_link(p + INSERT_LISTS_WORD, q); }

// ---- Marks and adjustments -----------------------------------------------------------------
inline Pointer mark_tokens(Pointer p) { return word_int(p + NODE_DATA_WORD); }
inline void set_mark_tokens(Pointer p, Pointer q) { set_word_int(p + NODE_DATA_WORD, q); }
inline Pointer adjust_list(Pointer p) { return word_int(p + NODE_DATA_WORD); }
inline void set_adjust_list(Pointer p, Pointer q) { set_word_int(p + NODE_DATA_WORD, q); }

// ---- Ligatures: word 1 is a character (font, character) whose `link` lists the originals ---
inline Pointer lig_char(Pointer p) { return p + NODE_DATA_WORD; }
inline Pointer lig_list(Pointer p) { return link(p + NODE_DATA_WORD); }
inline void set_lig_list(Pointer p, Pointer q) { set_link(p + NODE_DATA_WORD, q); }

// ---- Discretionaries -----------------------------------------------------------------------
inline Pointer before_break(Pointer p) { return info(p + NODE_DATA_WORD); }
inline void set_before_break(Pointer p, Pointer q) { set_info(p + NODE_DATA_WORD, q); }
inline Pointer after_break(Pointer p) { return link(p + NODE_DATA_WORD); }
inline void set_after_break(Pointer p, Pointer q) { set_link(p + NODE_DATA_WORD, q); }
inline int replaced_count(Pointer p) { return subtype(p); }
inline void set_replaced_count(Pointer p, int n) { set_subtype(p, n); }

// ---- Extensions ----------------------------------------------------------------------------
inline int32_t ext_stream(Pointer p) { return info(p + NODE_DATA_WORD); }
inline void set_ext_stream(Pointer p, int32_t s) { set_info(p + NODE_DATA_WORD, s); }
inline Pointer ext_tokens(Pointer p) { return link(p + NODE_DATA_WORD); }  // write, special
inline void set_ext_tokens(Pointer p, Pointer q) { set_link(p + NODE_DATA_WORD, q); }
inline int32_t open_name(Pointer p) { return link(p + NODE_DATA_WORD); }
inline void set_open_name(Pointer p, int32_t s) { set_link(p + NODE_DATA_WORD, s); }
inline int32_t open_area(Pointer p) { return info(p + NODE_DATA2_WORD); }
inline void set_open_area(Pointer p, int32_t s) { set_info(p + NODE_DATA2_WORD, s); }
inline int32_t open_ext(Pointer p) { return link(p + NODE_DATA2_WORD); }
inline void set_open_ext(Pointer p, int32_t s) { set_link(p + NODE_DATA2_WORD, s); }
inline int32_t language_number(Pointer p) { return link(p + NODE_DATA_WORD); }
inline void set_language_number(Pointer p, int32_t l) { set_link(p + NODE_DATA_WORD, l); }
inline int language_left_min(Pointer p) { return type(p + NODE_DATA_WORD); }
inline void set_language_left_min(Pointer p, int v) { set_type(p + NODE_DATA_WORD, v); }
inline int language_right_min(Pointer p) { return subtype(p + NODE_DATA_WORD); }
inline void set_language_right_min(Pointer p, int v) { set_subtype(p + NODE_DATA_WORD, v); }

// ---- Glue nodes ----------------------------------------------------------------------------
inline Pointer glue_spec(Pointer p) { return info(p + NODE_DATA_WORD); }
inline void set_glue_spec(Pointer p, Pointer q) { set_info(p + NODE_DATA_WORD, q); }
inline Pointer leader_box(Pointer p) { return link(p + NODE_DATA_WORD); }
inline void set_leader_box(Pointer p, Pointer q) { set_link(p + NODE_DATA_WORD, q); }

// ---- Penalties -----------------------------------------------------------------------------
inline int32_t penalty(Pointer p) { return word_int(p + NODE_DATA_WORD); }
inline void set_penalty(Pointer p, int32_t v) { set_word_int(p + NODE_DATA_WORD, v); }

// ---- Choices -------------------------------------------------------------------------------
inline Pointer display_list(Pointer p) { return info(p + NODE_DATA_WORD); }
inline void set_display_list(Pointer p, Pointer q) { set_info(p + NODE_DATA_WORD, q); }
inline Pointer text_list(Pointer p) { return link(p + NODE_DATA_WORD); }
inline void set_text_list(Pointer p, Pointer q) { set_link(p + NODE_DATA_WORD, q); }
inline Pointer script_list(Pointer p) { return info(p + NODE_DATA2_WORD); }
inline void set_script_list(Pointer p, Pointer q) { set_info(p + NODE_DATA2_WORD, q); }
inline Pointer scriptscript_list(Pointer p) { return link(p + NODE_DATA2_WORD); }
inline void set_scriptscript_list(Pointer p, Pointer q) { set_link(p + NODE_DATA2_WORD, q); }

// ---- Atoms: fields are words p + k; a field word has its kind in `link` -----------------------
inline Pointer nucleus(Pointer p) { return p + ATOM_NUCLEUS_WORD; }
inline Pointer superscript(Pointer p) { return p + ATOM_SUPERSCRIPT_WORD; }
inline Pointer subscript(Pointer p) { return p + ATOM_SUBSCRIPT_WORD; }
inline Pointer left_delimiter(Pointer p) { return p + ATOM_EXTRA_WORD; }   // radical, fraction
inline Pointer right_delimiter(Pointer p) { return p + FRACTION_RIGHT_WORD; }  // fraction
inline Pointer accent_field(Pointer p) { return p + ATOM_EXTRA_WORD; }
inline Pointer fence_delimiter(Pointer p) { return p + FENCE_DELIMITER_WORD; }
inline Pointer numerator(Pointer p) { return p + FRACTION_NUMERATOR_WORD; }
inline Pointer denominator(Pointer p) { return p + FRACTION_DENOMINATOR_WORD; }
inline Fixed16 thickness(Pointer p) { return word_int(p + FRACTION_THICKNESS_WORD); }
inline void set_thickness(Pointer p, Fixed16 v) { set_word_int(p + FRACTION_THICKNESS_WORD, v); }

inline int field_kind(Pointer q) { return link(q); }
inline void set_field_kind(Pointer q, int k) { set_link(q, k); }
inline int field_family(Pointer q) { return type(q); }
inline void set_field_family(Pointer q, int f) { set_type(q, f); }
inline int field_char(Pointer q) { return subtype(q); }
inline void set_field_char(Pointer q, int c) { set_subtype(q, c); }
inline Pointer field_list(Pointer q) { return info(q); }
inline void set_field_list(Pointer q, Pointer r) { set_info(q, r); }

// Delimiter word: small family b0, small character b1, large family b2, large character b3.
inline int small_family(Pointer q) { return memory.words[q].byte(0); }
inline int small_char(Pointer q) { return memory.words[q].byte(1); }
inline int large_family(Pointer q) { return memory.words[q].byte(2); }
inline int large_char(Pointer q) { return memory.words[q].byte(3); }
inline void set_delimiter(Pointer q, int small_fam, int small_ch, int large_fam, int large_ch) {
  memory.words[q].set_byte(0, small_fam);
  memory.words[q].set_byte(1, small_ch);
  memory.words[q].set_byte(2, large_fam);
  memory.words[q].set_byte(3, large_ch);
}

// ---- Glue specifications (4 words, shared by reference) -------------------------------------
inline int32_t glue_ref_count(Pointer p) { return link(p); }  // NULL = one owner
inline void set_glue_ref_count(Pointer p, int32_t n) { set_link(p, n); }
inline int stretch_order(Pointer p) { return type(p); }
inline void set_stretch_order(Pointer p, int o) { set_type(p, o); }
inline int shrink_order(Pointer p) { return subtype(p); }
inline void set_shrink_order(Pointer p, int o) { set_subtype(p, o); }
inline Fixed16 stretch(Pointer p) { return word_int(p + GLUE_STRETCH_WORD); }
inline void set_stretch(Pointer p, Fixed16 v) { set_word_int(p + GLUE_STRETCH_WORD, v); }
inline Fixed16 shrink(Pointer p) { return word_int(p + GLUE_SHRINK_WORD); }
inline void set_shrink(Pointer p, Fixed16 v) { set_word_int(p + GLUE_SHRINK_WORD, v); }

// ---- Token lists: cells with `info` = token; a shared list starts with a reference cell -----
inline int32_t token_ref_count(Pointer p) { return info(p); }  // references beyond the first
inline void set_token_ref_count(Pointer p, int32_t n) { set_info(p, n); }

// ---- Constructors: each returns a new node whose `link` is NULL -----------------------------
Pointer make_empty_box();   // NODE_HBOX, every field 0, ratio 0
Pointer make_rule();        // all three dimensions running
Pointer make_ligature(int font, int character, Pointer list);
Pointer make_lig_char(int character);
Pointer make_discretionary();
Pointer make_math_shift(Fixed16 width, int subtype);
Pointer copy_glue_spec(Pointer p);     // a private copy, reference count NULL
Pointer make_param_glue(int k);        // shares glue parameter k
Pointer make_glue(Pointer spec);       // shares spec
// Glue with its own copy of parameter k, which is also left in memory.scratch_pointer.
Pointer make_private_param_glue(int k);
Pointer make_kern(Fixed16 width);
Pointer make_penalty(int32_t n);

// ---- References ----------------------------------------------------------------------------
void token_list_add_ref(Pointer p);
void token_list_release(Pointer p);
void glue_spec_add_ref(Pointer p);
void glue_spec_release(Pointer p);

// ---- Whole lists ---------------------------------------------------------------------------
void release_node_list(Pointer p);
Pointer duplicate_node_list(Pointer p);

}  // namespace zav
