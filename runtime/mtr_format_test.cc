/*
 * Checks the conversions of the font metric format against bytes and numbers written out by hand,
 * so that a mistake made alike in packing and unpacking still shows. Char info, lig/kern steps,
 * fix words and recipes are converted singly, with no file read. The size test fills a Sizes array
 * and compares the implied length with the sum of its parts.
 */
#include "runtime/mtr_format.h"

#include <gtest/gtest.h>

namespace runtime::mtr {
namespace {

TEST(MtrFormat, CharInfoFieldsSitInTheirBits) {
  struct Row { CharInfo info; Word bytes; };
  // In the second row height 3 and depth 5 share a byte as 3 × 16 + 5 = 0x35, and italic 2 and tag
  // 1 share one as 2 × 4 + 1 = 0x09.
  const Row rows[] = {
      {{0, 0, 0, 0, TAG_NONE, 0}, {0x00, 0x00, 0x00, 0x00}},
      {{1, 3, 5, 2, TAG_LIGKERN, 9}, {0x01, 0x35, 0x09, 0x09}},
      {{255, 15, 15, 63, TAG_EXTENSIBLE, 255}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {{7, 15, 0, 0, TAG_CHAIN, 66}, {0x07, 0xF0, 0x02, 0x42}},
      {{7, 0, 15, 63, TAG_NONE, 0}, {0x07, 0x0F, 0xFC, 0x00}},
      {{200, 8, 1, 32, TAG_CHAIN, 1}, {0xC8, 0x81, 0x82, 0x01}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pack_char_info(r.info), r.bytes);
    EXPECT_EQ(unpack_char_info(r.bytes), r.info);
  }
  // Every byte pattern comes back unchanged through the fields.
  for (int b = 0; b < 256; ++b) {
    // The first three bytes each take all 256 values during the loop; the fourth is copied whole,
    // so a constant is enough.
    const Word w = {static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b), static_cast<uint8_t>(b), 3};
    EXPECT_EQ(pack_char_info(unpack_char_info(w)), w);
  }
}

TEST(MtrFormat, LigKernSteps) {
  // A kern with index 300 (op 129, low byte 44), reached after passing over two steps.
  const LigKernStep kern = kern_step(2, 'A', 300);
  EXPECT_EQ(pack_step(kern), (Word{2, 'A', 129, 44}));
  EXPECT_TRUE(is_kern(kern));
  EXPECT_EQ(kern_index(kern), 300);
  EXPECT_FALSE(is_stop(kern));
  // A final ligature step: keep the left character, insert 'f', pass over one.
  const LigKernStep lig = {SKIP_STOP, 'i', ligature_op(true, false, 1), 'f'};
  // Op 6 is 4 × 1 for the character passed over, plus 2 for the kept left one, plus 0 for the
  // right one.
  EXPECT_EQ(pack_step(lig), (Word{128, 'i', 6, 'f'}));
  EXPECT_TRUE(is_stop(lig));
  EXPECT_FALSE(is_kern(lig));
  EXPECT_TRUE(keeps_left(lig.op));
  EXPECT_FALSE(keeps_right(lig.op));
  EXPECT_EQ(passes_over(lig.op), 1);
  // The ligature ops that main control tells apart.
  struct Op { bool left, right; int pass; uint8_t op; };
  for (const Op& o : {Op{false, true, 0, 1}, Op{true, false, 0, 2}, Op{true, true, 0, 3},
                      Op{false, true, 1, 5}, Op{true, false, 1, 6}, Op{true, true, 1, 7},
                      Op{true, true, 2, 11}}) {
    EXPECT_EQ(ligature_op(o.left, o.right, o.pass), o.op);
    EXPECT_EQ(keeps_left(o.op), o.left);
    EXPECT_EQ(keeps_right(o.op), o.right);
    EXPECT_EQ(passes_over(o.op), o.pass);
  }
  // A redirecting first step names its target in its last two bytes.
  const LigKernStep redirect = unpack_step({255, 'x', 1, 2});
  // 256 × 1 + 2 = 258; the skip and the next character take no part in the target.
  EXPECT_EQ(step_target(redirect), 258);
  EXPECT_EQ(redirect.next_char, 'x');
}

TEST(MtrFormat, FixWords) {
  struct Row { int32_t value; Word bytes; bool in_table; };
  // The rows stand on both sides of each table limit: 16 * FIX_ONE - 1 still has first byte 0 and
  // one more makes it 1, while -16 * FIX_ONE has 255 and one less makes it 254.
  const Row rows[] = {
      {FIX_ONE, {0x00, 0x10, 0x00, 0x00}, true},
      {FIX_ONE / 2 + 1, {0x00, 0x08, 0x00, 0x01}, true},
      {-FIX_ONE, {0xFF, 0xF0, 0x00, 0x00}, true},
      {16 * FIX_ONE - 1, {0x00, 0xFF, 0xFF, 0xFF}, true},
      {-16 * FIX_ONE, {0xFF, 0x00, 0x00, 0x00}, true},
      {16 * FIX_ONE, {0x01, 0x00, 0x00, 0x00}, false},
      {-16 * FIX_ONE - 1, {0xFE, 0xFF, 0xFF, 0xFF}, false},
      {INT32_MIN, {0x80, 0x00, 0x00, 0x00}, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(fix_word_bytes(r.value), r.bytes) << r.value;
    // For INT32_MIN, 2^32 is subtracted from 0x80000000 in 64 bits, which gives -2^31 without
    // overflow.
    EXPECT_EQ(fix_word_value(r.bytes), r.value);
    EXPECT_EQ(is_table_fix_word(r.bytes), r.in_table) << r.value;
  }
}

TEST(MtrFormat, TotalWordsCountsEveryTable) {
  Sizes s{};
  s[SIZE_HEADER_WORDS] = 2;
  s[SIZE_LOW_CHAR] = 65;
  s[SIZE_HIGH_CHAR] = 70;  // 6 characters
  s[SIZE_WIDTHS] = 3;
  s[SIZE_HEIGHTS] = 4;
  s[SIZE_DEPTHS] = 5;
  s[SIZE_ITALICS] = 6;
  s[SIZE_LIG_KERN] = 7;
  s[SIZE_KERNS] = 8;
  s[SIZE_EXTENSIBLES] = 9;
  s[SIZE_PARAMS] = 10;
  // The first 6 is the size words, the second the characters 65..70.
  EXPECT_EQ(implied_total_words(s), 6 + 2 + 6 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10);
  // No characters: low_char one above high_char.
  s[SIZE_LOW_CHAR] = 1;
  s[SIZE_HIGH_CHAR] = 0;
  // The character term is 0 - 1 + 1 = 0 and drops out of the sum.
  EXPECT_EQ(implied_total_words(s), 6 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10);
}

TEST(MtrFormat, RecipesKeepTheirPieceOrder) {
  const ExtRecipe r = {1, 0, 3, 4};
  EXPECT_EQ(pack_recipe(r), (Word{1, 0, 3, 4}));
  EXPECT_EQ(unpack_recipe(Word{9, 8, 7, 6}), (ExtRecipe{9, 8, 7, 6}));
  EXPECT_EQ(value_of(word_of(0x01020304)), 0x01020304u);
  // Pins the byte order itself, which the round trip above would not notice.
  EXPECT_EQ(word_of(0x01020304), (Word{1, 2, 3, 4}));
}

}  // namespace
}  // namespace runtime::mtr
