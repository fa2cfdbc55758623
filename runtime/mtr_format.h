// The MTR font metric file: written by the font engine, read by the typesetter.
//
// The file is a sequence of 32-bit words, each four unsigned bytes, most significant first.
// It begins with six size words holding twelve 16-bit numbers (high byte first, each below
// 32768), in this order:
//
//   total_words header_words low_char high_char n_widths n_heights
//   n_depths n_italics n_lig_kern n_kerns n_ext n_params
//
// Then come the tables, each a whole number of words, in this order:
//
//   header        header_words words: word 0 the check sum (copied unchanged), word 1 the
//                 design size (a fix word, in points), further words free for other data
//   char info     one word per code low_char..high_char
//   widths, heights, depths, italic corrections   fix words in design-size units; entry 0
//                 of each table is zero
//   lig/kern      n_lig_kern program steps
//   kerns         fix words in design-size units
//   extensibles   n_ext recipes
//   parameters    parameter 1 (the slant) is a plain fix word, the others are in design-size
//                 units: 2 space, 3 stretch, 4 shrink, 5 x-height, 6 quad, 7 extra space
//
// total_words is the whole file's length in words: 6 + header_words + (high_char − low_char
// + 1) + the counts of the nine other tables. low_char may exceed high_char by one (no
// characters); a low_char above 255 also means no characters.
//
// A fix word is a signed 32-bit number with 20 fraction bits. In the dimension and kern
// tables its first byte is 0 for values in [0, 16) and 255 for values in [−16, 0); any other
// first byte makes the file bad.
//
// Char info, bytes in file order: width index (0: the character does not exist); height
// index × 16 + depth index; italic index × 4 + tag; the tag's argument. Tags: none,
// lig/kern (program starts at the step named), chain (the next larger character), extensible
// (the recipe named). So at most 256 widths, 16 heights, 16 depths and 64 italic corrections.
//
// A lig/kern step, bytes in file order: skip (below 128: steps to pass over to the next step
// of the same program; 128 or more: the program's last step; above 128 in a program's first
// step: the program is elsewhere, at step 256 × op + remainder), the next character, op (128
// or more: a kern, kern index 256 × (op − 128) + remainder; below 128: a ligature whose op is
// 4a + 2b + c, where c keeps the right character, b keeps the left one and a counts the
// characters passed over afterwards), remainder (the ligature's character or the kern index's
// low byte). Step 0 with skip 255 names the right boundary character in its next-character
// byte; the last step with skip 255 starts the left boundary program at 256 × op + remainder.
//
// An extensible recipe holds the top, middle, bottom and repeated pieces; 0 in the first three
// means the piece is absent.
#pragma once
#include <array>
#include <cstdint>

