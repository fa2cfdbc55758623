// The format loader against a format the build dumped, and copies of it spoilt in one field
// each: every spoilt copy is refused with the loader's messages, never read past a table.
#include "typesetter/format_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/dump_file_test_support.h"
#include "typesetter/errors.h"
#include "typesetter/font_metrics.h"
#include "typesetter/hyphenation.h"
#include "typesetter/main_body.h"
#include "typesetter/memory.h"
#include "typesetter/name_table.h"
#include "typesetter/patterns.h"
#include "typesetter/string_pool.h"

namespace zav {
namespace {

using runtime::testing::int_at;
using runtime::testing::put_int_at;
std::vector<uint8_t> read_format_file() { return runtime::testing::read_whole_file(ZAV_TEST_FORMAT); }
// Only the low 16 bits of v are stored, so 0xFFFF goes in as two 0xFF bytes and the field after it
// keeps its value. The copy goes through memcpy because fields may lie at any byte offset.
void put_half_at(std::vector<uint8_t>& f, size_t at, int32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(f.data() + at, &h, 2);
}
MemoryWord word_at(const std::vector<uint8_t>& f, size_t at) {
  MemoryWord w;
  std::memcpy(&w, f.data() + at, 8);
  return w;
}

// Where the items of a format lie, found by walking it as the loader does.
struct FormatMap {
  // Byte offsets into the file. The first two are fixed by the header; the rest depend on the
  // sizes of the tables before them and stay 0 until map_format fills them.
  size_t strings = 28, starts = 544, lo = 0, rover = 0, first_block = 0, hi = 0, write_entry = 0,
         highest_name = 0, font_words = 0, last_font = 0, font1 = 0, exceptions = 0, trie_top = 0,
         trie_next = 0, ops = 0, op_chain = 0, interaction = 0, trailer = 0;
  // Values read on the way, kept because the spoilt cases derive their out-of-range numbers from
  // them.
  int32_t s = 0, p = 0, T = 0, N = 0, lo_value = 0;
};

// Adds up table sizes from the counts stored in the file and checks nothing, so it must be given
// only an intact format; on a spoilt one the offsets could run past the end.
FormatMap map_format(const std::vector<uint8_t>& f) {
  FormatMap m;
  m.p = int_at(f, 24);
  m.s = int_at(f, 28);
  size_t at = m.starts + 4 * static_cast<size_t>(m.s + 1) + static_cast<size_t>(m.p);
  m.lo = at;
  m.rover = at + 4;
  const int32_t lo = int_at(f, at), rover = int_at(f, at + 4);
  m.lo_value = lo;
  at += 8;
  int32_t p = 0, q = rover;
  // The low memory is stored with the insides of its free blocks left out: each round covers words
  // p..q+1, the last two being the block's own first words. With p = 0 and q = 100, 102 words (816
  // bytes) are stored; if the block has 50 words, the next run starts at word 150. The free blocks
  // form a ring, so the walk ends on returning to the rover.
  do {
    // After skipped blocks this can wrap below zero, which is harmless in size_t: adding 8 * q
    // with q >= p brings it back to a real offset.
    const size_t base = at - 8 * static_cast<size_t>(p);  // where word 0 would lie
    if (q == rover) m.first_block = base + 8 * static_cast<size_t>(q);
    at += 8 * static_cast<size_t>(q + 2 - p);
    const MemoryWord head = word_at(f, base + 8 * static_cast<size_t>(q));
    const MemoryWord ring = word_at(f, base + 8 * static_cast<size_t>(q + 1));
    p = q + head.info();
    q = ring.link();
  } while (q != rover);
  // The last run, from the end of the final free block up to and including word lo.
  at += 8 * static_cast<size_t>(lo + 1 - p);
  m.hi = at;
  const int32_t hi = int_at(f, at);
  at += 8 + 8 * static_cast<size_t>(WORD_MEMORY_TOP + 1 - hi) + 8;
  // Runs of n stored entries followed by a count of further entries that take no space. With n = 3
  // and a count of 10, k moves on by 13 while the file moves on by 4 + 24 + 4 = 32 bytes.
  for (int32_t k = EQ_ACTIVE_CHARS; k <= EQ_LAST;) {
    const int32_t n = int_at(f, at);
    at += 4 + 8 * static_cast<size_t>(n);
    k += n + int_at(f, at);
    at += 4;
  }
  m.write_entry = at + 4;
  at += 8;
  m.highest_name = at;
  const int32_t h = int_at(f, at);
  at += 4;
  // Up to h, names are stored sparsely as an entry number with its 8-byte word; the record
  // numbered h is the last. Above h, each entry is stored without its number.
  for (int32_t entry = 0; entry != h; at += 12) entry = int_at(f, at);
  at += 8 * static_cast<size_t>(EQ_UNDEFINED_NAME - 1 - h) + 4;
  m.font_words = at;
  at += 4 + 4 * static_cast<size_t>(int_at(f, at));
  m.last_font = at;
  const int32_t fonts = int_at(f, at) + 1;
  at += 4;
  // Font 0 has a record too, so font 1 starts one 82-byte record further on.
  m.font1 = at + 82;
  at += 82 * static_cast<size_t>(fonts);
  m.exceptions = at;
  at += 4 + 12 * static_cast<size_t>(int_at(f, at));
  m.trie_top = at;
  m.T = int_at(f, at);
  m.trie_next = at + 4;
  at += 4 + 5 * static_cast<size_t>(m.T + 1);
  m.ops = at;
  m.N = int_at(f, at);
  m.op_chain = at + 4 + 2 * static_cast<size_t>(m.N);
  // The last three integers are located from the end of the file, not by the walk: interaction
  // level, identification string, trailer.
  m.interaction = f.size() - 12;
  m.trailer = f.size() - 4;
  return m;
}

// The tables are set up afresh before each load, so nothing left by an earlier case, loaded or
// refused, can affect this one.
std::string load_and_capture(const std::vector<uint8_t>& f, bool& loaded) {
  initialize_tables();
  testing::internal::CaptureStdout();
  loaded = load_format_bytes(f.data(), f.size());
  return testing::internal::GetCapturedStdout();
}

constexpr const char* FATAL = "(Fatal format file error; I'm stymied)\n";

TEST(FormatFile, TheBuildsFormatLoadsWithItsFontPatternsAndExceptions) {
  const std::vector<uint8_t> f = read_format_file();
  ASSERT_GT(f.size(), 1000u);
  bool loaded = false;
  EXPECT_EQ(load_and_capture(f, loaded), "");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(font_store.last_font, 1);
  EXPECT_EQ(font_store.fonts[1].size, 12 * 65536);
  EXPECT_EQ(hyphenation.exc_count, 14);
  EXPECT_FALSE(patterns.trie_unpacked);
  EXPECT_TRUE(language_has_patterns(0));
  EXPECT_EQ(interaction_mode, INTERACT_NONSTOP);
  EXPECT_GT(spine.format_banner, 0);
}

TEST(FormatFile, EachSpoiltFieldIsRefusedWithItsMessage) {
  const std::vector<uint8_t> good = read_format_file();
  ASSERT_GT(good.size(), 1000u);
  const FormatMap m = map_format(good);
  ASSERT_EQ(int_at(good, m.trailer), FORMAT_TRAILER);
  const std::string none;
  auto must = [](const char* limit) { return std::string("---! Must increase the ") + limit + "\n"; };
  // One field to overwrite: `before_fatal` is the output expected ahead of the fatal line, and
  // `half` marks a two-byte field, where a four-byte write would also spoil its neighbour.
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    std::string before_fatal;
    bool half = false;
  };
  const size_t font1_param_count = m.font1 + 12, font1_file_name = m.font1 + 24,
               font1_low = m.font1 + 32, font1_width = m.font1 + 34 + 4, font1_space = m.font1 + 34 + 36,
               font1_boundary = m.font1 + 34 + 40;
  // Font words are numbered from 0, so the count itself is the first index outside the table.
  const int32_t words = int_at(good, m.font_words);
  const int32_t hi = int_at(good, m.hi);
  // Many values sit just beyond a limit, such as string start 300 set one above start 301, so that
  // a bound off by one shows up. Cases with a "Must increase" line exceed a capacity; the others
  // expect the fatal line alone.
  const std::vector<Case> cases = {
      {"check sum", 0, int_at(good, 0) + 1, none},
      {"memory top", 8, WORD_MEMORY_TOP - 1, none},
      {"pool size", 24, 124001, must("string pool size")},
      {"string count", m.strings, 15001, must("max strings")},
      {"negative pool size", 24, -1, none},
      {"first string start", m.starts, 1, none},
      {"decreasing string starts", m.starts + 4 * 300, int_at(good, m.starts + 4 * 301) + 1, none},
      {"last string start", m.starts + 4 * static_cast<size_t>(m.s), m.p - 1, none},
      {"end of the variable-size area", m.lo, HIGH_FIXED_START, none},
      {"free-ring entry", m.rover, 19, none},
      {"free block of one word", m.first_block + 4, 1, none},
      {"free block past the area", m.first_block + 4, -2, none},
      {"one-word area below the variable-size area", m.hi, m.lo_value, none},
      {"write location at the end-of-write marker", m.write_entry, FROZEN_END_WRITE, none},
      {"highest name entry", m.highest_name, EQ_FROZEN + 1, none},
      {"font words", m.font_words, 100001, must("font mem size")},
      {"last font", m.last_font, 256, must("font max")},
      {"parameter count", font1_param_count, 6, none},
      {"font file name", font1_file_name, m.s, none},
      {"character range", font1_low, 0xFFFF, none, true},
      {"width origin", font1_width, words, none},
      {"space glue", font1_space, m.lo_value, none},
      {"boundary program", font1_boundary, words, none},
      {"exception count", m.exceptions, 608, none},
      {"exception string", m.exceptions + 8, m.s, none},
      {"exception list", m.exceptions + 12, hi - 1, none},
      {"trie size", m.trie_top, 30001, must("trie size")},
      {"trie below its roots", m.trie_top, 255, none},
      {"trie link", m.trie_next, m.T - 255, none, true},
      {"operation count", m.ops, 752, must("trie op size")},
      {"operation chain", m.op_chain, m.N + 1, none, true},
      {"interaction level", m.interaction, 4, none},
      {"identification string", m.interaction + 4, m.s, none},
      {"trailer", m.trailer, 69070, none},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    // Four bytes are required even for two-byte fields, which is stricter than needed but keeps
    // either write inside the buffer.
    ASSERT_LE(c.at + 4, f.size()) << c.what;
    if (c.half)
      put_half_at(f, c.at, c.value);
    else
      put_int_at(f, c.at, c.value);
    bool loaded = true;
    // The whole output is compared, so an extra or missing message fails the case as well.
    EXPECT_EQ(load_and_capture(f, loaded), c.before_fatal + FATAL) << c.what;
    EXPECT_FALSE(loaded) << c.what;
  }
}

TEST(FormatFile, AFileCutShortAnywhereIsRefused) {
  const std::vector<uint8_t> good = read_format_file();
  // Also keeps the subtractions below from wrapping and each cut within the file.
  ASSERT_GT(good.size(), 1000u);
  // The cuts fall before any data, inside the first integer, among the string starts (600 is 56
  // bytes past 544), midway, one byte before the closing three integers, and inside the trailer.
  for (size_t keep : {size_t{0}, size_t{3}, size_t{600}, good.size() / 2, good.size() - 13, good.size() - 1}) {
    const std::vector<uint8_t> f(good.begin(), good.begin() + static_cast<long>(keep));
    bool loaded = true;
    EXPECT_EQ(load_and_capture(f, loaded), FATAL) << keep;
    EXPECT_FALSE(loaded) << keep;
  }
}

}  // namespace
}  // namespace zav
