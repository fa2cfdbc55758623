// Feeds arbitrary bytes to the typesetter's font metric loader as an MTR file: every input
// must end in a loaded font or the loader's refusal, never in a memory error or an overflow.
// A refused file leaves the font store as it was. A loaded font must be safe for everything
// that reads it afterwards: every character's dimensions, every step that the character loop,
// hyphenation or math can reach in a ligature/kern program (and the kern it names), every
// chain and extensible recipe and every parameter lie inside the font's own tables, and the
// scaled values stay below 16 times the size. The store keeps all fonts in one array, so a read
// outside a font's tables is no memory error: the lookups are checked here one by one. And
// zavview, which reads the dimensions with its own reader, must read the same ones.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/seed_files.h"
#include "fuzz/seed_inputs.h"
#include "pathsearch/path_search.h"
#include "runtime/line_input.h"
#include "runtime/mtr_format.h"
#include "runtime/process_entry.h"
#include "tools/zavview_fonts.h"
#include "typesetter/engine_traits.h"
#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/font_metrics.h"
#include "typesetter/main_body.h"
#include "typesetter/print.h"
#include "typesetter/strings/transcript.h"
#include "typesetter/transcript.h"

namespace {

namespace mtr = runtime::mtr;

void require(bool promise) {
  if (!promise) __builtin_trap();
}

// The scratch directory and the file in it, removed when the fuzzer ends: in memory where the
// system has such a directory, since the file is rewritten for every input.
char scratch_directory[] = "/dev/shm/font_metrics_fuzzer.XXXXXX";
char scratch_fallback[] = "/tmp/font_metrics_fuzzer.XXXXXX";
const char* scratch = scratch_directory;
std::string scratch_file;

void remove_scratch() {
  std::remove(scratch_file.c_str());
  ::rmdir(scratch);
}

// The typesetter, ready to load fonts: its pool loaded, the terminal thrown away, errors never
// stopping for an answer, and a scratch directory for the file.
struct Setup {
  zav::StrNumber name = 0, area = 0;
  int32_t strings = 0, pool_used = 0;

  Setup() {
    static char arg0[] = "inizav";
    static char* argv[] = {arg0, nullptr};
    runtime::record_process(zav::TRAITS, 1, argv);
    pathsearch::reset_search_state();
    pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
    zav::initialize_tables();
    require(zav::load_pool());
    runtime::terminal_out = std::fopen("/dev/null", "w");
    zav::printer.output_target = zav::OUT_TERMINAL;
    zav::transcript.job_name = zav::msg::DEFAULT_JOB_NAME;  // so that no transcript is opened
    zav::transcript.transcript_open = false;
    zav::interaction_mode = zav::INTERACT_NONSTOP;
    if (::mkdtemp(scratch_directory) == nullptr) scratch = ::mkdtemp(scratch_fallback);
    require(scratch != nullptr);
    scratch_file = std::string(scratch) + "/f.mtr";
    std::atexit(remove_scratch);
    name = zav::make_string("f");
    area = zav::make_string(std::string(scratch) + "/");
    strings = zav::string_pool.count;
    pool_used = zav::string_pool.used;
  }

  static Setup& setup() {
    static Setup s;
    return s;
  }
};

// The size numbers, as the file gives them.
mtr::Sizes sizes_of(const uint8_t* data) {
  mtr::Sizes s{};
  for (int j = 0; j < mtr::SIZE_FIELDS; ++j) s[j] = data[2 * j] * 256 + data[2 * j + 1];
  return s;
}

// Checks the lookups of font f, which occupies words first .. last - 1 and was loaded from a
// file with these size numbers.
class FontCheck {
 public:
  FontCheck(int f, const mtr::Sizes& s, int32_t first, int32_t last) : f_(f), s_(s), first_(first), last_(last) {}

