// Format files: storing the state of an initializing run and loading it again. The layout is
// described in format_file.h.
#include "typesetter/format_file.h"

#include <cstring>
#include <vector>

#include "runtime/code_tables.h"
#include "runtime/dump_items.h"
#include "runtime/error_routine.h"
#include "runtime/mtr_format.h"
#include "runtime/output_file.h"
#include "typesetter/commands.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/font_metrics.h"
#include "typesetter/hyphenation.h"
#include "typesetter/main_body.h"
#include "typesetter/memory.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/patterns.h"
#include "typesetter/print.h"
#include "typesetter/save_stack.h"
#include "typesetter/string_pool.h"
#include "typesetter/strings/format_file.h"
#include "typesetter/strings/pool.h"
#include "typesetter/strings/prim.h"
#include "typesetter/strings/print.h"
#include "typesetter/strings/transcript.h"
#include "typesetter/transcript.h"

namespace zav {

// Saves the tables of an initializing run as a flat stream of items and rebuilds them from such a
// stream at the start of a later run. store_format collects the items in a FormatWriter while
// printing statistics, then hands them to the open file in one go. load_format and
// load_format_bytes pass a whole image to read_format, which fills the same global tables. Nothing
// in the stream names an item, so writer and reader must change together, keeping order and widths
// alike. The order also matters to the checks, since later items are tested against tables loaded
// earlier.
static_assert(sizeof(MemoryWord) == 8, "a word item is 8 bytes");

namespace {

// The writer's compression and the reader's expansion both start at this entry; moving it on one
// side alone would shift the equivalents that follow.
constexpr int32_t EQ_FIRST_SAVED = EQ_ACTIVE_CHARS;
constexpr int32_t LOWEST_LO = LOW_FIXED_END + 1000;  // lo must leave room above the fixed words
constexpr int32_t NAME_WORDS_END = EQ_UNDEFINED_NAME;  // name words end below this entry
constexpr int32_t HALF_MAX = 65535;

// ---- Writing --------------------------------------------------------------------------------

// The format is collected in memory and written with one transfer.
class FormatWriter : public runtime::DumpWriter {
 public:
  // Both bounds are inclusive: from = 10 and to = 12 stands for three words.
  void put_words(int32_t from, int32_t to) { DumpWriter::put_words(memory.words, from, to); }
};

// Writes entries [k0, end) compressed: runs of entries written in full, each followed by the
// count of following entries that equal the last one written.
template <class Equal>
void put_compressed(FormatWriter& w, int32_t k0, int32_t end, Equal equal) {
  // With entries A B B B C the first round writes 2, A, B, 2 and the second writes 1, C, 0. A
  // round writes at least one entry in full, so the loop advances and the reader has an entry to
  // copy.
  int32_t k = k0;
  while (k < end) {
    // Find the first pair of equal neighbours from k on.
    int32_t j = k;
    while (j + 1 < end && !equal(j, j + 1)) ++j;
    // Holds when no equal pair is left: the rest up to end is written in full and followed by a
    // count of 0.
    int32_t written_end = end;  // entries k..written_end-1 are written in full
    int32_t omitted = 0;
    if (j + 1 < end) {
      written_end = j + 1;
      // The run is measured against entry j, the last one written, because that is the entry the
      // loader repeats.
      int32_t r = j + 1;
      while (r < end && equal(j, r)) ++r;
      omitted = r - written_end;
    }
    w.put_int(written_end - k);
    for (int32_t p = k; p < written_end; ++p) w.put_word(equivalents.entries[p]);
    w.put_int(omitted);
    // The omitted entries are skipped here; the next round starts at the first entry that differs
    // from j.
    k = written_end + omitted;
  }
}

// Zero takes the plural too, since only n = 1 leaves the ending off.
void put_plural(int32_t n, StrNumber s) {
  put_string(s);
  if (n != 1) put_string(msg::DUMP_PLURAL);
}

// The identification: the opening remark, the job name, a blank and the date as y.m.d.
StrNumber make_format_identification() {
  // Printing is diverted into a new string and the earlier target put back before the return, so
  // the caller's output goes on where it was.
  const int remembered = printer.output_target;
  printer.output_target = OUT_NEW_STRING;
  put_string(msg::FORMAT_IDENT_OPEN);
  put_string(transcript.job_name);
  put_char(' ');
  // Only the last two digits of the year are kept: 1999 % 100 gives 99.
  put_integer(int_par(IPAR_DATE_YEAR) % 100);
  put_char('.');
  put_integer(int_par(IPAR_DATE_MONTH));
  put_char('.');
  put_integer(int_par(IPAR_DATE_DAY));
  put_char(')');
  printer.output_target = remembered;
  reserve_pool(1);
  return close_string();
}

// Counts the cells by following the links from the head of the free list. The limit on n makes the
// walk end even if the links form a loop.
int32_t one_word_free_length() {
  int32_t n = 0;
  for (int32_t p = memory.allocator.word_free_list; p != NULL_POINTER && n <= WORD_MEMORY_TOP; p = link(p)) ++n;
  return n;
}

// ---- Reading --------------------------------------------------------------------------------

// Reads items from the bytes of a whole file. A read past the end yields zeros and marks the
// file as cut short.
class FormatReader : public runtime::DumpReader {
 public:
  using DumpReader::DumpReader;
  // Fixes the item type to MemoryWord. Past the end it yields a zero word, so callers test
  // cut_short before relying on the contents.
  MemoryWord word_item() { return DumpReader::word_item<MemoryWord>(); }
  void words(int32_t from, int32_t to) { DumpReader::words(memory.words, from, to); }
};

// For counts that make sense but exceed a table of this build. The result is passed on as
// read_format's own, while impossible counts, such as negative ones, return a plain false.
bool too_small(const char* limit) { return runtime::refuse_for_limit(limit); }

// Both ends are included. The 64-bit parameters let callers pass sums of 32-bit values, provided
// they widen before adding.
bool in_range(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

// Depends on string_pool.count, so it has meaning in the loader only after the string pool items
// have been taken.
bool is_string(int32_t s) { return s >= 0 && s < string_pool.count; }

// A font word index that the lookups may reach.
bool font_word(int64_t k) { return k >= 0 && k < font_store.next_free_word; }

// The ligature/kern program from word k: every step, and every kern it names, in the store.
bool program_fits(const FontRecord& r, int64_t k) {
  // The index grows by at least one in each round, so a program without a last step runs off the
  // store and is refused instead of looping.
  for (;;) {
    if (!font_word(k)) return false;
    const FontWord s = font_store.words[k];
    // The kern index is spread over two bytes: bytes 2 and 3 holding 1 and 4 give 256 + 4 = 260
    // words past kern_origin. The sum is tested, not the origin alone.
    if (step_is_kern(s) && !font_word(r.kern_origin + 256 * int64_t{s.byte(2)} + s.byte(3))) return false;
    if (step_is_last(s)) return true;
    // Byte 0 is the number of steps to pass over, so 0 moves to the next word and 3 moves four
    // words on.
    k += s.byte(0) + 1;
  }
}

// Every word a lookup can reach from font f lies in the store.
bool font_fits(const FontRecord& r) {
  // Parameters are numbered from 1, so param_origin + 1 and param_origin + param_count are the
  // first and last words; with both in the store, those between are too.
  if (r.param_count < runtime::mtr::PARAM_COUNT_MIN) return false;
  if (!font_word(int64_t{r.param_origin} + 1) || !font_word(int64_t{r.param_origin} + r.param_count)) return false;
  // low_char = high_char + 1 is allowed and means a font without characters, as with 1 and 0.
  if (r.low_char > r.high_char + 1) return false;
  if (!is_string(r.file_name) || !is_string(r.file_area)) return false;
  // The whole glue specification must lie below low_top. This works because the word memory is
  // loaded before the fonts.
  if (r.space_glue != NULL_POINTER &&
      !(r.space_glue > 0 && r.space_glue + NODE_GLUE_SPEC_SIZE <= memory.allocator.low_top))
    return false;
  // Entry 0 of these four tables must exist even for a font without characters. The other origins
  // are tested only with an index added.
  for (int32_t origin : {r.width_origin, r.height_origin, r.depth_origin, r.italic_origin})
    if (!font_word(origin)) return false;
  if (r.boundary_program != NO_PROGRAM && !program_fits(r, r.boundary_program)) return false;
  // An empty font has no character infos, so the tests of info words below do not apply to it.
  if (r.low_char > r.high_char) return true;
  // The infos are contiguous, so having the first and last in the store covers the ones the loop
  // reads.
  if (!font_word(int64_t{r.info_origin} + r.low_char) || !font_word(int64_t{r.info_origin} + r.high_char))
    return false;
  for (int32_t c = r.low_char; c <= r.high_char; ++c) {
    const FontWord ci = font_store.words[r.info_origin + c];
    // A code inside the range may still have no character; its other bytes are then not used as
    // indices.
    if (!glyph_exists(ci)) continue;
    // Byte 1 packs two indices: 83 gives height 83 >> 4 = 5 and depth 83 & 15 = 3. The italic
    // index is the upper six bits of byte 2, so 14 gives 3.
    if (!font_word(int64_t{r.width_origin} + ci.byte(0)) || !font_word(int64_t{r.height_origin} + (ci.byte(1) >> 4)) ||
        !font_word(int64_t{r.depth_origin} + (ci.byte(1) & 15)) ||
        !font_word(int64_t{r.italic_origin} + (ci.byte(2) >> 2)))
      return false;
    if (glyph_tag(ci) == runtime::mtr::TAG_LIGKERN) {
      int64_t k = int64_t{r.program_origin} + ci.byte(3);
      if (!font_word(k)) return false;
      const FontWord first = font_store.words[k];
      // A first word with byte 0 above SKIP_STOP is a pointer to the real start, for programs
      // beyond the reach of one byte. Bytes 2 and 3 holding 2 and 10 lead to program_origin + 522.
      if (first.byte(0) > runtime::mtr::SKIP_STOP) k = int64_t{r.program_origin} + 256 * first.byte(2) + first.byte(3);
      if (!program_fits(r, k)) return false;
    } else if (glyph_tag(ci) == runtime::mtr::TAG_EXTENSIBLE) {
      if (!font_word(int64_t{r.recipe_origin} + ci.byte(3))) return false;
    }
  }
  return true;
}

// Reads last_font, so the loader can ask it only after the font items; 0 is a valid number.
bool font_number(int32_t f) { return f >= 0 && f <= font_store.last_font; }

// The equivalents that name fonts or index tables hold values the tables have.
bool equivalents_fit() {
  // These entries carry a command, and that command decides how the value is read: only for
  // CMD_SELECT_FONT must it be a font number.
  for (int32_t p = EQ_FIRST_SAVED; p < EQ_INT_PARAMS; ++p) {
    const int cmd = entry_command(p);
    if (cmd > CMD_LAST) return false;
    if (cmd == CMD_SELECT_FONT && !font_number(entry_value(p))) return false;
  }
  for (int32_t p = EQ_CURRENT_FONT; p < EQ_CATEGORY_CODES; ++p)
    if (!font_number(entry_value(p))) return false;
  for (int32_t c = 0; c < CHAR_CODES; ++c) {
    // The three tables are checked together for each character code. Lower and upper codes must
    // themselves be character codes, hence the limit of 255.
    if (!in_range(entry_value(EQ_CATEGORY_CODES + c), 0, CAT_INVALID)) return false;
    if (!in_range(entry_value(EQ_LOWER_CODES + c), 0, 255)) return false;
    if (!in_range(entry_value(EQ_UPPER_CODES + c), 0, 255)) return false;
  }
  return true;
}

// Takes the items in the order store_format wrote them and returns false at the first one that
// does not fit. Values go straight into the global tables, so after a false return those tables
// are a mixture of old and new contents and the run cannot go on with them.
bool read_format(FormatReader& in) {
  // Items 1..6: this build's check sum and sizes.
  if (in.int_item() != POOL_CHECK_SUM) return false;
  // A different memory size or table layout would give the stored addresses and entry numbers
  // another meaning, so equality is required rather than a sufficient size.
  if (in.int_item() != WORD_MEMORY_BOTTOM) return false;
  if (in.int_item() != WORD_MEMORY_TOP) return false;
  if (in.int_item() != EQ_LAST) return false;
  if (in.int_item() != NAME_HASH_PRIME) return false;
  if (in.int_item() != EXCEPTION_TABLE_SIZE) return false;

  // Items 7..11: the string pool.
  const int32_t pool_used = in.int_item();
  if (pool_used < 0) return false;
  if (pool_used > POOL_CAPACITY) return too_small("string pool size");
  const int32_t strings = in.int_item();
  if (strings < 0) return false;
  // Must come before the starts are read, as the count decides how many bytes go into offsets.
  if (strings > STRING_LIMIT) return too_small("max strings");
  in.raw(runtime::input_code, 256);
  in.raw(runtime::output_code, 256);
  in.raw(string_pool.offsets, 4 * static_cast<size_t>(strings + 1));
  // With start 0 at 0, the last at pool_used and none decreasing, each string lies within the pool
  // characters.
  if (in.cut_short() || string_pool.offsets[0] != 0 || string_pool.offsets[strings] != pool_used) return false;
  for (int32_t s = 0; s < strings; ++s)
    if (string_pool.offsets[s] > string_pool.offsets[s + 1]) return false;
  in.raw(string_pool.chars, static_cast<size_t>(pool_used));
  // From here on is_string can judge the string numbers in later items.
  string_pool.count = string_pool.initial_string_count = strings;
  string_pool.used = string_pool.initial_pool_used = pool_used;

  // Items 12..16: the word memory.
  runtime::AllocatorState& a = memory.allocator;
  const int32_t lo = in.int_item();
  const int32_t rover = in.int_item();
  // A free block takes at least two words, so its entry point can be no higher than lo - 2.
  if (!in_range(lo, LOWEST_LO, HIGH_FIXED_START - 1) || !in_range(rover, FIRST_FREE_BLOCK, lo - 2)) return false;
  a.low_top = lo;
  a.free_ring_start = rover;
  int32_t p = WORD_MEMORY_BOTTOM, q = rover;
  // Each piece ends with the first two words of free block q. They must be in memory before
  // block_size and ring_next can be asked about q.
  do {
    in.words(p, q + 1);
    if (in.cut_short()) return false;
    // The unsigned cast turns a negative size into a huge one, which the comparison with lo then
    // refuses.
    const uint32_t size = static_cast<uint32_t>(block_size(q));
    const int32_t next = ring_next(q);
    if (!is_free_block(q) || size < 2 || int64_t{q} + size > lo) return false;
    // Unless it returns to the entry point, the ring must move upwards and past the end of the
    // current block. That rules out overlaps and makes the loop end.
    if (next != rover && !(q + 1 < next && next <= lo - 1 && int64_t{q} + size <= next)) return false;
    // The rest of the free block is not in the file; its words keep whatever memory held before.
    p = q + static_cast<int32_t>(size);
    q = next;
  } while (q != rover);
  in.words(p, lo);
  if (in.cut_short()) return false;
  // The ring's backward links mirror the forward ones.
  q = rover;
  // A separate pass, because a block's backward link can be compared only once the words of its
  // successor have been read.
  do {
    if (ring_prev(ring_next(q)) != q) return false;
    q = ring_next(q);
  } while (q != rover);
  const int32_t hi = in.int_item();
  const int32_t avail = in.int_item();
  // hi lies above lo, so the two areas cannot overlap, and at or below HIGH_FIXED_START, so the
  // piece read next covers the fixed words at the top.
  if (!in_range(hi, lo + 1, HIGH_FIXED_START) || !in_range(avail, 0, WORD_MEMORY_TOP)) return false;
  if (avail != NULL_POINTER && avail < hi) return false;
  a.high_bottom = hi;
  a.high_top = WORD_MEMORY_TOP;
  a.word_free_list = avail;
  in.words(hi, WORD_MEMORY_TOP);
  a.variable_words_used = in.int_item();
  a.one_word_cells_used = in.int_item();
  if (in.cut_short()) return false;

  // Items 17..18: the equivalents.
  int32_t k = EQ_FIRST_SAVED;
  do {
    const int32_t n = in.int_item();
    // n = 0 is refused, which also catches a file that ends here, since missing items read as
    // zero. The sum is widened so that a huge n cannot wrap round the limit.
    if (n < 1 || int64_t{k} + n > EQ_LAST + 1) return false;
    in.raw(&equivalents.entries[k], sizeof(MemoryWord) * static_cast<size_t>(n));
    k += n;
    const int32_t m = in.int_item();
    if (m < 0 || int64_t{k} + m > EQ_LAST + 1) return false;
    // Repeats the last entry read in full; n >= 1 ensures that entry k - 1 belongs to this round.
    for (int32_t j = k; j < k + m; ++j) equivalents.entries[j] = equivalents.entries[k - 1];
    k += m;
    if (in.cut_short()) return false;
  } while (k <= EQ_LAST);

  // Items 19..23: the name table.
  const int32_t par_entry = in.int_item();
  const int32_t write_entry = in.int_item();
  if (!in_range(par_entry, EQ_MULTI_NAMES, EQ_FROZEN) || !in_range(write_entry, EQ_MULTI_NAMES, EQ_FROZEN))
    return false;
  name_table.paragraph_end_entry = par_entry;
  // The token is not in the file; it is derived from the entry so that the two agree.
  name_table.paragraph_end_token = CS_TOKEN_OFFSET + par_entry;
  name_table.write_entry = write_entry;
  const int32_t h = in.int_item();
  if (!in_range(h, EQ_MULTI_NAMES, EQ_FROZEN)) return false;
  name_table.alloc_top = h;
  // Accepts a name word only if its string exists and its chain link is 0, the end, or an entry of
  // the name area. Both halves are checked before either is stored.
  auto take_name = [](int32_t entry, const MemoryWord& w) {
    const StrNumber s = w.info();
    const int32_t next = w.link();
    if (!is_string(s) || !(next == 0 || in_range(next, EQ_MULTI_NAMES, NAME_WORDS_END - 1))) return false;
    name_table.text[entry] = s;
    name_table.next[entry] = next;
    return true;
  };
  // Entries up to h carry their numbers because unused ones are left out. The numbers must rise,
  // and reading stops only at h itself, so entry h must be among those written.
  for (int32_t last = EQ_MULTI_NAMES - 1; last != h;) {
    const int32_t entry = in.int_item();
    const MemoryWord w = in.word_item();
    if (in.cut_short() || entry <= last || entry > h || !take_name(entry, w)) return false;
    last = entry;
  }
  for (int32_t entry = h + 1; entry < NAME_WORDS_END; ++entry)
    if (!take_name(entry, in.word_item())) return false;
  // Missing name words read as zeros, which take_name can accept, so the cut_short test after this
  // item is needed to notice a file ending among them.
  name_table.count = in.int_item();
  if (in.cut_short()) return false;

  // Items 24..27: the font store.
  const int32_t words = in.int_item();
  // The null font's own words are part of the store, so a smaller count cannot be right.
  if (words < NULL_FONT_WORDS) return false;
  if (words > FONT_WORDS_SIZE) return too_small("font mem size");
  font_store.next_free_word = words;
  in.raw(font_store.words, sizeof(FontWord) * static_cast<size_t>(words));
  const int32_t last_font = in.int_item();
  if (last_font < EMPTY_FONT) return false;
  if (last_font > MAX_FONT) return too_small("font max");
  font_store.last_font = last_font;
  for (int f = 0; f <= last_font; ++f) {
    FontRecord& r = font_store.fonts[f];
    // Starts from a fresh record, so nothing of a font loaded earlier stays behind.
    r = FontRecord{};
    r.checksum = static_cast<uint32_t>(in.int_item());
    r.size = in.int_item();
    r.design_size = in.int_item();
    r.param_count = in.int_item();
    r.hyphen_code = in.int_item();
    r.skew_code = in.int_item();
    r.file_name = in.int_item();
    r.file_area = in.int_item();
    r.low_char = in.byte_item();
    r.high_char = in.byte_item();
    // The order of this list is the file's order and must match the list of origins in
    // store_format.
    for (int32_t* origin : {&r.info_origin, &r.width_origin, &r.height_origin, &r.depth_origin, &r.italic_origin,
                            &r.program_origin, &r.kern_origin, &r.recipe_origin, &r.param_origin})
      *origin = in.int_item();
    r.space_glue = in.int_item();
    r.boundary_program = in.int_item();
    r.right_boundary = in.half_item();
    r.false_right_boundary = in.half_item();
    // Checked font by font, after the font words, strings and word memory that font_fits looks
    // into are in place.
    if (in.cut_short() || !font_fits(r)) return false;
  }
  // The equivalents came in earlier, but their font numbers can be judged only now that last_font
  // is known.
  if (!equivalents_fit()) return false;

  // Items 28..29: the exceptions.
  HyphenationState& hy = hyphenation;
  const int32_t exceptions = in.int_item();
  if (!in_range(exceptions, 0, EXCEPTION_TABLE_SIZE)) return false;
  // The file lists occupied slots only, so the others must be emptied here.
  for (int32_t& s : hy.exc_word) s = 0;
  for (Pointer& l : hy.exc_positions) l = NULL_POINTER;
  hy.exc_count = exceptions;
  // Starting last at -1 admits slot 0, and rising slots mean that none is filled twice.
  for (int32_t j = 0, last = -1; j < exceptions; ++j) {
    const int32_t slot = in.int_item();
    const int32_t s = in.int_item();
    const int32_t list = in.int_item();
    if (in.cut_short() || slot <= last || slot > EXCEPTION_TABLE_SIZE) return false;
    // String 0 marks an empty slot, so it cannot be the word of an exception.
    if (s <= 0 || !is_string(s)) return false;
    // A position list is made of one-word cells, so its head must lie at or above hi.
    if (list != NULL_POINTER && !in_range(list, hi, WORD_MEMORY_TOP)) return false;
    hy.exc_word[slot] = s;
    hy.exc_positions[slot] = list;
    last = slot;
  }

  // Items 30..34: the packed trie and its operations.
  PatternState& pt = patterns;
  const int32_t top = in.int_item();
  if (top < 0) return false;
  if (top > PATTERN_TRIE_SIZE) return too_small("trie size");
  if (top < LANGUAGES) return false;  // the roots of the languages are entries 1..256
  // Clears the whole table, including the entries above top that the file does not supply.
  for (int32_t j = 0; j < PACKED_TRIE_ENTRIES; ++j) pt.t_next[j] = pt.t_action[j] = pt.t_char[j] = 0;
  for (int32_t j = 0; j <= top; ++j) pt.t_next[j] = static_cast<uint16_t>(in.half_item());
  for (int32_t j = 0; j <= top; ++j) pt.t_action[j] = static_cast<uint16_t>(in.half_item());
  in.raw(pt.t_char, static_cast<size_t>(top) + 1);
  pt.packed_top = top;
  const int32_t ops = in.int_item();
  if (ops < 0) return false;
  if (ops > PATTERN_OP_TABLE_SIZE) return too_small("trie op size");
  // Leaves room for a character code added to t_next: with top = 1000 the largest value is 744,
  // and 744 + 256 = 1000. The check waits until ops is known, which bounds t_action.
  for (int32_t j = 0; j <= top; ++j)
    if (pt.t_next[j] > top - LANGUAGES || pt.t_action[j] > ops) return false;
  pt.op_count = ops;
  // Operations are numbered from 1, leaving 0 to mean none; that is why op_chain may hold 0.
  for (int32_t j = 1; j <= ops; ++j) pt.op_back[j] = static_cast<uint8_t>(in.byte_item());
  for (int32_t j = 1; j <= ops; ++j) pt.op_value[j] = static_cast<uint8_t>(in.byte_item());
  for (int32_t j = 1; j <= ops; ++j) {
    pt.op_chain[j] = static_cast<uint16_t>(in.half_item());
    if (pt.op_chain[j] > ops) return false;
  }
  for (int32_t l = 0; l < LANGUAGES; ++l) pt.lang_op_count[l] = pt.lang_op_base[l] = 0;
  // Languages come in falling order and take their operations from the top. With ops = 10 and the
  // pairs (3, 4) and (0, 6), language 3 gets base 6 and language 0 gets base 0. No pair count is
  // stored: reading ends when r reaches 0, and c >= 1 guarantees progress.
  for (int32_t bound = LANGUAGES, r = ops; r > 0;) {
    const int32_t l = in.int_item();
    const int32_t c = in.int_item();
    if (in.cut_short() || !in_range(l, 0, bound - 1) || !in_range(c, 1, r)) return false;
    pt.lang_op_count[l] = c;
    r -= c;
    pt.lang_op_base[l] = r;
    bound = l;
  }
  // What was loaded is already in packed form.
  pt.trie_unpacked = false;

  // Items 35..37.
  const int32_t interaction = in.int_item();
  if (!in_range(interaction, INTERACT_BATCH, INTERACT_STOP)) return false;
  interaction_mode = interaction;
  const int32_t ident = in.int_item();
  if (!is_string(ident)) return false;
  spine.format_banner = ident;
  // The trailer is not zero, so a file that stops early or has slipped out of step fails here.
  if (in.int_item() != FORMAT_TRAILER) return false;
  return !in.cut_short();
}

}  // namespace

// Makes the identification, opens the file, gathers the items and prints a summary of each group,
// then writes everything through finish. The state is changed on the way: the free ring is sorted,
// the patterns are packed and the usage counts are updated.
void store_format() {
  // A format holds the outermost level only.
  if (save_stack.top != 0) {
    reset_output_target();
    print_error_head(msg::DUMP_IN_GROUP);
    set_help(help::DUMP_IN_GROUP);
    succumb();
  }
  // Made before the pool is written, because the identification is itself one of the stored
  // strings and a later item refers to it by number.
  const StrNumber ident = make_format_identification();
  // In batch mode the report goes to the log alone, otherwise to the terminal as well.
  printer.output_target = interaction_mode == INTERACT_BATCH ? OUT_LOG : OUT_BOTH;
  pack_job_file(msg::EXT_FORMAT);
  std::FILE* file;
  while ((file = open_output("wb")) == nullptr) ask_for_file_name(msg::FORMAT_FILE_NAME, msg::EXT_FORMAT);
  // Kept as a copy, since the name is needed again when the file is finished at the very end.
  const std::string file_name = transcript.output_file_name;
  put_string_fresh(msg::DUMP_BEGINNING);
  const StrNumber shown = make_string(file_name);
  put_string(shown);
  // The name was made a string only to print it; dropping it now keeps it out of the pool counts
  // written below.
  drop_string();
  put_string_fresh(msg::EMPTY_STRING);
  put_string(ident);

  FormatWriter w;
  // Items 1..11.
  for (int32_t v : {POOL_CHECK_SUM, WORD_MEMORY_BOTTOM, WORD_MEMORY_TOP, EQ_LAST, int32_t{NAME_HASH_PRIME},
                    int32_t{EXCEPTION_TABLE_SIZE}})
    w.put_int(v);
  // No string may be added from here on: later items hold string numbers, and the loader tests
  // them against the count written next.
  w.put_int(string_pool.used);
  w.put_int(string_pool.count);
  w.put_raw(runtime::input_code, 256);
  w.put_raw(runtime::output_code, 256);
  w.put_raw(string_pool.offsets, 4 * static_cast<size_t>(string_pool.count + 1));
  w.put_raw(string_pool.chars, static_cast<size_t>(string_pool.used));
  end_line();
  put_integer(string_pool.count);
  put_string(msg::DUMP_STRINGS);
  put_integer(string_pool.used);

  // Items 12..16: the free ring in address order, the used words between its blocks.
  sort_free_ring();
  runtime::AllocatorState& a = memory.allocator;
  // Read after the sort, because the loader expects the ring to start at its lowest block and rise
  // from there.
  const int32_t lo = a.low_top, rover = a.free_ring_start;
  w.put_int(lo);
  w.put_int(rover);
  int32_t p = WORD_MEMORY_BOTTOM, q = rover, dumped = 0, variable_used = 0;
  do {
    // For p = 0, q = 100 and a block of 50 words this writes words 0..101, counts 102 words dumped
    // and 100 used, and goes on from p = 150.
    w.put_words(p, q + 1);
    dumped += q + 2 - p;
    variable_used += q - p;
    p = q + block_size(q);
    q = ring_next(q);
  } while (q != rover);
  // Adds the stretch after the last free block. Word lo is written and counted as dumped but not
  // as used.
  variable_used += lo - p;
  dumped += lo + 1 - p;
  w.put_words(p, lo);
  const int32_t hi = a.high_bottom;
  w.put_int(hi);
  w.put_int(a.word_free_list);
  w.put_words(hi, WORD_MEMORY_TOP);
  dumped += WORD_MEMORY_TOP + 1 - hi;
  // All cells from hi to the top less those on the free list: 10 cells with 3 free give 7.
  const int32_t one_word_used = WORD_MEMORY_TOP + 1 - hi - one_word_free_length();
  a.variable_words_used = variable_used;
  a.one_word_cells_used = one_word_used;
  w.put_int(variable_used);
  w.put_int(one_word_used);
  end_line();
  put_integer(dumped);
  put_string(msg::DUMP_MEMORY);
  put_integer(variable_used);
  put_string(msg::DUMP_AMPERSAND);
  put_integer(one_word_used);

  // Items 17..23.
  put_compressed(w, EQ_FIRST_SAVED, EQ_INT_PARAMS, [](int32_t i, int32_t j) {
    return entry_command(i) == entry_command(j) && entry_level(i) == entry_level(j) &&
           entry_value(i) == entry_value(j);
  });
  // Compares whole words, since these entries have no command or level. A run never crosses from
  // the first part into this one, and the loader needs no mark between them.
  put_compressed(w, EQ_INT_PARAMS, EQ_LAST + 1, [](int32_t i, int32_t j) { return entry_word(i) == entry_word(j); });
  w.put_int(name_table.paragraph_end_entry);
  w.put_int(name_table.write_entry);
  const int32_t h = name_table.alloc_top;
  w.put_int(h);
  // Builds in a temporary word what take_name splits again: the string in the info half, the chain
  // link in the link half.
  auto name_word = [](int32_t entry) {
    MemoryWord nw;
    nw.set_info(name_table.text[entry]);
    nw.set_link(name_table.next[entry]);
    return nw;
  };
  for (int32_t entry = EQ_MULTI_NAMES; entry <= h; ++entry) {
    if (name_table.text[entry] == 0) continue;
    w.put_int(entry);
    w.put_word(name_word(entry));
  }
  // Above h the words are written without entry numbers, unused ones included, so the loader can
  // count along.
  for (int32_t entry = h + 1; entry < NAME_WORDS_END; ++entry) w.put_word(name_word(entry));
  w.put_int(name_table.count);
  end_line();
  put_integer(name_table.count);
  put_string(msg::DUMP_NAMES);

  // Items 24..27.
  w.put_int(font_store.next_free_word);
  w.put_raw(font_store.words, sizeof(FontWord) * static_cast<size_t>(font_store.next_free_word));
  w.put_int(font_store.last_font);
  for (int f = 0; f <= font_store.last_font; ++f) {
    const FontRecord& r = font_store.fonts[f];
    // Field by field rather than as a raw record, so the file does not depend on the padding or
    // order of FontRecord.
    for (int32_t v : {static_cast<int32_t>(r.checksum), r.size, r.design_size, r.param_count, r.hyphen_code,
                      r.skew_code, r.file_name, r.file_area})
      w.put_int(v);
    w.put_byte(r.low_char);
    w.put_byte(r.high_char);
    for (int32_t v : {r.info_origin, r.width_origin, r.height_origin, r.depth_origin, r.italic_origin,
                      r.program_origin, r.kern_origin, r.recipe_origin, r.param_origin, r.space_glue,
                      r.boundary_program})
      w.put_int(v);
    w.put_half(r.right_boundary);
    w.put_half(r.false_right_boundary);
    put_string_fresh(msg::EMPTY_STRING);
    put_escaped(prim::LOADFONT);
    put_escaped(name_table.text[EQ_FONT_NAMES + f]);
    put_string(msg::DUMP_FONT_EQUALS);
    put_file_name(r.file_name, r.file_area, msg::EMPTY_STRING);
    // The size is shown only for a font used at another size than it was designed for.
    if (r.size != r.design_size) {
      put_string(msg::DUMP_FONT_SIZE);
      put_fixed(r.size);
      put_string(msg::DUMP_FONT_PT);
    }
  }
  end_line();
  // The null font is left out of the reported figures, though its words and record are in the
  // file.
  put_integer(font_store.next_free_word - NULL_FONT_WORDS);
  put_string(msg::DUMP_FONT_WORDS);
  put_integer(font_store.last_font - EMPTY_FONT);
  put_plural(font_store.last_font - EMPTY_FONT, msg::DUMP_FONTS);

  // Items 28..34.
  const HyphenationState& hy = hyphenation;
  w.put_int(hy.exc_count);
  for (int32_t k = 0; k <= EXCEPTION_TABLE_SIZE; ++k) {
    if (hy.exc_word[k] == 0) continue;
    w.put_int(k);
    w.put_int(hy.exc_word[k]);
    w.put_int(hy.exc_positions[k]);
  }
  end_line();
  put_integer(hy.exc_count);
  put_plural(hy.exc_count, msg::DUMP_EXCEPTIONS);
  // Must run before the trie items below, which describe the packed form.
  pack_patterns();
  const PatternState& pt = patterns;
  w.put_int(pt.packed_top);
  for (int32_t j = 0; j <= pt.packed_top; ++j) w.put_half(pt.t_next[j]);
  for (int32_t j = 0; j <= pt.packed_top; ++j) w.put_half(pt.t_action[j]);
  w.put_raw(pt.t_char, static_cast<size_t>(pt.packed_top) + 1);
  w.put_int(pt.op_count);
  for (int32_t j = 1; j <= pt.op_count; ++j) w.put_byte(pt.op_back[j]);
  for (int32_t j = 1; j <= pt.op_count; ++j) w.put_byte(pt.op_value[j]);
  for (int32_t j = 1; j <= pt.op_count; ++j) w.put_half(pt.op_chain[j]);
  put_string_fresh(msg::DUMP_TRIE);
  put_integer(pt.packed_top);
  put_string(msg::DUMP_TRIE_HAS);
  put_integer(pt.op_count);
  put_plural(pt.op_count, msg::DUMP_TRIE_OPS);
  put_string(msg::DUMP_TRIE_OUT_OF);
  put_integer(PATTERN_OP_TABLE_SIZE);
  // Falling order, without languages that have no operations, is what the loader relies on to work
  // out each base.
  for (int32_t l = LANGUAGES - 1; l >= 0; --l) {
    if (pt.lang_op_count[l] == 0) continue;
    put_string_fresh(msg::DUMP_LANGUAGE_INDENT);
    put_integer(pt.lang_op_count[l]);
    put_string(msg::DUMP_FOR_LANGUAGE);
    put_integer(l);
    w.put_int(l);
    w.put_int(pt.lang_op_count[l]);
  }

  // Items 35..37.
  w.put_int(interaction_mode);
  w.put_int(ident);
  w.put_int(FORMAT_TRAILER);
  // The equivalents are already written, so this affects the rest of this run and not the format.
  set_int_par(IPAR_TRACE_STATISTICS, 0);
  // The collected bytes reach the file only here; if that fails, the run is recorded as fatal.
  if (!w.finish(file, file_name.c_str())) run_history = HISTORY_FATAL;
}

// Prints one and the same message whichever check refused the data, in addition to anything
// reported for a table limit. The bytes must stay in place until the call returns.
bool load_format_bytes(const uint8_t* data, std::size_t size) {
  FormatReader in(data, size);
  if (read_format(in)) return true;
  std::printf("%s\n", "(Fatal format file error; I'm stymied)");
  return false;
}

bool load_format(std::FILE* file) {
  // The whole file is read at once; a format is a trusted product of the build, a few hundred
  // kilobytes long.
  const std::vector<uint8_t> bytes = runtime::read_dump_file(file);
  // The vector outlives the call, so the reader's view of its bytes holds for the whole load.
  return load_format_bytes(bytes.data(), bytes.size());
}

}  // namespace zav
