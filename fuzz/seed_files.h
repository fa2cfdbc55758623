// Small valid files for the fuzzers to start from, built byte by byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/mtr_format.h"

namespace fuzz {

// Builds a seed: numbers of n bytes, most significant first, and texts.
struct SeedBytes {
  std::vector<uint8_t> bytes;
  size_t size() const { return bytes.size(); }
  void put(int n, int64_t value) {
    for (int k = n - 1; k >= 0; --k) bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * k)));
  }
  void text(const char* t) {
    for (; *t != 0; ++t) bytes.push_back(static_cast<uint8_t>(*t));
  }
  // Fillers of this value up to a multiple of four bytes, at least four of them.
  void pad(uint8_t filler) {
    for (int k = 0; k < 4; ++k) bytes.push_back(filler);
    while (bytes.size() % 4 != 0) bytes.push_back(filler);
  }
};

// A GF file: a font of two characters with specials before and inside them, one of each kind of
// character command, paint and row command, and both kinds of locator.
inline std::vector<uint8_t> gf_seed_file() {
  SeedBytes f;
  f.put(1, 247);  // pre
  f.put(1, 131);
  f.put(1, 3);
  f.text("gfz");
  f.put(1, 239);  // xxx1 "hi"
  f.put(1, 2);
  f.text("hi");
  f.put(1, 243);  // yyy
  f.put(4, -5);
  const size_t a_at = f.size();
  f.put(1, 67);  // boc 'A' back -1, columns 0..3, rows 0..2
  f.put(4, 'A');
  f.put(4, -1);
  f.put(4, 0);
  f.put(4, 3);
  f.put(4, 0);
  f.put(4, 2);
  f.put(1, 1);   // paint 1 white
  f.put(1, 2);   // paint 2 black: row 2, columns 1..2
  f.put(1, 70);  // skip0: row 1
  f.put(1, 244);  // no-op inside the character
  f.put(1, 64);  // paint1 1: white to column 1
  f.put(1, 1);
  f.put(1, 65);  // paint2 0: black of no length
  f.put(2, 0);
  f.put(1, 66);  // paint3 1: white to column 2
  f.put(3, 1);
  f.put(1, 75);  // new_row_1: row 0, black from column 1
  f.put(1, 3);   // paint 3: columns 1..3
  f.put(1, 69);  // eoc
  f.put(1, 240);  // xxx2 "x" before 'B'
  f.put(2, 1);
  f.text("x");
  const size_t b_at = f.size();
  f.put(1, 68);  // boc1 'B': columns 0..1, rows 0..3
  f.put(1, 'B');
  f.put(1, 1);
  f.put(1, 1);
  f.put(1, 3);
  f.put(1, 3);
  f.put(1, 0);   // paint 0: black at once
  f.put(1, 2);   // paint 2: row 3, columns 0..1
  f.put(1, 71);  // skip1 1: two rows down, to row 1
  f.put(1, 1);
  f.put(1, 72);  // skip2 0: row 0
  f.put(2, 0);
  f.put(1, 69);  // eoc
  const size_t post_at = f.size();
  f.put(1, 248);  // post
  f.put(4, static_cast<int64_t>(b_at));
  f.put(4, 10 << 20);
  f.put(4, 0x12345678);
  f.put(4, 65536 * 3);
  f.put(4, 65536 * 3);
  f.put(4, 0);
  f.put(4, 3);
  f.put(4, 0);
  f.put(4, 3);
  f.put(1, 245);  // char_loc 'A'
  f.put(1, 'A');
  f.put(4, 5 * 65536);
  f.put(4, 0);
  f.put(4, 1 << 19);
  f.put(4, static_cast<int64_t>(a_at));
  f.put(1, 244);  // no-op in the postamble
  f.put(1, 246);  // char_loc0 'B', pointing at the special before it
  f.put(1, 'B');
  f.put(1, 3);
  f.put(4, 1 << 18);
  f.put(4, static_cast<int64_t>(b_at - 4));
  f.put(1, 249);  // post_post
  f.put(4, static_cast<int64_t>(post_at));
  f.put(1, 131);
  f.pad(223);
  return f.bytes;}

