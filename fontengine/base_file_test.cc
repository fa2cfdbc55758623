// Base files: the pool words, a dump and load in one process for each remainder of the pool
// length, and the build's base of definitions spoilt in one field each: every spoilt copy is
// refused with the loader's messages, never read past a table.
#include "fontengine/base_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/dump_file_test_support.h"
#include "fontengine/base_layout.h"
#include "fontengine/internals.h"
#include "fontengine/test_support.h"
#include "fontengine/transcript.h"
#include "fontengine/variables.h"
#include "fontengine/strings/pool.h"

namespace vl {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// ---- Item 10 ----------------------------------------------------------------------------------

std::vector<uint32_t> pool_words_of(const std::vector<uint8_t>& chars) {
  runtime::DumpWriter w;
  put_pool_words(w, chars.data(), static_cast<int32_t>(chars.size()));
  // The pool item is made of four-byte ints, so this division is exact and the copy below fills
  // the vector completely. Reading the bytes back in native order gives the packed values
  // themselves, so the expected words do not depend on the machine's byte order.
  std::vector<uint32_t> words(w.bytes().size() / 4);
  std::memcpy(words.data(), w.bytes().data(), w.bytes().size());
  return words;
}

// The last word is taken from the final four characters, not from the next unread ones. For the
// five characters 1, 2, 3, 4, 0x85 the first word starts at k = 0 and the last at k = 5 - 4 = 1,
// which gives 0x02030485 and repeats three characters. With eight characters the last word starts
// at 4 and nothing repeats.
TEST(BasePoolWords, BytesPackUnsignedAndTheLastWordOverlapsUnlessTheLengthIsAMultipleOfFour) {
  struct Case {
    std::vector<uint8_t> chars;
    std::vector<uint32_t> words;
  };
  const std::vector<Case> cases = {
      {{}, {0x00000000}},  // an empty pool is one word of padding
      {{0xC8}, {0xC8000000}},
      {{0xC8, 0x41}, {0xC8410000}},
      {{0xFF, 0x80, 0x01}, {0xFF800100}},
      {{0xFF, 0x80, 0x01, 0x7F}, {0xFF80017F}},
      {{1, 2, 3, 4, 0x85}, {0x01020304, 0x02030485}},
      {{1, 2, 3, 4, 5, 6, 7, 0xFE}, {0x01020304, 0x050607FE}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 0x99}, {0x01020304, 0x05060708, 0x06070899}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pool_words_of(c.chars), c.words) << c.chars.size() << " characters";
    // The count must agree with what the writer emits, because map_base uses pool_word_count to
    // step over the pool words.
    EXPECT_EQ(pool_word_count(static_cast<int32_t>(c.chars.size())), static_cast<int32_t>(c.words.size()));
  }
}

TEST(BasePoolWords, EveryLengthReadsBackTheSameCharacters) {
  // Lengths 0 to 13 cover the padded pools shorter than a word and then every remainder with one
  // or more full words before the last.
  for (int32_t used = 0; used <= 13; ++used) {
    std::vector<uint8_t> chars(static_cast<size_t>(used));
    // The values fall from 255 to 51 at k = 12, so they stay in a byte and are all different. The
    // first eight are 128 or more and would show any sign extension during packing.
    for (int32_t k = 0; k < used; ++k) chars[k] = static_cast<uint8_t>(255 - 17 * k);
    runtime::DumpWriter w;
    put_pool_words(w, chars.data(), used);
    // An int written straight after the pool words shows whether the reader consumes exactly as
    // many words as the writer produced. One word too many or too few would make the later
    // int_item return something else.
    w.put_int(BASE_TRAILER);
    std::vector<uint8_t> back(static_cast<size_t>(used) + 4, 0xAA);  // the guard must stay
    runtime::DumpReader in(w.bytes().data(), w.bytes().size());
    get_pool_words(in, back.data(), used);
    EXPECT_EQ(in.int_item(), BASE_TRAILER) << used;
    EXPECT_FALSE(in.cut_short()) << used;
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + used), chars) << used;
    // A pool of one character is stored as a word with three zero bytes after it. If the reader
    // stored those as well, they would replace the 0xAA guard bytes.
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + used, back.end()), std::vector<uint8_t>(4, 0xAA)) << used;
  }
}

// ---- A dump and a load in one process ----------------------------------------------------------

