// The font store: the metrics of every loaded font, read from MTR files, checked and scaled to
// the size the font is used at; the lookups through which the character loop, packaging, math
// and hyphenation reach character dimensions, ligature/kern programs, extensible recipes and
// font parameters; and the bound on ligature/kern steps at one position of the character loop.
//
// All fonts share one array of words. A font's items are found by plain addition on its
// origins: the char info of code c is word info_origin + c, width index w is word
// width_origin + w (heights, depths, italic corrections alike), step s of its program is word
// program_origin + s, the kern a step names is word kern_origin + 256 × op + remainder (so
// kern_origin is the kern table's start minus KERN_INDEX_BIAS), recipe r is word
// recipe_origin + r and parameter n is word param_origin + n.
#pragma once
#include <cstdint>

#include "runtime/mtr_format.h"
#include "typesetter/arithmetic.h"
#include "typesetter/memory.h"
#include "typesetter/sizes.h"
#include "typesetter/string_pool.h"

namespace zav {

constexpr int EMPTY_FONT = 0;                      // the null font: no characters, seven zero parameters
constexpr int32_t NO_PROGRAM = FONT_WORDS_SIZE;    // a font without a left boundary program
constexpr int32_t NO_CHAR = runtime::mtr::NO_BOUNDARY_CHAR;  // 256: no boundary character
constexpr int32_t KERN_INDEX_BIAS = 32768;         // the kern index of a step starts at op 128
constexpr int32_t NULL_FONT_WORDS = runtime::mtr::PARAM_COUNT_MIN;  // words 0..6
// The size requests of find_or_load_font and load_font_metrics: an at-size when >= 0, the
// design size, or -(1000 × a magnification) otherwise.
constexpr int32_t SIZE_DESIGN = -1000;
// A scaled size must stay below 2048 points, so that the scaling of fix words keeps a divisor.
constexpr int64_t SCALED_SIZE_LIMIT = int64_t{1} << 27;
// Ligature actions the character loop may take at one position without moving on. A sound
// program ends long before; a program whose ligatures keep replacing characters for ever is
// stopped here.
constexpr int32_t LIG_STEPS_PER_POSITION = 1000;

// One word of the store: a Fixed16 value, or four bytes (a char info word, a program step or
// an extensible recipe, byte 0 being the file's first byte).
class FontWord {
 public:
  constexpr FontWord() = default;
  static constexpr FontWord of_bytes(const runtime::mtr::Word& w) { return FontWord(runtime::mtr::value_of(w)); }
  static constexpr FontWord of_fixed(Fixed16 v) { return FontWord(static_cast<uint32_t>(v)); }

  constexpr uint8_t byte(int k) const { return static_cast<uint8_t>(bits_ >> (24 - 8 * k)); }
  constexpr runtime::mtr::Word bytes() const { return runtime::mtr::word_of(bits_); }
  constexpr Fixed16 fixed() const { return runtime::mtr::fix_word_value(bytes()); }
  constexpr uint32_t bits() const { return bits_; }
  friend constexpr bool operator==(FontWord, FontWord) = default;