// A DVI file: two pages over two fonts (one defined inside a page, one without widths), with every kind of
// movement, the stack, rules, a special and the postamble's font definitions.
inline std::vector<uint8_t> dvi_seed_file() {
  SeedBytes f;
  f.put(1, 247);  // pre
  f.put(1, 2);
  f.put(4, 25400000);
  f.put(4, 473628672);
  f.put(4, 1000);
  f.put(1, 2);
  f.text("zf");
  auto font_def = [&f](int number, const char* name) {
    f.put(1, 243);  // fnt_def1
    f.put(1, number);
    f.put(4, 0x01020304);
    f.put(4, 10 << 16);
    f.put(4, 10 << 16);
    f.put(1, 0);
    f.put(1, static_cast<int64_t>(std::string(name).size()));
    f.text(name);
  };
  font_def(0, "ff");
  const size_t first_bop = f.size();
  f.put(1, 139);  // bop 1 0 ... prev -1
  f.put(4, 1);
  for (int k = 1; k < 10; ++k) f.put(4, 0);
  f.put(4, -1);
  f.put(1, 171);  // fnt_num_0
  f.put(1, 'A');  // set_char
  f.put(1, 128);  // set1 200
  f.put(1, 200);
  f.put(1, 133);  // put1 'B'
  f.put(1, 'B');
  f.put(1, 141);  // push
  f.put(1, 144);  // right2 -300
  f.put(2, -300);
  f.put(1, 150);  // w3 70000
  f.put(3, 70000);
  f.put(1, 147);  // w0
  f.put(1, 153);  // x1 -5
  f.put(1, -5);
  f.put(1, 152);  // x0
  f.put(1, 160);  // down4 1000000
  f.put(4, 1000000);
  f.put(1, 162);  // y1 7
  f.put(1, 7);
  f.put(1, 161);  // y0
  f.put(1, 167);  // z1 -9
  f.put(1, -9);
  f.put(1, 166);  // z0
  f.put(1, 'C');
  f.put(1, 142);  // pop
  f.put(1, 132);  // set_rule
  f.put(4, 65536);
  f.put(4, 131072);
  f.put(1, 137);  // put_rule
  f.put(4, 1);
  f.put(4, 2);
  f.put(1, 239);  // xxx1 "sp"
  f.put(1, 2);
  f.text("sp");
  f.put(1, 138);  // nop
  f.put(1, 140);  // eop
  const size_t second_bop = f.size();
  f.put(1, 139);
  f.put(4, 2);
  for (int k = 1; k < 10; ++k) f.put(4, 0);
  f.put(4, static_cast<int64_t>(first_bop));
  f.put(1, 244);  // fnt_def2 1, no name: no widths
  f.put(2, 1);
  f.put(4, 0);
  f.put(4, 12 << 16);
  f.put(4, 10 << 16);
  f.put(1, 0);
  f.put(1, 0);
  f.put(1, 235);  // fnt1 1
  f.put(1, 1);
  f.put(1, 129);  // set2 300
  f.put(2, 300);
  f.put(1, 141);  // push
  f.put(1, 'D');
  f.put(1, 142);  // pop
  f.put(1, 236);  // fnt2 0
  f.put(2, 0);
  f.put(1, 131);  // set4 'E'
  f.put(4, 'E');
  f.put(1, 136);  // put4 'F'
  f.put(4, 'F');
  f.put(1, 140);
  const size_t post = f.size();
  f.put(1, 248);  // post
  f.put(4, static_cast<int64_t>(second_bop));
  f.put(4, 25400000);
  f.put(4, 473628672);
  f.put(4, 1000);
  f.put(4, 1 << 22);
  f.put(4, 1 << 21);
  f.put(2, 1);
  f.put(2, 2);
  font_def(0, "ff");
  f.put(1, 138);
  f.put(1, 249);  // post_post
  f.put(4, static_cast<int64_t>(post));
  f.put(1, 2);
  f.pad(223);
  return f.bytes;}