struct Snapshot {
  // The engine's tables are globals that a load overwrites, so the snapshot holds copies of their
  // contents and no pointers into them.
  std::vector<uint8_t> chars;
  std::vector<int32_t> starts;
  std::vector<SymbolEntry> entries;
  std::vector<Fixed16> values;
  std::vector<StrNumber> names;
  std::vector<MemoryWord> low, high;
  int32_t strings = 0, internal_count = 0, serial = 0, start_symbol = 0, cursor = 0, symbol_count = 0;
  runtime::AllocatorState allocator;
};

Snapshot snapshot() {
  Snapshot s;
  const StringPoolState& sp = string_pool;
  s.chars.assign(sp.pool_chars, sp.pool_chars + sp.pool_used);
  // There is one more start than there are strings: the extra one is where the last string ends,
  // which is also pool_used.
  s.starts.assign(sp.string_offsets, sp.string_offsets + sp.string_count + 1);
  s.entries.assign(symbols.entries, symbols.entries + LAST_SYMBOL + 1);
  // Internals are numbered from 1, so element 0 of the copied vectors belongs to internal 1.
  s.values.assign(internals.internal_value + 1, internals.internal_value + internals.internal_count + 1);
  s.names.assign(internals.internal_name + 1, internals.internal_name + internals.internal_count + 1);
  s.low.assign(memory.words, memory.words + memory.allocator.low_top + 1);
  // This copies up to the top of memory, not up to high_top, because a base stores every word from
  // high_bottom to the top.
  s.high.assign(memory.words + memory.allocator.high_bottom, memory.words + WORD_MEMORY_TOP + 1);
  s.strings = sp.string_count;
  s.internal_count = internals.internal_count;
  s.serial = variables.serial_counter;
  s.start_symbol = main_state.start_symbol;
  s.cursor = symbols.hash_spare_cursor;
  s.symbol_count = symbols.symbol_count;
  s.allocator = memory.allocator;
  s.allocator.high_top = WORD_MEMORY_TOP;  // a loaded memory is in use up to its top
  return s;
}

void expect_same(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.chars, b.chars);
  EXPECT_EQ(a.starts, b.starts);
  // A fatal check, since the loop indexes both vectors by the size of the first. It leaves only
  // this function; the calling test carries on.
  ASSERT_EQ(a.entries.size(), b.entries.size());
  for (size_t p = 0; p < a.entries.size(); ++p) {
    EXPECT_EQ(a.entries[p].name_string, b.entries[p].name_string) << p;
    EXPECT_EQ(a.entries[p].chain_next, b.entries[p].chain_next) << p;
    EXPECT_EQ(a.entries[p].command_code, b.entries[p].command_code) << p;
    EXPECT_EQ(a.entries[p].meaning, b.entries[p].meaning) << p;
  }
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.names, b.names);
  // Comparing inside EXPECT_TRUE reports just that the areas differ, without printing a whole
  // memory area on failure.
  EXPECT_TRUE(a.low == b.low);
  EXPECT_TRUE(a.high == b.high);
  EXPECT_EQ(a.strings, b.strings);
  EXPECT_EQ(a.internal_count, b.internal_count);
  EXPECT_EQ(a.serial, b.serial);
  EXPECT_EQ(a.start_symbol, b.start_symbol);
  EXPECT_EQ(a.cursor, b.cursor);
  EXPECT_EQ(a.symbol_count, b.symbol_count);
  EXPECT_EQ(a.allocator.low_top, b.allocator.low_top);
  EXPECT_EQ(a.allocator.high_bottom, b.allocator.high_bottom);
  EXPECT_EQ(a.allocator.high_top, b.allocator.high_top);
  EXPECT_EQ(a.allocator.free_ring_start, b.allocator.free_ring_start);
  EXPECT_EQ(a.allocator.word_free_list, b.allocator.word_free_list);
  EXPECT_EQ(a.allocator.variable_words_used, b.allocator.variable_words_used);
  EXPECT_EQ(a.allocator.one_word_cells_used, b.allocator.one_word_cells_used);
}

