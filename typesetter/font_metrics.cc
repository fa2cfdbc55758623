/*
 * Loads font metric files into one shared array of font words and answers questions about the
 * loaded fonts. A request first searches the fonts already present; otherwise the whole file is
 * read into a buffer, its size words are checked, origins are computed for the tables, and each
 * table is validated while it is copied in above the words in use. The free-word index and the
 * last font number move only after the whole file has passed, so a refused file leaves no font
 * behind. The remaining functions work on loaded fonts: parameter access, identifier names, a step
 * limit for ligature programs, and character nodes with their missing-character warning.
 */
#include "typesetter/font_metrics.h"

#include <cstdio>

#include "pathsearch/path_search.h"
#include "runtime/byte_io.h"
#include "runtime/input_file.h"
#include "typesetter/display.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/name_table.h"
#include "typesetter/nodes.h"
#include "typesetter/print.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/font_metrics.h"
#include "typesetter/strings/print.h"
#include "typesetter/transcript.h"

namespace zav {

// Tables of all fonts share `words`; a font's record holds origins into it, and everything from
// `next_free_word` up is free to be overwritten by the next load.
FontStoreState font_store;

namespace mtr = runtime::mtr;

void init_font_store() {
  for (int32_t k = 0; k < NULL_FONT_WORDS; ++k) font_store.words[k] = FontWord{};
  font_store.next_free_word = NULL_FONT_WORDS;
  font_store.last_font = EMPTY_FONT;
  for (FontRecord& r : font_store.fonts) r = FontRecord{};
  FontRecord& null_font = font_store.fonts[EMPTY_FONT];
  null_font.file_name = msg::NULL_FONT_NAME;
  null_font.file_area = msg::EMPTY_STRING;
  null_font.hyphen_code = '-';
  null_font.skew_code = -1;
  null_font.param_origin = -1;  // parameters 1..7 are words 0..6
}

// A negative spec is a magnification in thousandths: a 10pt design size (655360) with -1200 gives
// 655360 * 1200 / 1000 = 786432, which is 12pt. The product is formed in 64 bits because it can
// exceed 32, and the caller must check the range before narrowing it.
int64_t requested_size(Fixed16 design_size, int32_t size_spec) {
  if (size_spec == SIZE_DESIGN) return design_size;
  if (size_spec >= 0) return size_spec;
  return int64_t{design_size} * -int64_t{size_spec} / 1000;
}

namespace {

// The request as the messages show it: " at 20.0pt", " scaled 2000", or nothing.
void put_size_request(int32_t size_spec) {
  if (size_spec >= 0) {
    put_string(msg::FONT_AT);
    put_fixed(size_spec);
    put_string(msg::FONT_PT);
  } else if (size_spec != SIZE_DESIGN) {
    put_string(msg::FONT_SCALED);
    // Negating INT32_MIN gives 2147483648, which does not fit, so it is shown as INT32_MAX.
    put_integer(static_cast<int32_t>(-int64_t{size_spec} > INT32_MAX ? INT32_MAX : -int64_t{size_spec}));
  }
}

void report_font_error(int32_t cs, StrNumber name, StrNumber area, int32_t size_spec, StrNumber remark,
                       std::span<const int32_t> help) {
  print_error_head(msg::FONT_HEAD);
  put_control_sequence_plain(cs);
  put_char('=');
  put_file_name(name, area, msg::EMPTY_STRING);
  put_size_request(size_spec);
  put_string(remark);
  set_help(help);
  report_error();
}

// A view of the file's bytes that knows its length in words.
struct FileWords {
  const uint8_t* bytes;
  int32_t words;  // whole words present
  // There is no bounds check here; load_font_metrics must first have shown that the total word
  // count does not exceed `words`.
  mtr::Word word(int32_t k) const {
    const uint8_t* p = bytes + 4 * static_cast<size_t>(k);
    return {p[0], p[1], p[2], p[3]};
  }
};

// Everything a load needs to know while it checks the file; `bad` ends it.
struct Loader {
  mtr::Sizes s{};
  int32_t low = 0, high = 0;
  int32_t m = 0;  // the first word of the new font
  FontRecord r;