  void run() {
    const zav::FontRecord& r = zav::font_record(f_);
    require(r.design_size >= zav::FIXED_ONE && r.size >= 0 && r.size < zav::SCALED_SIZE_LIMIT);
    require(r.low_char >= 0 && r.high_char <= mtr::MAX_CODE && r.low_char <= r.high_char + 1);
    for (int32_t c = r.low_char; c <= r.high_char; ++c) {
      in_table(r.info_origin + c, r.info_origin + r.low_char, r.high_char - r.low_char + 1);
      if (zav::char_exists(f_, c)) character(c);
    }
    if (r.boundary_program != zav::NO_PROGRAM) program(r.boundary_program);
    if (r.right_boundary != zav::NO_CHAR && zav::char_exists(f_, r.right_boundary))
      require(r.false_right_boundary == zav::NO_CHAR);
    require(r.param_count >= mtr::PARAM_COUNT_MIN);
    for (int32_t n = 1; n <= r.param_count; ++n) {
      in_table(r.param_origin + n, r.param_origin + 1, r.param_count);
      if (n != mtr::PARAM_SLANT) scaled(zav::font_param(f_, n));
    }
  }

 private:
  // Word k lies in the table of `count` words from `start`, inside the font's own words.
  void in_table(int64_t k, int64_t start, int64_t count) const {
    require(k >= start && k < start + count && k >= first_ && k < last_);
  }
  void scaled(zav::Fixed16 v) const {
    const int64_t bound = 16 * int64_t{zav::font_record(f_).size};
    require(v <= bound && v >= -bound);
  }

  void character(int32_t c) {
    const zav::FontRecord& r = zav::font_record(f_);
    const zav::FontWord ci = zav::glyph_info(f_, c);
    in_table(r.width_origin + ci.byte(0), r.width_origin, s_[mtr::SIZE_WIDTHS]);
    in_table(r.height_origin + (ci.byte(1) >> 4), r.height_origin, s_[mtr::SIZE_HEIGHTS]);
    in_table(r.depth_origin + (ci.byte(1) & 15), r.depth_origin, s_[mtr::SIZE_DEPTHS]);
    in_table(r.italic_origin + (ci.byte(2) >> 2), r.italic_origin, s_[mtr::SIZE_ITALICS]);
    for (zav::Fixed16 v : {zav::glyph_width(f_, ci), zav::glyph_height(f_, ci), zav::glyph_depth(f_, ci),
                           zav::glyph_italic(f_, ci)})
      scaled(v);
    switch (zav::glyph_tag(ci)) {
      case mtr::TAG_LIGKERN:
        in_table(r.program_origin + zav::glyph_tag_arg(ci), r.program_origin, s_[mtr::SIZE_LIG_KERN]);
        program(zav::lig_kern_entry(f_, ci));
        break;
      case mtr::TAG_CHAIN: {
        // The chain ends: no code comes back.
        int32_t d = zav::glyph_successor(ci);
        for (int steps = 0;; ++steps) {
          require(steps <= mtr::MAX_CODE && d >= r.low_char && d <= r.high_char);
          const zav::FontWord di = zav::glyph_info(f_, d);
          if (zav::glyph_tag(di) != mtr::TAG_CHAIN) break;
          d = zav::glyph_successor(di);
        }
        break;
      }
      case mtr::TAG_EXTENSIBLE: {
        in_table(r.recipe_origin + zav::glyph_tag_arg(ci), r.recipe_origin, s_[mtr::SIZE_EXTENSIBLES]);
        const zav::FontWord e = zav::ext_recipe_of(f_, ci);
        for (int piece = 0; piece < 3; ++piece)
          require(e.byte(piece) == 0 || zav::char_exists(f_, e.byte(piece)));
        require(zav::char_exists(f_, e.byte(3)));
        break;
      }
      default:
        break;
    }
  }