TEST(BaseFile, ADumpLoadsBackTheSameStateForEveryRemainderOfThePoolLength) {
  for (int32_t remainder = 0; remainder < 4; ++remainder) {
    vl::testing::start_engine();
    transcript.job_name = make_string("trip");
    // Strings with bytes of 128 and more, then the pool brought to the remainder wanted.
    const StrNumber high = make_string("\x80\xC8\xFF");
    string_pool.string_refs[high] = STRING_PERMANENT;
    while (string_pool.pool_used % 4 != remainder) pool_append('x');
    // Makes a string of the zero to three characters just appended, so that they lie below a
    // string start and the last start equals pool_used, as the base layout requires.
    close_string();
    internals.internal_value[INT_GRANULARITY] = 3 * FIXED_ONE;
    // The symbol of character 0 has no name string (its name would be string 0), but a
    // meaning is kept all the same.
    set_command_code(char_symbol(0), VCMD_SEMICOLON);
    main_state.start_symbol = FIRST_HASHED_SYMBOL + 40;
    variables.serial_counter = 64 * 7;
    // This text has 12 characters, a multiple of four, so it leaves the pool at the remainder set
    // above. The assertion after the snapshot confirms it; a text of another length would shift
    // the cases.
    const StrNumber ident = make_string(" (base=trip)");
    interaction_mode = INTERACT_NONSTOP;
    runtime::DumpWriter w;
    write_base_items(w, ident);
    // Taken after the write, so anything the writer itself changes in the tables belongs to the
    // state expected back.
    const Snapshot before = snapshot();
    ASSERT_EQ(before.chars.size() % 4, static_cast<size_t>(remainder));

    initialize_tables();
    // Differs from the level in force at the dump, so finding INTERACT_NONSTOP after the load
    // proves that the level came from the base.
    interaction_mode = INTERACT_STOP;
    CaptureStdout();
    const bool loaded = load_base_bytes(w.bytes().data(), w.bytes().size());
    // The captured output is collected before the fatal check on the result, because leaving the
    // test early would keep stdout captured.
    EXPECT_EQ(GetCapturedStdout(), "") << remainder;
    ASSERT_TRUE(loaded) << remainder;
    expect_same(before, snapshot());
    EXPECT_EQ(string_text(high), "\x80\xC8\xFF");
    // The base layout has no item for reference counts, so this value has to be set by the load
    // itself.
    EXPECT_EQ(string_pool.string_refs[high], STRING_PERMANENT);
    EXPECT_EQ(string_pool.initial_string_count, before.strings);
    EXPECT_EQ(string_pool.initial_pool_used, static_cast<int32_t>(before.chars.size()));
    EXPECT_EQ(interaction_mode, INTERACT_NONSTOP);
    EXPECT_EQ(transcript.base_identification, ident);
    // snapshot() puts the top of memory into its own copy of high_top, so expect_same cannot
    // notice a wrong value. This looks at the allocator directly.
    EXPECT_EQ(memory.allocator.high_top, WORD_MEMORY_TOP);
  }
}

TEST(BaseFile, TheDumpRemarksCountWhatTheBaseHolds) {
  vl::testing::start_engine();
  vl::testing::terminal_text();
  runtime::DumpWriter w;
  // Nothing loads this dump and only the remarks matter, so string number 0 will do as the
  // identification.
  write_base_items(w, 0);
  const std::string shown = vl::testing::terminal_text();
  const std::string strings = std::to_string(string_pool.string_count) + " strings of total length " +
                              std::to_string(string_pool.pool_used) + "\n";
  EXPECT_NE(shown.find(strings), std::string::npos) << shown;
  // Only the fixed wording is matched here, while the string and symbol remarks are checked with
  // their counts.
  EXPECT_NE(shown.find(" memory locations dumped; current usage is "), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::to_string(symbols.symbol_count) + " symbolic tokens"), std::string::npos) << shown;
}

// ---- The build's base, spoilt -------------------------------------------------------------------

using runtime::testing::int_at;
using runtime::testing::put_int_at;
std::vector<uint8_t> read_base_file() { return runtime::testing::read_whole_file(VL_TEST_BASE); }

// Where the items of a base lie, found by walking it as the loader does.
struct BaseMap {
  // These are byte offsets into the file. Six ints come first, so the pool size lies at 6 * 4 =
  // 24, the string count at 28 and the string starts at 32. The others are filled in by map_base;
  // a 0 left in one of the symbol or block offsets means that no such item was found.
  size_t pool = 24, strings = 28, starts = 32, lo = 0, rover = 0, first_block = 0, after_block = 0, hi = 0,
         avail = 0, h = 0, first_listed = 0, internal_listed = 0, hashed_listed = 0, above_h = 0,
         internal_count = 0, first_internal_name = 0, start_symbol = 0, trailer = 0;
  int32_t s = 0, p = 0, lo_value = 0, hi_value = 0, rover_value = 0, n = 0;
};

