// Base files: dumping the state of an initializing run and loading it again. The layout is
// stated in base_layout.h.
#include "fontengine/base_file.h"

#include <string>

#include "fontengine/base_layout.h"
#include "fontengine/errors.h"
#include "fontengine/internals.h"
#include "fontengine/main_body.h"
#include "fontengine/memory.h"
#include "fontengine/print.h"
#include "fontengine/string_pool.h"
#include "fontengine/strings/base_file.h"
#include "fontengine/strings/pool.h"
#include "fontengine/symbols.h"
#include "fontengine/transcript.h"
#include "fontengine/variables.h"
#include "fontengine/vocabulary.h"
#include "pathsearch/path_search.h"
#include "runtime/input_file.h"
#include "runtime/line_input.h"
#include "runtime/output_file.h"
#include "runtime/process_entry.h"

namespace vl {

static_assert(sizeof(MemoryWord) == 8, "a word item is 8 bytes");

// ---- Item 10: the pool as words -------------------------------------------------------------

int32_t pool_word_count(int32_t used) {
  if (used < 4) return 1;
  return (used - 1) / 4 + 1;  // the words at 0, 4, ... below used - 4, and the one at used - 4
}

namespace {

// Position k of each pool word, in the order written.
template <class Each>
void for_each_pool_word(int32_t used, Each each) {
  if (used < 4) {
    each(0);
    return;
  }
  for (int32_t k = 0; k + 4 < used; k += 4) each(k);
  each(used - 4);
}

}  // namespace

void put_pool_words(runtime::DumpWriter& out, const uint8_t* chars, int32_t used) {
  for_each_pool_word(used, [&](int32_t k) {
    // Unsigned, so that a byte of 128 or more packs without overflow; a short pool is padded.
    uint32_t word = 0;
    for (int32_t j = 0; j < 4; ++j) word = (word << 8) | (k + j < used ? chars[k + j] : 0u);
    out.put_raw(&word, 4);
  });
}

void get_pool_words(runtime::DumpReader& in, uint8_t* chars, int32_t used) {
  for_each_pool_word(used, [&](int32_t k) {
    uint32_t word = 0;
    in.raw(&word, 4);
    for (int32_t j = 0; j < 4; ++j)
      if (k + j < used) chars[k + j] = static_cast<uint8_t>(word >> (24 - 8 * j));
  });
}

namespace {

constexpr int32_t LOWEST_MEMORY_ADDRESS = 0;

// The extension the loader looks for: the last four characters of the default base name.
std::string base_extension() {
  const std::string& name = runtime::default_dump_name;
  return name.substr(name.size() - 4);
}

// The identification: the opening remark, the job name, a blank and the date as y.m.d.
StrNumber make_base_identification() {
  const int remembered = printer.output_target;
  printer.output_target = OUT_NEW_STRING;
  put_string(msg::BASE_IDENT_OPEN);
  put_string(transcript.job_name);
  put_char(' ');
  put_integer(round_fixed(internal(INT_YEAR)) % 100);
  put_char('.');
  put_integer(round_fixed(internal(INT_MONTH)));
  put_char('.');
  put_integer(round_fixed(internal(INT_DAY)));
  put_char(')');
  printer.output_target = remembered;
  const StrNumber s = close_string();
  string_pool.string_refs[s] = STRING_PERMANENT;
  return s;
}

void put_symbol(runtime::DumpWriter& w, int32_t p) {
  const SymbolEntry& e = symbols.entries[p];
  w.put_int(e.name_string);
  w.put_int(e.chain_next);
  w.put_int(e.command_code);
  w.put_int(e.meaning);
}

// Whether symbol p differs from an unused one (a one-character symbol may have a meaning
// without a name: the name of character 0 is string 0).
bool symbol_in_use(int32_t p) {
  const SymbolEntry& e = symbols.entries[p];
  return e.name_string != 0 || e.command_code != CMD_VAR_TAG || e.meaning != NULL_POINTER;
}

}  // namespace

void write_base_items(runtime::DumpWriter& w, int32_t identification) {
  // Items 1..6: the build and its sizes.
  for (int32_t v : {POOL_CHECK_SUM, LOWEST_MEMORY_ADDRESS, WORD_MEMORY_TOP, int32_t{HASH_SIZE}, int32_t{HASH_PRIME},
                    int32_t{MAX_OPEN_INPUT_FILES}})
    w.put_int(v);

  // Items 7..10: the strings.
  const StringPoolState& sp = string_pool;
  w.put_int(sp.pool_used);
  w.put_int(sp.string_count);
  w.put_raw(sp.string_offsets, 4 * static_cast<size_t>(sp.string_count + 1));
  put_pool_words(w, sp.pool_chars, sp.pool_used);
  end_line();
  put_integer(sp.string_count);
  put_string(msg::DUMP_STRINGS);
  put_integer(sp.pool_used);

  // Items 11..17: the memory, its free ring in address order.
  sort_free_ring();
  const runtime::AllocatorState& a = memory.allocator;
  const int32_t lo = a.low_top, rover = a.free_ring_start;
  w.put_int(lo);
  w.put_int(rover);
  int32_t p = LOWEST_MEMORY_ADDRESS, q = rover, dumped = 0;
  do {
    w.put_words(memory.words, p, q + 1);
    dumped += q + 2 - p;
    p = q + block_size(q);
    q = ring_next(q);
  } while (q != rover);
  w.put_words(memory.words, p, lo);
  dumped += lo + 1 - p;
  w.put_int(a.high_bottom);
  w.put_int(a.word_free_list);
  w.put_words(memory.words, a.high_bottom, WORD_MEMORY_TOP);
  dumped += WORD_MEMORY_TOP + 1 - a.high_bottom;
  w.put_int(a.variable_words_used);
  w.put_int(a.one_word_cells_used);
  end_line();
  put_integer(dumped);
  put_string(msg::DUMP_MEMORY);
  put_integer(a.variable_words_used);
  put_char('&');
  put_integer(a.one_word_cells_used);

  // Items 18..21: the symbols.
  const int32_t h = symbols.hash_spare_cursor;
  w.put_int(h);
  for (int32_t s = 1; s <= h; ++s) {
    if (!symbol_in_use(s) && s != h) continue;
    w.put_int(s);
    put_symbol(w, s);
  }
  for (int32_t s = h + 1; s <= LAST_SYMBOL; ++s) put_symbol(w, s);
  w.put_int(symbols.symbol_count);
  end_line();
  put_integer(symbols.symbol_count);
  put_string(msg::DUMP_SYMBOLS);

  // Items 22..29.
  w.put_int(internals.internal_count);
  for (int k = 1; k <= internals.internal_count; ++k) {
    w.put_int(internals.internal_value[k]);
    w.put_int(internals.internal_name[k]);
  }
  w.put_int(main_state.start_symbol);
  w.put_int(interaction_mode);
  w.put_int(identification);
  w.put_int(vocabulary.begin_group_symbol);
  w.put_int(vocabulary.end_group_symbol);
  w.put_int(variables.serial_counter);
  w.put_int(BASE_TRAILER);
}

void dump_base() {
  const StrNumber identification = make_base_identification();
  printer.output_target = interaction_mode == INTERACT_BATCH ? OUT_LOG : OUT_BOTH;
  // The extension is the one the loader looks for.
  const std::string ext = base_extension();
  set_tried_name(string_text(transcript.job_name), ext);
  const StrNumber ext_string = make_string(ext.c_str());
  runtime::OpenedOutput out;
  while ((out = runtime::open_output_file(last_tried_name(), "w+b")).file == nullptr)
    ask_for_file_name(msg::BASE_FILE_NAME, ext_string);
  delete_string_ref(ext_string);
  put_string_fresh(msg::DUMP_BEGINNING);
  for (char c : out.name) put_char(static_cast<uint8_t>(c));
  put_new_line();
  put_string(identification);

  runtime::DumpWriter w;
  write_base_items(w, identification);
  internals.internal_value[INT_TRACE_STATS] = 0;
  if (!w.finish(out.file, out.name.c_str())) run_history = HISTORY_FATAL;
}

// ---- Finding the file ----------------------------------------------------------------------

namespace {

// Opens `name` (cut so that it stays within the name buffer) with the extension on the base
// path.
std::FILE* open_base(const std::string& name, const std::string& ext) {
  const size_t room = FILE_NAME_LIMIT - 1 - ext.size();
  return runtime::open_input_file(name.substr(0, room) + ext, pathsearch::FILE_KIND_BASE, "rb").file;
}

}  // namespace

std::FILE* find_base_file() {
  uint8_t* buffer = runtime::input_buffer;
  int32_t& loc = runtime::first_line_start;
  const std::string ext = base_extension();
  if (buffer[loc] == '&') {
    ++loc;
    int32_t j = loc;
    buffer[runtime::buffer_last] = ' ';
    while (buffer[j] != ' ') ++j;
    const std::string name(reinterpret_cast<const char*>(buffer) + loc, static_cast<size_t>(j - loc));
    // The name is used up whether or not its base is found: the rest of the line is what the
    // run reads.
    loc = j;
    if (std::FILE* f = open_base(name, ext)) return f;
    std::printf("%s%s\n", "Sorry, I can't find that base;", " will try the default.");
    std::fflush(stdout);
  }
  const std::string& fallback = runtime::default_dump_name;
  if (std::FILE* f = open_base(fallback.substr(1, fallback.size() - 5), ext)) return f;
  std::printf("%s\n", "I can't find the default base file!");
  return nullptr;
}

// ---- Loading -------------------------------------------------------------------------------

namespace {

bool in_range(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

bool is_string(int32_t s) { return s >= 0 && s < string_pool.string_count; }

bool read_symbol_entry(runtime::DumpReader& in, int32_t p) {
  SymbolEntry e;
  e.name_string = in.int_item();
  e.chain_next = in.int_item();
  e.command_code = in.int_item();
  e.meaning = in.int_item();
  if (!is_string(e.name_string)) return false;
  if (e.chain_next != 0 && !in_range(e.chain_next, FIRST_HASHED_SYMBOL, LAST_HASHED_SYMBOL)) return false;
  if (!base_command_code_fits(e.command_code)) return false;
  if (!in_range(e.meaning, 0, WORD_MEMORY_TOP)) return false;
  symbols.entries[p] = e;
  return true;
}

// No hash chain runs in a circle (a lookup would follow it for ever).
bool hash_chains_end() {
  // 0: not seen; 1: on the chain being followed; 2: known to end.
  static uint8_t state[LAST_SYMBOL + 1];
  for (uint8_t& s : state) s = 0;
  for (int32_t start = FIRST_HASHED_SYMBOL; start <= LAST_HASHED_SYMBOL; ++start) {
    int32_t p = start;
    while (p != 0 && state[p] == 0) {
      state[p] = 1;
      p = symbols.entries[p].chain_next;
    }
    if (p != 0 && state[p] == 1) return false;
    for (p = start; p != 0 && state[p] == 1; p = symbols.entries[p].chain_next) state[p] = 2;
  }
  return true;
}

bool read_base(runtime::DumpReader& in) {
  // Items 1..6: this build's check sum and sizes.
  for (int32_t v : {POOL_CHECK_SUM, LOWEST_MEMORY_ADDRESS, WORD_MEMORY_TOP, int32_t{HASH_SIZE}, int32_t{HASH_PRIME},
                    int32_t{MAX_OPEN_INPUT_FILES}})
    if (in.int_item() != v) return false;

  // Items 7..10: the strings, all of them permanent. The pool's own strings must be there.
  StringPoolState& sp = string_pool;
  const int32_t pool_used = in.int_item();
  if (pool_used < 0) return false;
  if (pool_used > POOL_CAPACITY) return runtime::refuse_for_limit("string pool size");
  const int32_t strings = in.int_item();
  if (strings < 0) return false;
  if (strings > STRING_LIMIT) return runtime::refuse_for_limit("max strings");
  if (strings < 256 + POOL_FILE_STRINGS) return false;
  in.raw(sp.string_offsets, 4 * static_cast<size_t>(strings + 1));
  if (in.cut_short() || sp.string_offsets[strings] != pool_used) return false;
  for (int32_t s = 0; s < strings; ++s)
    if (!in_range(sp.string_offsets[s], 0, sp.string_offsets[s + 1])) return false;
  get_pool_words(in, sp.pool_chars, pool_used);
  for (int32_t s = 0; s < strings; ++s) sp.string_refs[s] = STRING_PERMANENT;
  sp.string_count = sp.initial_string_count = sp.max_string_count = strings;
  sp.pool_used = sp.initial_pool_used = sp.max_pool_used = pool_used;

  // Items 11..17: the memory.
  runtime::AllocatorState& a = memory.allocator;
  const int32_t lo = in.int_item();
  const int32_t rover = in.int_item();
  if (!in_range(lo, BASE_LOWEST_LOW_TOP, BASE_HIGHEST_LOW_TOP) || !in_range(rover, BASE_LOWEST_ROVER, lo))
    return false;
  int32_t p = LOWEST_MEMORY_ADDRESS, q = rover;
  do {
    in.words(memory.words, p, q + 1);
    if (in.cut_short()) return false;
    // Sizes are unsigned: a negative one is a huge block that no area holds.
    const uint32_t size = static_cast<uint32_t>(block_size(q));
    const int32_t next = ring_next(q);
    if (!is_free_block(q) || size < BASE_MIN_FREE_BLOCK || int64_t{q} + size > lo) return false;
    if (next != rover && !(q + 1 < next && next <= lo && int64_t{q} + size <= next)) return false;
    p = q + static_cast<int32_t>(size);
    q = next;
  } while (q != rover);
  in.words(memory.words, p, lo);
  if (in.cut_short()) return false;
  // The backward links mirror the forward ones, and the word after a free block is either
  // the next block of the ring or no free block at all (the allocator merges what follows).
  q = rover;
  do {
    const int32_t next = ring_next(q);
    if (ring_prev(next) != q) return false;
    const int32_t after = q + block_size(q);
    if (after != next && is_free_block(after)) return false;
    q = next;
  } while (q != rover);
  const int32_t hi = in.int_item();
  const int32_t avail = in.int_item();
  if (!in_range(hi, lo + 1, BASE_HIGHEST_HIGH_BOTTOM) || !in_range(avail, 0, WORD_MEMORY_TOP)) return false;
  if (avail != NULL_POINTER && avail < hi) return false;
  in.words(memory.words, hi, WORD_MEMORY_TOP);
  const int32_t variable_used = in.int_item();
  const int32_t one_word_used = in.int_item();
  if (in.cut_short()) return false;
  a.low_top = lo;
  a.free_ring_start = rover;
  a.high_bottom = hi;
  a.high_top = WORD_MEMORY_TOP;
  a.word_free_list = avail;
  a.variable_words_used = variable_used;
  a.one_word_cells_used = one_word_used;

  // Items 18..21: the symbols. Those up to h that the file does not list are unused.
  const int32_t h = in.int_item();
  if (!in_range(h, 1, BASE_HIGHEST_COLLISION)) return false;
  for (int32_t s = 1; s <= h; ++s) symbols.entries[s] = SymbolEntry{0, 0, CMD_VAR_TAG, NULL_POINTER};
  for (int32_t last = 0; last != h;) {
    const int32_t s = in.int_item();
    if (in.cut_short() || s <= last || s > h || !read_symbol_entry(in, s)) return false;
    last = s;
  }
  for (int32_t s = h + 1; s <= LAST_SYMBOL; ++s)
    if (!read_symbol_entry(in, s)) return false;
  if (in.cut_short() || !hash_chains_end()) return false;
  symbols.hash_spare_cursor = h;
  symbols.symbol_count = in.int_item();

  // Items 22..23: the internal quantities; every internal a symbol names exists.
  const int32_t n = in.int_item();
  if (!in_range(n, BUILTIN_INTERNALS, MAX_INTERNALS)) return false;
  for (int k = 1; k <= n; ++k) {
    internals.internal_value[k] = in.int_item();
    internals.internal_name[k] = in.int_item();
    if (!is_string(internals.internal_name[k])) return false;
  }
  internals.internal_count = n;
  for (int32_t s = 1; s <= LAST_SYMBOL; ++s)
    if (command_code(s) % OUTER_FLAG == VCMD_INTERNAL && !in_range(meaning(s), 1, n)) return false;

  // Items 24..29.
  const int32_t start_symbol = in.int_item();
  if (!in_range(start_symbol, 0, BASE_HIGHEST_START_SYMBOL)) return false;
  main_state.start_symbol = start_symbol;
  const int32_t interaction = in.int_item();
  if (!in_range(interaction, INTERACT_BATCH, INTERACT_STOP)) return false;
  interaction_mode = interaction;
  const int32_t identification = in.int_item();
  if (!is_string(identification)) return false;
  transcript.base_identification = identification;
  const int32_t begin_group = in.int_item();
  const int32_t end_group = in.int_item();
  if (!in_range(begin_group, 1, BASE_HIGHEST_GROUP_SYMBOL) || !in_range(end_group, 1, BASE_HIGHEST_GROUP_SYMBOL))
    return false;
  vocabulary.begin_group_symbol = begin_group;
  vocabulary.end_group_symbol = end_group;
  variables.serial_counter = in.int_item();
  if (in.int_item() != BASE_TRAILER) return false;
  return !in.cut_short();
}

}  // namespace

bool load_base_bytes(const uint8_t* data, std::size_t size) {
  runtime::DumpReader in(data, size);
  if (read_base(in)) return true;
  std::printf("%s\n", "(Fatal base file error; I'm stymied)");
  return false;
}

bool load_base(std::FILE* file) {
  // The whole file is read at once: a base is a product of the build, a few megabytes at most.
  const std::vector<uint8_t> bytes = runtime::read_dump_file(file);
  return load_base_bytes(bytes.data(), bytes.size());
}

}  // namespace vl