 private:
  constexpr explicit FontWord(uint32_t b) : bits_(b) {}
  uint32_t bits_ = 0;
};

// What the store keeps of one font.
struct FontRecord {
  uint32_t checksum = 0;         // header word 0, for the page file's font definition
  Fixed16 size = 0;              // the size the font is used at
  Fixed16 design_size = 0;       // header word 1 as a Fixed16
  int32_t param_count = 7;       // parameters held, at least 7
  StrNumber file_name = 0;       // the name and area it was loaded from
  StrNumber file_area = 0;
  int32_t low_char = 1;          // the character range; low_char = high_char + 1 when empty
  int32_t high_char = 0;
  Pointer space_glue = NULL_POINTER;  // interword glue made from parameters 2 to 4, or null
  bool cycle_warned = false;          // the step bound has been reported for this font
  int32_t hyphen_code = 0;            // the font's hyphen character
  int32_t skew_code = 0;              // the font's skew character, for math accents
  int32_t boundary_program = NO_PROGRAM;  // word of the left boundary program, or NO_PROGRAM
  int32_t right_boundary = NO_CHAR;       // the right boundary character, or NO_CHAR
  int32_t false_right_boundary = NO_CHAR;  // right_boundary unless that is a real character
  int32_t info_origin = 0;                 // the origins described at the top
  int32_t width_origin = 0;
  int32_t height_origin = 0;
  int32_t depth_origin = 0;
  int32_t italic_origin = 0;
  int32_t program_origin = 0;
  int32_t kern_origin = 0;
  int32_t recipe_origin = 0;
  int32_t param_origin = 0;
};

struct FontStoreState {
  FontWord words[FONT_WORDS_SIZE + 1];  // the items of every font, appended as fonts load
  int32_t next_free_word = NULL_FONT_WORDS;  // first free word
  int last_font = EMPTY_FONT;                // highest font number in use
  FontRecord fonts[MAX_FONT + 1];            // per font number
  // The file being loaded, read whole before any of it is looked at. Its size words allow at
  // most 32767 words; bytes beyond are never looked at.
  uint8_t file_bytes[4 * runtime::mtr::SIZE_FIELD_LIMIT];
};
extern FontStoreState font_store;

// Only the null font, with its seven zero parameters; no font defined in the page file.
void init_font_store();

inline const FontRecord& font_record(int f) { return font_store.fonts[f]; }

// ---- Loading ------------------------------------------------------------------------------

// The font-definition command's call: a loaded font of this name and area at the requested
// size (SIZE_DESIGN, an at-size >= 0, or -(1000 × magnification)) is reused; otherwise the
// file is loaded. When a font is found and `name` is the most recent string, that string is
// given back to the pool and the font's own name string is used from then on. Returns the font
// number, or EMPTY_FONT after reporting why the file could not be loaded. `cs` is the entry of
// the control sequence being defined, named in the messages.
int find_or_load_font(int32_t cs, StrNumber name, StrNumber area, int32_t size_spec);

// Reads, checks and scales the MTR file name + area + ".mtr", found on the font search path.
// Returns the new font's number, or EMPTY_FONT after reporting the error (lack of room, file
// not found, bad file).
int load_font_metrics(int32_t cs, StrNumber name, StrNumber area, int32_t size_spec);

// The size a request gives for a font of this design size, in 64 bits (a magnification may
// take it beyond 32 bits).
int64_t requested_size(Fixed16 design_size, int32_t size_spec);

// The text a font identifier shows for control sequence cs: its own name, the identifier
// prefix for the null control sequence, a single character's string, or for an active
// character a new string of the prefix and the character.
StrNumber font_identifier_text(int32_t cs);
// Makes font f's identifier entry a copy of entry cs (which now selects f), showing text t.
void name_font_identifier(int f, int32_t cs, StrNumber t);

// ---- Parameters ---------------------------------------------------------------------------

// The word of parameter n of font f, for reading or (writing) assigning it. Writing one of the
// space parameters 2 to 4 drops the font's cached space glue. The font loaded last grows its
// parameters up to n (a capacity stop when the store is full). A parameter that cannot exist
// is reported and answered by next_free_word, a free word whose use changes nothing.
int32_t font_param_word(bool writing, int32_t n, int f);

// Parameter n of font f, 0 when the font has no such parameter.
inline Fixed16 font_param(int f, int32_t n) {
  const FontRecord& r = font_store.fonts[f];
  return n >= 1 && n <= r.param_count ? font_store.words[r.param_origin + n].fixed() : 0;
}

// ---- Characters ---------------------------------------------------------------------------

// The char info word of code c in font f; a zero word (no character) outside the range.
inline FontWord glyph_info(int f, int32_t c) {
  const FontRecord& r = font_store.fonts[f];
  return c >= r.low_char && c <= r.high_char ? font_store.words[r.info_origin + c] : FontWord{};
}
inline bool glyph_exists(FontWord ci) { return ci.byte(0) > 0; }
inline bool char_exists(int f, int32_t c) { return glyph_exists(glyph_info(f, c)); }
inline Fixed16 glyph_width(int f, FontWord ci) {
  return font_store.words[font_store.fonts[f].width_origin + ci.byte(0)].fixed();
}
inline Fixed16 glyph_height(int f, FontWord ci) {
  return font_store.words[font_store.fonts[f].height_origin + (ci.byte(1) >> 4)].fixed();
}
inline Fixed16 glyph_depth(int f, FontWord ci) {
  return font_store.words[font_store.fonts[f].depth_origin + (ci.byte(1) & 15)].fixed();
}
inline Fixed16 glyph_italic(int f, FontWord ci) {
  return font_store.words[font_store.fonts[f].italic_origin + (ci.byte(2) >> 2)].fixed();
}
inline int glyph_tag(FontWord ci) { return ci.byte(2) & 3; }
inline int glyph_tag_arg(FontWord ci) { return ci.byte(3); }
// The next larger character of a chain (tag TAG_CHAIN).
inline int glyph_successor(FontWord ci) { return ci.byte(3); }

// ---- Ligature/kern programs ---------------------------------------------------------------
// A step is a FontWord: byte 0 skip, 1 next character, 2 op, 3 remainder (runtime/mtr_format.h).

// The word of the first step of the program of a character with tag TAG_LIGKERN, following
// the one redirection that a first step with skip above 128 makes.
inline int32_t lig_kern_entry(int f, FontWord ci) {
  const FontRecord& r = font_store.fonts[f];
  int32_t k = r.program_origin + ci.byte(3);
  const FontWord first = font_store.words[k];
  if (first.byte(0) > runtime::mtr::SKIP_STOP) k = r.program_origin + 256 * first.byte(2) + first.byte(3);
  return k;
}
inline FontWord lig_kern_step(int32_t k) { return font_store.words[k]; }
inline bool step_is_last(FontWord s) { return s.byte(0) >= runtime::mtr::SKIP_STOP; }
inline bool step_is_kern(FontWord s) { return s.byte(2) >= runtime::mtr::OP_KERN; }
inline int step_next_char(FontWord s) { return s.byte(1); }
inline int step_op(FontWord s) { return s.byte(2); }
inline int step_remainder(FontWord s) { return s.byte(3); }
// The word of the step that follows step word k in its program (k must not be its last).
inline int32_t lig_kern_next(int32_t k) { return k + font_store.words[k].byte(0) + 1; }
// The amount of the kern that kern step s names.
inline Fixed16 kern_amount(int f, FontWord s) {
  return font_store.words[font_store.fonts[f].kern_origin + 256 * s.byte(2) + s.byte(3)].fixed();
}

// Called by the character loop (and later math and hyphenation) before each ligature action
// it takes at one position; `steps` counts those actions and is set to 0 by the caller when it
// moves on to the next character. True while the bound is not passed. Past it, the caller
// stops forming ligatures at that position and goes on; the first time for font f a warning
// names the font.
bool lig_kern_guard(int f, int32_t& steps);

// ---- Extensible recipes -------------------------------------------------------------------

// The recipe of a character with tag TAG_EXTENSIBLE: bytes top, middle, bottom, repeat.
inline FontWord ext_recipe_of(int f, FontWord ci) {
  return font_store.words[font_store.fonts[f].recipe_origin + ci.byte(3)];
}

// ---- Character nodes ----------------------------------------------------------------------

// A new character node for code c of font f, or null (after warn_missing_char) when the font
// has no such character.
Pointer make_char_node(int f, int32_t c);
// When lost characters are traced, a diagnostic line names the character and the font.
void warn_missing_char(int f, int32_t c);

}  // namespace zav