// The walk trusts every size and link it reads, so it is meant only for an intact base. Spoilt
// copies reuse the offsets found in the good one.
BaseMap map_base(const std::vector<uint8_t>& f) {
  BaseMap m;
  m.p = int_at(f, m.pool);
  m.s = int_at(f, m.strings);
  size_t at = m.starts + 4 * static_cast<size_t>(m.s + 1) + 4 * static_cast<size_t>(pool_word_count(m.p));
  m.lo = at;
  m.rover = at + 4;
  m.lo_value = int_at(f, at);
  m.rover_value = int_at(f, at + 4);
  at += 8;
  int32_t p = 0, q = m.rover_value;
  do {
    // The file leaves out the inside of each free block, so this origin changes with every piece.
    // With a block of size 1000 at word 23, words 0..24 take 200 bytes and the next piece starts
    // with word 1023, 8184 bytes after its own origin. The origin may fall before the start of the
    // file; the unsigned arithmetic wraps and comes right again once 8 * q is added.
    const size_t word0 = at - 8 * static_cast<size_t>(p);  // where word 0 would lie
    if (q == m.rover_value) m.first_block = word0 + 8 * static_cast<size_t>(q);
    // Each piece holds words p to q + 1, the gap before the block and the block's own two leading
    // words, hence q + 2 - p words.
    at += 8 * static_cast<size_t>(q + 2 - p);
    p = q + int_at(f, word0 + 8 * static_cast<size_t>(q));
    // The next block's address is in the second half of word q + 1; the first half holds the
    // backward link.
    q = int_at(f, word0 + 8 * static_cast<size_t>(q + 1) + 4);
    // True only for the last block of the ring, so after_block is where the words following that
    // block begin.
    if (q == m.rover_value) m.after_block = at;
  } while (q != m.rover_value);
  at += 8 * static_cast<size_t>(m.lo_value + 1 - p);
  m.hi = at;
  m.hi_value = int_at(f, at);
  m.avail = at + 4;
  // Adds 8 bytes for the area's lowest word and its free-list head, then the words up to the top
  // of memory, then 8 bytes for the two usage counts.
  at += 8 + 8 * static_cast<size_t>(WORD_MEMORY_TOP + 1 - m.hi_value) + 8;
  m.h = at;
  const int32_t h = int_at(f, at);
  at += 4;
  m.first_listed = at;
  // Each record takes 20 bytes: the symbol at 0, its name at 4, chain link at 8, command code at
  // 12 and meaning at 16. The list has no count; the record for h itself ends it.
  for (int32_t s = 0; s != h; at += 4 + 2 * BASE_ENTRY_BYTES) {
    s = int_at(f, at);
    // The remainder drops a possible outer mark from the code. This keeps the last internal in the
    // list, while the next line keeps the first hashed symbol.
    if (int_at(f, at + 12) % OUTER_FLAG == VCMD_INTERNAL) m.internal_listed = at;
    if (s >= FIRST_HASHED_SYMBOL && m.hashed_listed == 0) m.hashed_listed = at;
  }
  m.above_h = at;
  // Entries above h carry no symbol number, so each takes 16 bytes and its command code lies at
  // offset 8, not 12. The final 4 skips the count of symbols entered.
  at += 2 * BASE_ENTRY_BYTES * static_cast<size_t>(LAST_SYMBOL - h) + 4;
  m.internal_count = at;
  m.n = int_at(f, at);
  // The count comes first, then the value of internal 1, then its name, which puts the name 8
  // bytes on.
  m.first_internal_name = at + 8;
  at += 4 + 8 * static_cast<size_t>(m.n);
  m.start_symbol = at;
  // Taken from the end of the file and not from the walk, so comparing it with start_symbol + 24
  // checks that the whole walk stayed in step.
  m.trailer = f.size() - 4;
  return m;
}

std::string load_and_capture(const std::vector<uint8_t>& f, bool& loaded) {
  // Tables are initialized before every load, so a refused base cannot leave anything behind that
  // affects the next case.
  initialize_tables();
  CaptureStdout();
  loaded = load_base_bytes(f.data(), f.size());
  return GetCapturedStdout();
}

constexpr const char* FATAL = "(Fatal base file error; I'm stymied)\n";