  // A first info byte of zero, the width index, marks a code inside the range that has no
  // character. The info words must be stored before this is called.
  bool exists(int32_t c) const {
    return c >= low && c <= high && font_store.words[r.info_origin + c].byte(0) > 0;
  }

  // Checks and stores the file; false when it is bad.
  bool read(const FileWords& file, int32_t size_spec) {
    int32_t k = mtr::SIZE_WORDS;
    // Header.
    if (s[mtr::SIZE_HEADER_WORDS] < mtr::HEADER_MIN_WORDS) return false;
    r.checksum = mtr::value_of(file.word(k + mtr::HEADER_CHECKSUM));
    const mtr::Word ds = file.word(k + mtr::HEADER_DESIGN_SIZE);
    // A first byte above 127 would make the design size negative.
    if (ds[0] > 127) return false;
    // The file keeps 20 fraction bits and memory keeps 16, so the low four bits are dropped. Bytes
    // 0, 160, 0, 0 give 160 * 256 * 16 = 655360, which is 10pt.
    const int32_t design = ((ds[0] * 256 + ds[1]) * 256 + ds[2]) * 16 + ds[3] / 16;
    if (design < FIXED_ONE) return false;
    // Header words beyond the two read above are skipped.
    k += s[mtr::SIZE_HEADER_WORDS];
    r.design_size = design;
    const int64_t size = requested_size(design, size_spec);
    // A size of 2048 points or more would leave the fix-word scaling without a divisor.
    if (size < 0 || size >= SCALED_SIZE_LIMIT) return false;
    r.size = static_cast<Fixed16>(size);

    // Char info: every index inside its table, every tag's argument valid, no chain cycle.
    const int32_t n_widths = s[mtr::SIZE_WIDTHS], n_heights = s[mtr::SIZE_HEIGHTS],
                  n_depths = s[mtr::SIZE_DEPTHS], n_italics = s[mtr::SIZE_ITALICS],
                  n_lig_kern = s[mtr::SIZE_LIG_KERN], n_kerns = s[mtr::SIZE_KERNS],
                  n_ext = s[mtr::SIZE_EXTENSIBLES], n_params = s[mtr::SIZE_PARAMS];
    for (int32_t c = low; c <= high; ++c, ++k) {
      const mtr::Word w = file.word(k);
      // Stored before the checks because the chain walk for later codes reads the words of lower
      // codes from here.
      font_store.words[r.info_origin + c] = FontWord::of_bytes(w);
      const mtr::CharInfo ci = mtr::unpack_char_info(w);
      if (ci.width_index >= n_widths || ci.height_index >= n_heights || ci.depth_index >= n_depths ||
          ci.italic_index >= n_italics)
        return false;
      if (ci.tag == mtr::TAG_LIGKERN && ci.tag_arg >= n_lig_kern) return false;
      if (ci.tag == mtr::TAG_EXTENSIBLE && ci.tag_arg >= n_ext) return false;
      if (ci.tag == mtr::TAG_CHAIN) {
        // A loop is caught at its highest code, when its other members are already stored. If 65
        // points to 66 and 66 to 65, code 65 passes since 66 is not yet known; at 66 the walk goes
        // to 65, returns to 66 and the file is refused.
        int32_t d = ci.tag_arg;
        if (d < low || d > high) return false;
        // Codes below c were checked already, so this walk ends.
        while (d < c) {
          const mtr::CharInfo dc = mtr::unpack_char_info(font_store.words[r.info_origin + d].bytes());
          if (dc.tag != mtr::TAG_CHAIN) break;
          d = dc.tag_arg;
        }
        if (d == c) return false;
      }
    }

    // Widths, heights, depths and italic corrections, scaled.
    const mtr::FixWordScaler scaler(r.size);
    const int32_t dims = n_widths + n_heights + n_depths + n_italics;
    // The four tables lie back to back both in the file and in the store, so one loop from
    // `width_origin` fills them all.
    for (int32_t j = 0; j < dims; ++j, ++k) {
      Fixed16 v = 0;
      if (!scaler.scale(file.word(k), v)) return false;
      font_store.words[r.width_origin + j] = FontWord::of_fixed(v);
    }
    // Entry 0 of each table is zero; an empty table has no entry 0 to test.
    for (const auto& [origin, count] : {std::pair{r.width_origin, n_widths}, std::pair{r.height_origin, n_heights},
                                        std::pair{r.depth_origin, n_depths}, std::pair{r.italic_origin, n_italics}})
      if (count > 0 && font_store.words[origin].fixed() != 0) return false;

    // The ligature/kern program.
    int32_t boundary_char = NO_CHAR;
    // Stands for no boundary program: table sizes are at most 32767, so this value can never be
    // below `n_lig_kern` in the test at the end.
    int32_t boundary_start = 32767;
    mtr::LigKernStep last{};
    for (int32_t j = 0; j < n_lig_kern; ++j, ++k) {
      const mtr::Word w = file.word(k);
      font_store.words[r.program_origin + j] = FontWord::of_bytes(w);
      const mtr::LigKernStep st = mtr::unpack_step(w);
      last = st;
      // Such a step is no ordinary instruction but carries the index of another step, so only that
      // target is checked. In the first step it may also name the boundary character, in the last
      // one the start of the boundary program.
      if (st.skip > mtr::SKIP_STOP) {
        if (mtr::step_target(st) >= n_lig_kern) return false;
        if (st.skip == mtr::SKIP_BOUNDARY && j == 0) boundary_char = st.next_char;
        continue;
      }
      // The boundary character may be matched without being a character of the font.
      if (st.next_char != boundary_char && !exists(st.next_char)) return false;
      if (!mtr::is_kern(st)) {
        if (!exists(st.remainder)) return false;
      } else if (mtr::kern_index(st) >= n_kerns) {
        return false;
      }
      // The step that follows must lie inside the program. With 10 steps, step 8 with skip 0 leads
      // to step 9, but skip 1 would lead to step 10 and is refused.
      if (st.skip < mtr::SKIP_STOP && j + st.skip + 1 >= n_lig_kern) return false;
    }
    if (n_lig_kern > 0 && last.skip == mtr::SKIP_BOUNDARY) boundary_start = mtr::step_target(last);

    // Kerns, scaled.
    for (int32_t j = 0; j < n_kerns; ++j, ++k) {
      Fixed16 v = 0;
      if (!scaler.scale(file.word(k), v)) return false;
      // `kern_origin` was lowered by the bias, so adding it back puts kern 0 right after the
      // ligature program.
      font_store.words[r.kern_origin + KERN_INDEX_BIAS + j] = FontWord::of_fixed(v);
    }

    // Extensible recipes: every piece present is a character of the font.
    for (int32_t j = 0; j < n_ext; ++j, ++k) {
      const mtr::Word w = file.word(k);
      font_store.words[r.recipe_origin + j] = FontWord::of_bytes(w);
      const mtr::ExtRecipe e = mtr::unpack_recipe(w);
      // Zero means that a top, middle or bottom piece is absent; the repeated piece is required.
      if ((e.top != 0 && !exists(e.top)) || (e.middle != 0 && !exists(e.middle)) ||
          (e.bottom != 0 && !exists(e.bottom)) || !exists(e.repeat))
        return false;
    }

    // Parameters: the slant unscaled, the others scaled; missing ones up to 7 are zero.
    for (int32_t n = 1; n <= n_params; ++n, ++k) {
      const mtr::Word w = file.word(k);
      Fixed16 v = 0;
      if (n == mtr::PARAM_SLANT) {
        // The slant is a plain ratio that does not grow with the size. Its first byte carries the
        // sign: bytes 255, 252, 0, 0 give (-65536 + 64512) * 16 = -16384, or -0.25.
        const int32_t b0 = w[0] > 127 ? w[0] - 256 : w[0];
        v = ((b0 * 65536 + w[1] * 256 + w[2]) * 16) + w[3] / 16;
      } else if (!scaler.scale(w, v)) {
        return false;
      }
      font_store.words[r.param_origin + n] = FontWord::of_fixed(v);
    }
    // These words are not in the file; `needed` in load_font_metrics has already counted them.
    for (int32_t n = n_params + 1; n <= mtr::PARAM_COUNT_MIN; ++n)
      font_store.words[r.param_origin + n] = FontWord{};
    r.param_count = n_params > mtr::PARAM_COUNT_MIN ? n_params : mtr::PARAM_COUNT_MIN;

    r.boundary_program = boundary_start < n_lig_kern ? r.program_origin + boundary_start : NO_PROGRAM;
    r.right_boundary = r.false_right_boundary = boundary_char;
    // When the font really has this character, the false boundary is switched off and only
    // `right_boundary` keeps the code.
    if (exists(boundary_char)) r.false_right_boundary = NO_CHAR;
    return true;
  }
};

// Reads the whole file into the store's buffer; the number of bytes read.
size_t read_whole_file(std::FILE* f) {
  runtime::FileSource source(f);
  runtime::ByteReader reader(source);
  reader.get_bytes(font_store.file_bytes, sizeof font_store.file_bytes);
  return static_cast<size_t>(reader.offset());
}

}  // namespace

// Returns the new font's number, or EMPTY_FONT after reporting why the load failed. The file is
// closed on every path once it has been opened.
int load_font_metrics(int32_t cs, StrNumber name, StrNumber area, int32_t size_spec) {
  pack_name(name, area, msg::EXT_MTR);
  runtime::OpenedInput in = runtime::open_input_file(packed_name(), pathsearch::FILE_KIND_MTR, "rb");
  if (in.file == nullptr) {
    report_font_error(cs, name, area, size_spec, msg::FONT_NOT_FOUND, help::FONT_NOT_LOADABLE);
    return EMPTY_FONT;
  }
  const size_t length = read_whole_file(in.file);
  // A partial word at the end of the file is not counted.
  const FileWords file{font_store.file_bytes, static_cast<int32_t>(length / 4)};

  Loader ld;
  bool good = file.words >= mtr::SIZE_WORDS;
  for (int j = 0; good && j < mtr::SIZE_FIELDS; ++j) {
    const uint8_t* p = font_store.file_bytes + 2 * j;
    // Sizes are two bytes, high byte first, and a set top bit is refused, so each lies in
    // 0..32767.
    if (p[0] > 127) good = false;
    ld.s[j] = p[0] * 256 + p[1];
  }
  if (good) {
    ld.low = ld.s[mtr::SIZE_LOW_CHAR];
    ld.high = ld.s[mtr::SIZE_HIGH_CHAR];
    if (ld.low > ld.high + 1 || ld.high > mtr::MAX_CODE) good = false;
    // A font without characters may have its low code one past the largest code. It becomes the
    // range 1..0, still empty, in `s` too because the length check reads it there.
    if (ld.low > mtr::MAX_CODE) {
      ld.low = ld.s[mtr::SIZE_LOW_CHAR] = 1;
      ld.high = ld.s[mtr::SIZE_HIGH_CHAR] = 0;
    }
    // The file must be as long as its size words say.
    if (ld.s[mtr::SIZE_TOTAL_WORDS] != mtr::implied_total_words(ld.s) || ld.s[mtr::SIZE_TOTAL_WORDS] > file.words)
      good = false;
  }
  if (good) {
    const int32_t n_params = ld.s[mtr::SIZE_PARAMS];
    // The size words and the header are not kept, but parameters are padded to the minimum: a file
    // with 2 of them needs 5 words more.
    const int32_t needed = ld.s[mtr::SIZE_TOTAL_WORDS] - mtr::SIZE_WORDS - ld.s[mtr::SIZE_HEADER_WORDS] +
                           (n_params < mtr::PARAM_COUNT_MIN ? mtr::PARAM_COUNT_MIN - n_params : 0);
    if (font_store.last_font == MAX_FONT || font_store.next_free_word + needed > FONT_WORDS_SIZE) {
      std::fclose(in.file);
      report_font_error(cs, name, area, size_spec, msg::FONT_NO_ROOM, help::FONT_NO_ROOM);
      return EMPTY_FONT;
    }
    ld.m = font_store.next_free_word;
    FontRecord& r = ld.r;
    // Origins are biased so that codes and parameter numbers index directly. With `m` 1000 and
    // codes 65..90, `info_origin` is 935: code 65 is at word 1000 and the widths start at 935 + 91
    // = 1026. Likewise `param_origin` is one below the first parameter, as these count from 1.
    r.info_origin = ld.m - ld.low;
    r.width_origin = r.info_origin + ld.high + 1;
    r.height_origin = r.width_origin + ld.s[mtr::SIZE_WIDTHS];
    r.depth_origin = r.height_origin + ld.s[mtr::SIZE_HEIGHTS];
    r.italic_origin = r.depth_origin + ld.s[mtr::SIZE_DEPTHS];
    r.program_origin = r.italic_origin + ld.s[mtr::SIZE_ITALICS];
    r.kern_origin = r.program_origin + ld.s[mtr::SIZE_LIG_KERN] - KERN_INDEX_BIAS;
    r.recipe_origin = r.kern_origin + KERN_INDEX_BIAS + ld.s[mtr::SIZE_KERNS];
    r.param_origin = r.recipe_origin + ld.s[mtr::SIZE_EXTENSIBLES] - 1;
    good = ld.read(file, size_spec);
    if (good) {
      const int f = font_store.last_font + 1;
      r.hyphen_code = int_par(IPAR_HYPHEN_CODE_DEFAULT);
      r.skew_code = int_par(IPAR_SKEW_CODE_DEFAULT);
      r.file_name = name;
      r.file_area = area;
      r.low_char = ld.low;
      r.high_char = ld.high;
      font_store.fonts[f] = r;
      // From here on the words belong to the font; `needed` includes the zero padding.
      font_store.next_free_word += needed;
      font_store.last_font = f;
      std::fclose(in.file);
      return f;
    }
  }
  report_font_error(cs, name, area, size_spec, msg::FONT_BAD_FILE, help::FONT_NOT_LOADABLE);
  std::fclose(in.file);
  return EMPTY_FONT;
}

// Compares names and areas by content and sizes by the resulting value, so a 10pt design loaded at
// its own size also serves a request for 10pt or for magnification 1000.
int find_or_load_font(int32_t cs, StrNumber name, StrNumber area, int32_t size_spec) {
  for (int f = 1; f <= font_store.last_font; ++f) {
    FontRecord& r = font_store.fonts[f];
    if (!strings_equal(r.file_name, name) || !strings_equal(r.file_area, area)) continue;
    // If the name just made is the newest string and repeats the stored one, it is removed to save
    // pool space. The second test keeps a record's own string from being dropped.
    if (name == string_pool.count - 1 && name != r.file_name) {
      drop_string();
      name = r.file_name;
    }
    // The comparison is in 64 bits, so an oversized request cannot wrap round to match a loaded
    // font.
    const bool same = size_spec > 0 ? size_spec == r.size : requested_size(r.design_size, size_spec) == r.size;
    if (same) return f;
  }
  return load_font_metrics(cs, name, area, size_spec);
}

// The regions are tested from the highest entry down, so the order of the tests matters. A
// one-character name needs no new string, since the character code is its string number: entry 322
// gives 322 - 257 = 65. An active character makes a new pool string at each call.
StrNumber font_identifier_text(int32_t cs) {
  if (cs >= EQ_MULTI_NAMES) return name_table.text[cs];
  if (cs == EQ_EMPTY_NAME) return msg::FONT_ID_PREFIX;
  if (cs >= EQ_ONE_CHAR_NAMES) return cs - EQ_ONE_CHAR_NAMES;
  // An active character: the prefix and the character's printable form.
  const StrNumber prefix = msg::FONT_ID_PREFIX;
  const StrNumber ch = cs - EQ_ACTIVE_CHARS;
  const int32_t need = string_length(prefix) + string_length(ch);
  reserve_pool(need);
  for (StrNumber s : {prefix, ch})
    for (int32_t j = string_pool.offsets[s]; j < string_pool.offsets[s + 1]; ++j) pool_append(string_pool.chars[j]);
  return close_string();
}

// Copies the whole meaning and the name to the font's own frozen entry, which messages such as the
// one in font_param_word print.
void name_font_identifier(int f, int32_t cs, StrNumber t) {
  equivalents.entries[EQ_FONT_NAMES + f] = equivalents.entries[cs];
  name_table.text[EQ_FONT_NAMES + f] = t;
}

// Returns the index in `words` of parameter `n`. An answer equal to `next_free_word` means there
// is no such parameter; the error has then been reported and the index must not be used as the
// font's data.
int32_t font_param_word(bool writing, int32_t n, int f) {
  FontRecord& r = font_store.fonts[f];
  int32_t answer;
  if (n <= 0) {
    answer = font_store.next_free_word;
  } else {
    // Writing a spacing parameter releases the glue held for the font, which would otherwise keep
    // the old values.
    if (writing && n >= mtr::PARAM_SPACE && n <= mtr::PARAM_SPACE_SHRINK && r.space_glue != NULL_POINTER) {
      glue_spec_release(r.space_glue);
      r.space_glue = NULL_POINTER;
    }
    if (n <= r.param_count) {
      answer = r.param_origin + n;
    } else if (f < font_store.last_font) {
      // Words of a later font follow this one's parameters, so it cannot grow.
      answer = font_store.next_free_word;
    } else {
      // The font loaded last grows its parameters in place.
      do {
        // The parameters are the font's last table and end just below `next_free_word`. Going from
        // 7 to 9 adds two zero words and answers with the second. Reading grows the font too, not
        // just writing.
        if (font_store.next_free_word == FONT_WORDS_SIZE) stop_capacity(msg::CAP_FONT_MEMORY, FONT_WORDS_SIZE);
        font_store.words[font_store.next_free_word] = FontWord{};
        ++font_store.next_free_word;
        ++r.param_count;
      } while (r.param_count != n);
      answer = font_store.next_free_word - 1;
    }
  }
  if (answer == font_store.next_free_word) {
    print_error_head(msg::FONT_HEAD);
    put_control_sequence_plain(EQ_FONT_NAMES + f);
    put_string(msg::FONT_HAS_ONLY);
    put_integer(r.param_count);
    put_string(msg::FONT_PARAMETERS);
    set_help(help::FONT_PARAM_MISSING);
    report_error();
  }
  return answer;
}

// The caller keeps `steps` and stops its ligature loop when this returns false. A cyclic program
// would otherwise run forever; each font is warned about once.
bool lig_kern_guard(int f, int32_t& steps) {
  if (++steps <= LIG_STEPS_PER_POSITION) return true;
  FontRecord& r = font_store.fonts[f];
  if (!r.cycle_warned) {
    r.cycle_warned = true;
    put_string_fresh(msg::LIG_CYCLE_WARNING);
    put_file_name(r.file_name, r.file_area, msg::EMPTY_STRING);
    put_string(msg::LIG_CYCLE_REST);
    end_line();
    // Raised only from clean, so a more serious history is not lowered.
    if (run_history == HISTORY_CLEAN) run_history = HISTORY_WARNING;
  }
  return false;
}

// The caller must expect NULL_POINTER for a character the font lacks; no memory is taken then.
Pointer make_char_node(int f, int32_t c) {
  if (!char_exists(f, c)) {
    warn_missing_char(f, c);
    return NULL_POINTER;
  }
  const Pointer p = alloc_word();
  set_char_font(p, f);
  set_char_code(p, c);
  set_link(p, NULL_POINTER);
  return p;
}

void warn_missing_char(int f, int32_t c) {
  if (int_par(IPAR_TRACE_MISSING_CHARS) <= 0) return;
  begin_diagnostic();
  put_string_fresh(msg::MISSING_CHAR);
  // The character code serves as a string number here, as in font_identifier_text.
  put_string(c);
  put_string(msg::MISSING_IN_FONT);
  put_string_printable(font_store.fonts[f].file_name);
  put_char('!');
  end_diagnostic(false);
}

}  // namespace zav