  // Walks a program from step word k as its readers do: a step acts only when its skip is at
  // most 128, and the program ends at a skip of 128 or more.
  void program(int32_t k) {
    const zav::FontRecord& r = zav::font_record(f_);
    const int32_t steps = s_[mtr::SIZE_LIG_KERN];
    for (int32_t walked = 0;; ++walked) {
      require(walked < steps);
      in_table(k, r.program_origin, steps);
      const zav::FontWord st = zav::lig_kern_step(k);
      if (st.byte(0) <= mtr::SKIP_STOP) {
        require(zav::step_next_char(st) == r.right_boundary || zav::char_exists(f_, zav::step_next_char(st)));
        if (zav::step_is_kern(st)) {
          in_table(r.kern_origin + 256 * zav::step_op(st) + zav::step_remainder(st),
                   r.kern_origin + zav::KERN_INDEX_BIAS, s_[mtr::SIZE_KERNS]);
          scaled(zav::kern_amount(f_, st));
        } else {
          require(zav::char_exists(f_, zav::step_remainder(st)));
        }
      }
      if (zav::step_is_last(st)) break;
      k = zav::lig_kern_next(k);
    }
  }

  int f_;
  mtr::Sizes s_;
  int32_t first_, last_;
};

// zavview reads the dimensions of the characters it draws with its own reader: a file that
// the typesetter loads, zavview reads alike.
void same_as_zavview(int f, const uint8_t* data, size_t size) {
  const zav::FontRecord& r = zav::font_record(f);
  if (r.size <= 0) return;  // zavview draws nothing at size zero
  zavview::Font font;
  font.size = r.size;
  require(zavview::read_metrics(std::vector<uint8_t>(data, data + size), font).empty());
  require(font.metrics_check == r.checksum);
  for (int32_t c = 0; c <= mtr::MAX_CODE; ++c) {
    const auto k = static_cast<size_t>(c);
    if (!zav::char_exists(f, c)) {
      require(font.width[k] == zavview::NO_CHAR_WIDTH);
      continue;
    }
    const zav::FontWord ci = zav::glyph_info(f, c);
    require(font.width[k] == zav::glyph_width(f, ci) && font.height[k] == zav::glyph_height(f, ci) &&
            font.depth[k] == zav::glyph_depth(f, ci));
  }
}

// Loads the file at this size; checks the font or that the store is as it was.
int load(const uint8_t* data, size_t size, int32_t size_spec) {
  Setup& setup = Setup::setup();
  const int32_t first = zav::font_store.next_free_word;
  const int last_font = zav::font_store.last_font;
  zav::run_history = zav::HISTORY_CLEAN;
  zav::errors_in_row = 0;
  const int f = zav::load_font_metrics(zav::EQ_EMPTY_NAME, setup.name, setup.area, size_spec);
  if (f == zav::EMPTY_FONT) {
    require(zav::run_history != zav::HISTORY_CLEAN);
    require(zav::font_store.next_free_word == first && zav::font_store.last_font == last_font);
    return f;
  }
  require(zav::run_history == zav::HISTORY_CLEAN && f == last_font + 1 && size >= 4 * mtr::SIZE_WORDS);
  FontCheck(f, sizes_of(data), first, zav::font_store.next_free_word).run();
  same_as_zavview(f, data, size);
  return f;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz::seed_inputs() {
  return {fuzz::mtr_seed_file(), fuzz::mtr_long_seed_file()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = Setup::setup();
  std::FILE* out = std::fopen(scratch_file.c_str(), "wb");
  require(out != nullptr);
  require(std::fwrite(data, 1, size, out) == size);
  require(std::fclose(out) == 0);
  zav::init_font_store();
  zav::string_pool.count = setup.strings;
  zav::string_pool.used = setup.pool_used;
  if (load(data, size, zav::SIZE_DESIGN) == zav::EMPTY_FONT) return 0;
  // Again at another size that the check sum chooses: an at-size, or a magnification.
  const uint32_t check = zav::font_record(1).checksum;
  const int32_t size_spec = check % 2 == 0 ? static_cast<int32_t>((check >> 1) % (uint32_t{1} << 28))
                                           : -static_cast<int32_t>(1 + (check >> 1) % 32768);
  load(data, size, size_spec);
  return 0;
}