TEST(BaseFile, TheBuildsBaseOfDefinitionsLoads) {
  const std::vector<uint8_t> f = read_base_file();
  ASSERT_GT(f.size(), 1000u);
  const BaseMap m = map_base(f);
  ASSERT_EQ(int_at(f, m.trailer), BASE_TRAILER);
  ASSERT_EQ(m.start_symbol + 6 * 4, m.trailer);
  bool loaded = false;
  EXPECT_EQ(load_and_capture(f, loaded), "");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(interaction_mode, INTERACT_NONSTOP);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test; the text after the prefix is left open.
  EXPECT_EQ(string_text(transcript.base_identification).rfind(" (base=basedefs ", 0), 0u);
  ASSERT_GT(main_state.start_symbol, 0);
  EXPECT_EQ(string_text(name_string(main_state.start_symbol)), "greet");
  EXPECT_EQ(command_code(main_state.start_symbol), VCMD_MACRO);
  // The base defines one internal of its own, "ink", which takes the first number after the
  // built-ins.
  EXPECT_EQ(internals.internal_count, BUILTIN_INTERNALS + 1);
  EXPECT_EQ(string_text(internals.internal_name[BUILTIN_INTERNALS + 1]), "ink");
  EXPECT_EQ(internal(BUILTIN_INTERNALS + 1), 2 * FIXED_ONE);
  EXPECT_EQ(internal(INT_WRITE_METRICS), FIXED_ONE);
  EXPECT_GT(variables.serial_counter, 0);
}

TEST(BaseFile, EachSpoiltFieldIsRefusedWithItsMessage) {
  const std::vector<uint8_t> good = read_base_file();
  ASSERT_GT(good.size(), 1000u);
  const BaseMap m = map_base(good);
  ASSERT_EQ(int_at(good, m.trailer), BASE_TRAILER);
  // An offset still at 0 would make its case spoil the header instead: internal_listed + 16 would
  // hit the hash prime. The loader would refuse that too, and the case would pass without testing
  // its field.
  ASSERT_NE(m.internal_listed, 0u);
  ASSERT_NE(m.hashed_listed, 0u);
  ASSERT_NE(m.after_block, 0u);
  const std::string none;
  auto must = [](const char* limit) { return std::string("---! Must increase the ") + limit + "\n"; };
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    // Text expected ahead of the fatal line. Output is compared whole, so an empty string here
    // also means that no other message may appear.
    std::string before_fatal;
  };
  const size_t block = m.first_block;  // size in its info, the mark in its link, then the ring
  const int32_t q = m.rover_value;
  // Many values lie one step outside a limit, so a check that is off by one is caught. Others
  // break a relation between fields: a block size of lo ends past lo because the block starts at
  // word 23 or later, and a chain link equal to its own symbol would never end.
  const std::vector<Case> cases = {
      {"check sum", 0, int_at(good, 0) + 1, none},
      {"lowest address", 4, 1, none},
      {"memory top", 8, WORD_MEMORY_TOP - 1, none},
      {"hash size", 12, HASH_SIZE + 1, none},
      {"hash prime", 16, HASH_PRIME - 2, none},
      {"open files", 20, MAX_OPEN_INPUT_FILES + 1, none},
      {"pool size", m.pool, POOL_CAPACITY + 1, must("string pool size")},
      {"string count", m.strings, STRING_LIMIT + 1, must("max strings")},
      {"negative pool size", m.pool, -1, none},
      {"negative string count", m.strings, -1, none},
      {"fewer strings than the pool's own", m.strings, 256 + POOL_FILE_STRINGS - 1, none},
      {"decreasing string starts", m.starts + 4 * 300, int_at(good, m.starts + 4 * 301) + 1, none},
      {"negative first string start", m.starts, -1, none},
      {"last string start short of the pool", m.starts + 4 * static_cast<size_t>(m.s), m.p - 1, none},
      {"variable-size area too small", m.lo, BASE_LOWEST_LOW_TOP - 1, none},
      {"variable-size area into the fixed cells", m.lo, BASE_HIGHEST_LOW_TOP + 1, none},
      {"free-ring entry among the fixed words", m.rover, BASE_LOWEST_ROVER - 1, none},
      {"free-ring entry above the area", m.rover, m.lo_value + 1, none},
      {"free block of one word", block, 1, none},
      {"free block of negative size", block, -2, none},
      {"free block past the area", block, m.lo_value, none},
      {"free block without its mark", block + 4, 0, none},
      {"free ring pointing at its own block", block + 12, q + 1, none},
      {"free ring past the area", block + 12, m.lo_value + 1, none},
      {"free ring into its own block", block + 12, q + 2, none},
      {"free ring's backward link", block + 8, q + 5, none},
      {"a free mark after the free block", m.after_block + 4, FREE_MARK, none},
      {"one-word area below the variable-size area", m.hi, m.lo_value, none},
      {"one-word area above its fixed cells", m.hi, BASE_HIGHEST_HIGH_BOTTOM + 1, none},
      {"one-word free list below the area", m.avail, m.hi_value - 1, none},
      {"one-word free list above memory", m.avail, WORD_MEMORY_TOP + 1, none},
      {"no collision boundary", m.h, 0, none},
      {"collision boundary among the frozen symbols", m.h, BASE_HIGHEST_COLLISION + 1, none},
      {"symbol list out of order", m.first_listed, 0, none},
      {"symbol name", m.first_listed + 4, m.s, none},
      {"symbol chain link", m.first_listed + 8, SYM_INACCESSIBLE, none},
      {"command code 0", m.first_listed + 12, 0, none},
      {"command code of the outer flag", m.first_listed + 12, OUTER_FLAG, none},
      {"command code past the outer commands", m.first_listed + 12, 2 * OUTER_FLAG, none},
      {"negative meaning", m.first_listed + 16, -1, none},
      {"meaning past memory", m.first_listed + 16, WORD_MEMORY_TOP + 1, none},
      {"internal beyond the count", m.internal_listed + 16, m.n + 1, none},
      {"hash chain in a circle", m.hashed_listed + 8, int_at(good, m.hashed_listed), none},
      {"name above the boundary", m.above_h, m.s, none},
      {"command code above the boundary", m.above_h + 8, -5, none},
      {"internal count below the built-ins", m.internal_count, BUILTIN_INTERNALS - 1, none},
      {"internal count past the table", m.internal_count, MAX_INTERNALS + 1, none},
      {"internal name", m.first_internal_name, m.s, none},
      {"start symbol", m.start_symbol, BASE_HIGHEST_START_SYMBOL + 1, none},
      {"interaction level", m.start_symbol + 4, INTERACT_STOP + 1, none},
      {"identification string", m.start_symbol + 8, m.s, none},
      {"group-begin symbol", m.start_symbol + 12, 0, none},
      {"group-end symbol", m.start_symbol + 16, BASE_HIGHEST_GROUP_SYMBOL + 1, none},
      {"trailer", m.trailer, BASE_TRAILER + 1, none},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so exactly one field is wrong and the refusal can be put
    // down to it.
    std::vector<uint8_t> f = good;
    ASSERT_LE(c.at + 4, f.size()) << c.what;
    put_int_at(f, c.at, c.value);
    bool loaded = true;
    EXPECT_EQ(load_and_capture(f, loaded), c.before_fatal + FATAL) << c.what;
    EXPECT_FALSE(loaded) << c.what;
  }
}