namespace runtime::mtr {

// The size words.
constexpr int SIZE_WORDS = 6;
constexpr int SIZE_FIELDS = 12;
constexpr uint32_t SIZE_FIELD_LIMIT = 32768;  // every size number is below this
enum SizeField {
  SIZE_TOTAL_WORDS, SIZE_HEADER_WORDS, SIZE_LOW_CHAR, SIZE_HIGH_CHAR, SIZE_WIDTHS, SIZE_HEIGHTS,
  SIZE_DEPTHS, SIZE_ITALICS, SIZE_LIG_KERN, SIZE_KERNS, SIZE_EXTENSIBLES, SIZE_PARAMS,
};
using Sizes = std::array<int32_t, SIZE_FIELDS>;

// The length in words that the size numbers imply.
constexpr int32_t implied_total_words(const Sizes& s) {
  return SIZE_WORDS + s[SIZE_HEADER_WORDS] + (s[SIZE_HIGH_CHAR] - s[SIZE_LOW_CHAR] + 1) +
         s[SIZE_WIDTHS] + s[SIZE_HEIGHTS] + s[SIZE_DEPTHS] + s[SIZE_ITALICS] + s[SIZE_LIG_KERN] +
         s[SIZE_KERNS] + s[SIZE_EXTENSIBLES] + s[SIZE_PARAMS];
}

// Header words.
constexpr int HEADER_CHECKSUM = 0;
constexpr int HEADER_DESIGN_SIZE = 1;
constexpr int HEADER_MIN_WORDS = 2;

// Table limits that the char info fields impose.
constexpr int MAX_WIDTHS = 256;
constexpr int MAX_HEIGHTS = 16;
constexpr int MAX_DEPTHS = 16;
constexpr int MAX_ITALICS = 64;
constexpr int MAX_EXTENSIBLES = 256;
constexpr int MAX_CODE = 255;

// Parameters.
constexpr int PARAM_SLANT = 1;
constexpr int PARAM_SPACE = 2;
constexpr int PARAM_SPACE_STRETCH = 3;
constexpr int PARAM_SPACE_SHRINK = 4;
constexpr int PARAM_X_HEIGHT = 5;
constexpr int PARAM_QUAD = 6;
constexpr int PARAM_EXTRA_SPACE = 7;
constexpr int PARAM_COUNT_MIN = 7;  // fewer parameters in a file count as zero

// Fix words.
constexpr int FIX_FRACTION_BITS = 20;
constexpr int32_t FIX_ONE = int32_t{1} << FIX_FRACTION_BITS;

// A word of four bytes, first byte first.
using Word = std::array<uint8_t, 4>;

constexpr Word word_of(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
constexpr uint32_t value_of(const Word& w) {
  return (uint32_t{w[0]} << 24) | (uint32_t{w[1]} << 16) | (uint32_t{w[2]} << 8) | w[3];
}
constexpr Word fix_word_bytes(int32_t fix) { return word_of(static_cast<uint32_t>(fix)); }
constexpr int32_t fix_word_value(const Word& w) {
  const uint32_t v = value_of(w);
  return v >= 0x80000000u ? static_cast<int32_t>(static_cast<int64_t>(v) - (int64_t{1} << 32))
                          : static_cast<int32_t>(v);
}
// True when the fix word may stand in a dimension or kern table (magnitude below 16).
constexpr bool is_table_fix_word(const Word& w) { return w[0] == 0 || w[0] == 255; }

// Char info.
enum Tag : uint8_t { TAG_NONE = 0, TAG_LIGKERN = 1, TAG_CHAIN = 2, TAG_EXTENSIBLE = 3 };

struct CharInfo {
  uint8_t width_index = 0;   // 0..255
  uint8_t height_index = 0;  // 0..15
  uint8_t depth_index = 0;   // 0..15
  uint8_t italic_index = 0;  // 0..63
  Tag tag = TAG_NONE;
  uint8_t tag_arg = 0;
  friend constexpr bool operator==(const CharInfo&, const CharInfo&) = default;
};

// Fields out of range are cut to their width, as the bytes can hold no more.
constexpr Word pack_char_info(const CharInfo& c) {
  return {c.width_index, static_cast<uint8_t>(((c.height_index & 15) << 4) | (c.depth_index & 15)),
          static_cast<uint8_t>(((c.italic_index & 63) << 2) | (c.tag & 3)), c.tag_arg};
}
constexpr CharInfo unpack_char_info(const Word& w) {
  return {w[0], static_cast<uint8_t>(w[1] >> 4), static_cast<uint8_t>(w[1] & 15),
          static_cast<uint8_t>(w[2] >> 2), static_cast<Tag>(w[2] & 3), w[3]};
}

// Lig/kern steps.
constexpr uint8_t SKIP_STOP = 128;       // this skip or more: the program's last step
constexpr uint8_t SKIP_BOUNDARY = 255;   // first step: right boundary; last step: left program
constexpr uint8_t OP_KERN = 128;         // this op or more: a kern
constexpr int32_t NO_BOUNDARY_CHAR = 256;

struct LigKernStep {
  uint8_t skip = 0;
  uint8_t next_char = 0;
  uint8_t op = 0;
  uint8_t remainder = 0;
  friend constexpr bool operator==(const LigKernStep&, const LigKernStep&) = default;
};

constexpr Word pack_step(const LigKernStep& s) { return {s.skip, s.next_char, s.op, s.remainder}; }
constexpr LigKernStep unpack_step(const Word& w) { return {w[0], w[1], w[2], w[3]}; }

constexpr bool is_stop(const LigKernStep& s) { return s.skip >= SKIP_STOP; }
constexpr bool is_kern(const LigKernStep& s) { return s.op >= OP_KERN; }
// The kern index of a kern step.
constexpr int32_t kern_index(const LigKernStep& s) { return 256 * (s.op - OP_KERN) + s.remainder; }
// Where the program continues when a first step redirects (skip above 128), and where the
// left boundary program starts (last step with skip 255).
constexpr int32_t step_target(const LigKernStep& s) { return 256 * s.op + s.remainder; }

constexpr LigKernStep kern_step(uint8_t skip, uint8_t next_char, int32_t index) {
  return {skip, next_char, static_cast<uint8_t>(OP_KERN + index / 256), static_cast<uint8_t>(index % 256)};
}

// Ligature ops: 4a + 2b + c.
constexpr uint8_t ligature_op(bool keep_left, bool keep_right, int pass_over) {
  return static_cast<uint8_t>(4 * pass_over + 2 * keep_left + keep_right);
}
constexpr bool keeps_left(uint8_t op) { return (op & 2) != 0; }
constexpr bool keeps_right(uint8_t op) { return (op & 1) != 0; }
constexpr int passes_over(uint8_t op) { return op >> 2; }

// Extensible recipes.
struct ExtRecipe {
  uint8_t top = 0, middle = 0, bottom = 0, repeat = 0;
  friend constexpr bool operator==(const ExtRecipe&, const ExtRecipe&) = default;
};
constexpr Word pack_recipe(const ExtRecipe& r) { return {r.top, r.middle, r.bottom, r.repeat}; }
constexpr ExtRecipe unpack_recipe(const Word& w) { return {w[0], w[1], w[2], w[3]}; }

// The scaling of a fix word (a signed multiple of 2^-20) to a size in scaled points below 2048
// points, exact in integers: z is halved until it is below 2^23, which leaves beta = 256 div
// alpha at least 1. Every reader of metric files scales with it, so all of them give the same
// dimensions to the scaled point.
struct FixWordScaler {
  int32_t z = 0, alpha = 0, beta = 0;
  constexpr explicit FixWordScaler(int32_t size) : z(size) {
    alpha = 16;
    while (z >= (int32_t{1} << 23)) {
      z /= 2;
      alpha *= 2;
    }
    beta = 256 / alpha;
    alpha *= z;
  }
  // False for a first byte other than 0 and 255 (a magnitude of 16 or more).
  constexpr bool scale(const uint8_t* w, int32_t& out) const {
    const int64_t zz = z;
    const int64_t v = ((((w[3] * zz) / 256) + (w[2] * zz)) / 256 + (w[1] * zz)) / beta;
    if (w[0] == 0) out = static_cast<int32_t>(v);
    else if (w[0] == 255) out = static_cast<int32_t>(v - alpha);
    else return false;
    return true;
  }
  constexpr bool scale(const Word& w, int32_t& out) const { return scale(w.data(), out); }
};

}  // namespace runtime::mtr