// An MTR file: a font of four characters with every tag (a program reached through a
// redirection, with a kern, a ligature and a right boundary character; a chain; an extensible
// recipe), a left boundary program and all seven parameters.
inline std::vector<uint8_t> mtr_seed_file() {
  namespace mtr = runtime::mtr;
  const uint8_t A = 'A', B = 'B', C = 'C', D = 'D';
  SeedBytes f;
  // total header low high widths heights depths italics lig_kern kerns ext params
  for (int v : {37, 2, int{A}, int{D}, 3, 2, 2, 2, 6, 2, 1, 7}) f.put(2, v);
  f.put(4, 0x5A465A01);                    // check sum
  f.put(4, 10 << 20);                      // design size 10pt
  for (const mtr::CharInfo ci : {mtr::CharInfo{1, 1, 0, 1, mtr::TAG_LIGKERN, 0},
                                 mtr::CharInfo{2, 1, 1, 0, mtr::TAG_LIGKERN, 4},
                                 mtr::CharInfo{1, 0, 0, 0, mtr::TAG_CHAIN, D},
                                 mtr::CharInfo{2, 1, 1, 0, mtr::TAG_EXTENSIBLE, 0}})
    f.put(4, mtr::value_of(mtr::pack_char_info(ci)));
  for (int32_t v : {0, 1 << 19, 3 << 18})  // widths 0, 0.5, 0.75
    f.put(4, v);
  f.put(4, 0), f.put(4, 0xB3333);   // heights 0, 0.7
  f.put(4, 0), f.put(4, 0x33333);   // depths 0, 0.2
  f.put(4, 0), f.put(4, 0xCCCD);    // italics 0, 0.05
  for (const mtr::LigKernStep st : {
           mtr::LigKernStep{255, 'Z', 0, 1},  // right boundary 'Z'; 'A' goes on at step 1
           mtr::kern_step(0, B, 0),           // A B: kern 0
           mtr::LigKernStep{0, C, 0, D},      // A C: the ligature D
           mtr::kern_step(128, A, 1),         // A A: kern 1, last
           mtr::kern_step(128, A, 0),         // B A: kern 0, last; also the left boundary program
           mtr::LigKernStep{255, 0, 0, 4}})   // the left boundary program starts at step 4
    f.put(4, mtr::value_of(mtr::pack_step(st)));
  f.put(4, -0xCCCD), f.put(4, 0x1999A);  // kerns -0.05, 0.1
  f.put(4, mtr::value_of(mtr::pack_recipe({A, 0, B, C})));
  for (int32_t v : {1 << 18, 0x55555, 0x2AAAB, 0x1C71C, 0x6E148, 1 << 20, 0x1C71C}) f.put(4, v);
  return f.bytes;}

// An MTR file with long tables: the letters a to z, and a program of 300 steps and 300 kerns,
// so that a redirection and kern indices reach beyond 255. The program of 'a' goes on at step
// 272, where kerns 256 to 283 follow each other; steps 1 to 271 are one-step programs.
inline std::vector<uint8_t> mtr_long_seed_file() {
  namespace mtr = runtime::mtr;
  constexpr int STEPS = 300, KERNS = 300, FIRST = 272;
  SeedBytes f;
  // total header low high widths heights depths italics lig_kern kerns ext params
  for (int v : {6 + 2 + 26 + 2 + 1 + 1 + 1 + STEPS + KERNS + 7, 2, int{'a'}, int{'z'}, 2, 1, 1, 1, STEPS, KERNS, 0, 7})
    f.put(2, v);
  f.put(4, 0x4C4F4E47);  // check sum
  f.put(4, 12 << 20);    // design size 12pt
  f.put(4, mtr::value_of(mtr::pack_char_info({1, 0, 0, 0, mtr::TAG_LIGKERN, 0})));
  for (int c = 'b'; c <= 'z'; ++c) f.put(4, mtr::value_of(mtr::pack_char_info({1, 0, 0, 0, mtr::TAG_NONE, 0})));
  f.put(4, 0), f.put(4, 1 << 19);  // widths 0, 0.5
  f.put(4, 0), f.put(4, 0), f.put(4, 0);  // heights, depths, italics: 0
  f.put(4, mtr::value_of(mtr::pack_step({129, 0, FIRST / 256, FIRST % 256})));
  for (int j = 1; j < FIRST; ++j) f.put(4, mtr::value_of(mtr::pack_step(mtr::kern_step(128, 'a', j))));
  for (int j = FIRST; j < STEPS; ++j)
    f.put(4, mtr::value_of(mtr::pack_step(
                 mtr::kern_step(j + 1 < STEPS ? 0 : 128, static_cast<uint8_t>('b' + (j - FIRST) % 25), 256 + j - FIRST))));
  for (int j = 0; j < KERNS; ++j) f.put(4, (j % 2 == 0 ? 1 : -1) * 64 * j);
  for (int32_t v : {0, 1 << 18, 1 << 17, 1 << 16, 0x6E148, 1 << 20, 1 << 16}) f.put(4, v);
  return f.bytes;
}

}  // namespace fuzz