TEST(BaseFile, ABaseCutShortAnywhereIsRefused) {
  const std::vector<uint8_t> good = read_base_file();
  ASSERT_GT(good.size(), 1000u);
  // Lengths chosen around the header: 24 ends just before the pool size, 31 lacks the last byte of
  // the string count, and 33 is one byte into the string starts.
  std::vector<size_t> lengths = {0, 1, 3, 4, 24, 31, 33};
  // The step is odd, so successive cuts fall at every position within an int: 37, 248, 459 and 670
  // leave remainders 1, 0, 3 and 2.
  for (size_t n = 37; n < good.size(); n += 211) lengths.push_back(n);
  // The last eight cuts remove part or all of the trailer and then reach into the serial counter
  // before it.
  for (size_t back = 1; back <= 8; ++back) lengths.push_back(good.size() - back);
  for (size_t n : lengths) {
    const std::vector<uint8_t> f(good.begin(), good.begin() + static_cast<long>(n));
    bool loaded = true;
    EXPECT_EQ(load_and_capture(f, loaded), FATAL) << n << " bytes";
    EXPECT_FALSE(loaded) << n << " bytes";
  }
  // A trailer that follows the end of the base is not read.
  std::vector<uint8_t> longer = good;
  longer.insert(longer.end(), {1, 2, 3, 4});
  bool loaded = false;
  EXPECT_EQ(load_and_capture(longer, loaded), "");
  EXPECT_TRUE(loaded);
}

}  // namespace
}  // namespace vl
