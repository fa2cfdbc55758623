#include "typesetter/font_metrics.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "typesetter/equivalents.h"
#include "typesetter/nodes.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

namespace fs = std::filesystem;

constexpr Fixed16 PT = 65536;

// Loads fonts from a scratch directory (first) and the bundled test fonts.
class FontStoreTest : public TypesetterTest {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("font_store_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ::setenv("MTRFONTS", (dir_.string() + ";" + ZAV_TEST_FONT_DIR).c_str(), 1);
    TypesetterTest::SetUp();
    interaction_mode = INTERACT_NONSTOP;
    cs_ = EQ_ONE_CHAR_NAMES + 'x';
  }
  void TearDown() override {
    TypesetterTest::TearDown();
    ::unsetenv("MTRFONTS");
    fs::remove_all(dir_);
  }

  static std::string bundled(const std::string& name) {
    std::ifstream in(std::string(ZAV_TEST_FONT_DIR) + "/" + name + ".mtr", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void put_font(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ / (name + ".mtr"), std::ios::binary);
    out << bytes;
  }
  int load(const std::string& name, int32_t size_spec) {
    return find_or_load_font(cs_, make_string(name), msg::EMPTY_STRING, size_spec);
  }
  // The first line the terminal shows.
  std::string first_line() {
    const std::string t = terminal();
    return t.substr(0, t.find('\n'));
  }

  fs::path dir_;
  int32_t cs_ = 0;
};

TEST_F(FontStoreTest, LoadsAtTheDesignSize) {
  const int f = load("plain10", SIZE_DESIGN);
  ASSERT_EQ(f, 1);
  EXPECT_EQ(terminal(), "");
  const FontRecord& r = font_record(f);
  EXPECT_EQ(r.checksum, 0x5A415601u);
  EXPECT_EQ(r.design_size, 10 * PT);
  EXPECT_EQ(r.size, 10 * PT);
  EXPECT_EQ(r.low_char, 'A');
  EXPECT_EQ(r.high_char, 'p');
  EXPECT_EQ(r.param_count, 7);
  EXPECT_EQ(r.hyphen_code, int_par(IPAR_HYPHEN_CODE_DEFAULT));
  EXPECT_EQ(glyph_width(f, glyph_info(f, 'A')), 7 * PT + PT / 2);
  EXPECT_EQ(glyph_depth(f, glyph_info(f, 'P')), 5 * PT / 2);
  EXPECT_EQ(glyph_italic(f, glyph_info(f, 'V')), 5 * PT / 8);
  EXPECT_EQ(font_param(f, runtime::mtr::PARAM_SLANT), PT / 4);  // a plain number, not scaled
  EXPECT_EQ(font_param(f, runtime::mtr::PARAM_QUAD), 10 * PT);
  EXPECT_FALSE(char_exists(f, 'C'));   // inside the range, no width
  EXPECT_FALSE(char_exists(f, 'z'));   // outside it
  EXPECT_FALSE(char_exists(f, NO_CHAR));
  // The boundaries: character 0 on the right (not a real character), step 8 on the left.
  EXPECT_EQ(r.right_boundary, 0);
  EXPECT_EQ(r.false_right_boundary, 0);
  EXPECT_EQ(r.boundary_program, r.program_origin + 8);
  // 48 codes, 10 widths, 7 heights, 3 depths, 3 italic corrections, 10 steps, 3 kerns, a
  // recipe and 7 parameters after the null font's 7 words.
  EXPECT_EQ(font_store.next_free_word, 7 + 48 + 10 + 7 + 3 + 3 + 10 + 3 + 1 + 7);
}

// Scaled twice: the widths, the kern, the quad and the space double; the slant does not.
TEST_F(FontStoreTest, ScalesTenPointsToTwenty) {
  for (int32_t spec : {20 * PT, -2000}) {
    init_font_store();
    const int f = load("plain10", spec);
    ASSERT_EQ(f, 1) << spec;
    EXPECT_EQ(font_record(f).size, 20 * PT);
    EXPECT_EQ(font_record(f).design_size, 10 * PT);
    EXPECT_EQ(glyph_width(f, glyph_info(f, 'A')), 15 * PT);
    EXPECT_EQ(glyph_depth(f, glyph_info(f, 'P')), 5 * PT);
    EXPECT_EQ(font_param(f, runtime::mtr::PARAM_QUAD), 20 * PT);
    EXPECT_EQ(font_param(f, runtime::mtr::PARAM_SLANT), PT / 4);
    // The kern between A and V: the first step of A's program.
    const int32_t k = lig_kern_entry(f, glyph_info(f, 'A'));
    ASSERT_TRUE(step_is_kern(lig_kern_step(k)));
    EXPECT_EQ(step_next_char(lig_kern_step(k)), 'V');
    EXPECT_EQ(kern_amount(f, lig_kern_step(k)), -5 * PT / 4);
  }
}

TEST_F(FontStoreTest, ReusesAFontAtTheSameSize) {
  const int design = load("plain10", SIZE_DESIGN);
  EXPECT_EQ(load("plain10", 10 * PT), design);  // the design size given as an at-size
  EXPECT_EQ(load("plain10", -1000), design);
  const int twice = load("plain10", 20 * PT);
  EXPECT_NE(twice, design);
  EXPECT_EQ(load("plain10", -2000), twice);
  const int32_t strings = string_pool.count;
  EXPECT_EQ(load("plain10", 20 * PT), twice);
  EXPECT_EQ(string_pool.count, strings);  // the name made for the request was given back
  EXPECT_EQ(font_store.last_font, 2);
}

// The step through a font whose ligatures replace the left character for ever, as the
// character loop takes it: the bound ends it, and the warning comes once for the font.
TEST_F(FontStoreTest, CyclingLigaturesEndWithOneWarning) {
  const int f = load("cycle10", SIZE_DESIGN);
  ASSERT_EQ(f, 1);
  for (int round = 0; round < 2; ++round) {
    int left = 'a';
    int32_t steps = 0;
    int actions = 0;
    while (lig_kern_guard(f, steps)) {
      const FontWord ci = glyph_info(f, left);
      ASSERT_EQ(glyph_tag(ci), runtime::mtr::TAG_LIGKERN);
      const FontWord s = lig_kern_step(lig_kern_entry(f, ci));
      ASSERT_EQ(step_next_char(s), 'b');
      ASSERT_EQ(step_op(s), 1);  // keep the right character, replace the left one
      left = step_remainder(s);
      ++actions;
    }
    EXPECT_EQ(actions, LIG_STEPS_PER_POSITION);
    EXPECT_EQ(terminal(), round == 0 ? "Warning: font cycle10's ligature/kern program cycles; ligatures stop there\n" : "");
  }
  EXPECT_EQ(run_history, HISTORY_WARNING);
}

TEST_F(FontStoreTest, MalformedFilesLeaveTheFontNull) {
  const std::string good = bundled("plain10");
  // Its size numbers.
  auto size = [&](int j) { return (static_cast<uint8_t>(good[2 * j]) << 8) | static_cast<uint8_t>(good[2 * j + 1]); };
  const int lh = size(1), lo = size(2), hi = size(3), nw = size(4), nh = size(5), nd = size(6), ni = size(7),
            nl = size(8), nk = size(9);
  const int info = 6 + lh, widths = info + hi - lo + 1, program = widths + nw + nh + nd + ni, kerns = program + nl,
            recipes = kerns + nk;
  // Byte b of word k of the file.
  auto byte_at = [](int word, int b) { return 4 * word + b; };
  using Edit = std::function<void(std::string&)>;
  struct Row {
    const char* what;
    Edit edit;
    int32_t size_spec = SIZE_DESIGN;
  };
  const Row rows[] = {
      {"cut inside the size words", [](std::string& b) { b.resize(10); }},
      {"cut before the last parameter ends", [](std::string& b) { b.resize(b.size() - 1); }},
      {"a size number of 32768", [&](std::string& b) { b[byte_at(2, 0)] = char(0x80); }},
      {"low above high + 1", [&](std::string& b) { b[byte_at(1, 1)] = char(hi + 2); }},
      {"high above 255", [&](std::string& b) { b[byte_at(1, 2)] = 1; }},
      {"length word not the sum", [](std::string& b) { b[1] = char(b[1] + 1); b += std::string(4, '\0'); }},
      {"negative design size", [&](std::string& b) { b[byte_at(7, 0)] = char(0x80); }},
      {"design size below a point", [&](std::string& b) { b.replace(byte_at(7, 0), 4, std::string("\0\x08\0\0", 4)); }},
      {"width index past the table", [&](std::string& b) { b[byte_at(info, 0)] = char(nw); }},
      {"height index past the table", [&](std::string& b) { b[byte_at(info, 1)] = char(nh << 4); }},
      {"program start past the program", [&](std::string& b) { b[byte_at(info, 3)] = char(nl); }},
      {"recipe past the table", [&](std::string& b) { b[byte_at(info + 'X' - lo, 3)] = 1; }},
      {"chain outside the range", [&](std::string& b) { b[byte_at(info + 'p' - lo, 3)] = 'z'; }},
      {"chain cycle", [&](std::string& b) {  // P continues the chain back to p
         b[byte_at(info + 'P' - lo, 2)] = char(b[byte_at(info + 'P' - lo, 2)] | 2);
         b[byte_at(info + 'P' - lo, 3)] = 'p';
       }},
      {"width entry 0 not zero", [&](std::string& b) { b[byte_at(widths, 1)] = 1; }},
      {"a fix word of 16 or more", [&](std::string& b) { b[byte_at(widths + 1, 0)] = 1; }},
      {"a ligature making a missing character", [&](std::string& b) { b[byte_at(program + 1, 3)] = 'Z'; }},
      {"a step for a missing next character", [&](std::string& b) { b[byte_at(program + 1, 1)] = 'Z'; }},
      {"a kern index past the kerns", [&](std::string& b) { b[byte_at(program + 5, 3)] = char(nk); }},
      {"a skip past the program", [&](std::string& b) { b[byte_at(program + 8, 0)] = char(nl - 8 - 1); }},
      {"a redirection past the program", [&](std::string& b) { b[byte_at(program, 3)] = char(nl); }},
      {"a recipe with a missing piece", [&](std::string& b) { b[byte_at(recipes, 3)] = 'Z'; }},
      // A 100-point design size scaled 32768 times would be 3276.8pt.
      {"a scaled size of 2048pt or more", [&](std::string& b) { b.replace(byte_at(7, 0), 4, std::string("\x06\x40\0\0", 4)); },
       -32768000},
      {"an at-size of 2048pt", [](std::string&) {}, 2048 * PT},
  };
  for (const Row& r : rows) {
    std::string bytes = good;
    r.edit(bytes);
    put_font("spoilt", bytes);
    const int32_t free_before = font_store.next_free_word;
    run_history = HISTORY_CLEAN;
    EXPECT_EQ(load("spoilt", r.size_spec), EMPTY_FONT) << r.what;
    EXPECT_EQ(font_store.last_font, EMPTY_FONT) << r.what;
    EXPECT_EQ(font_store.next_free_word, free_before) << r.what;
    EXPECT_EQ(run_history, HISTORY_ERROR) << r.what;
    std::string shown = first_line();
    EXPECT_EQ(shown.substr(0, 15), "! Font \\x=spoil") << r.what;
    EXPECT_EQ(shown.substr(shown.size() - 31), " not loadable: bad metric file.") << r.what;
  }
  // The file itself loads, and so does a copy with bytes past its last word.
  put_font("spoilt", good + "junk");
  EXPECT_EQ(load("spoilt", SIZE_DESIGN), 1);
}

TEST_F(FontStoreTest, ErrorLinesNameTheRequest) {
  put_font("cut", bundled("plain10").substr(0, 30));
  struct Row {
    const char* name;
    int32_t size_spec;
    const char* line;
  };
  for (const Row& r : {Row{"nofont", SIZE_DESIGN, "! Font \\x=nofont not loadable: metric file not found."},
                       Row{"nofont", 12 * PT + PT / 2, "! Font \\x=nofont size 12.5pt not loadable: metric file not found."},
                       Row{"cut", -1500, "! Font \\x=cut scale 1500 not loadable: bad metric file."}}) {
    EXPECT_EQ(load(r.name, r.size_spec), EMPTY_FONT);
    EXPECT_EQ(first_line(), r.line);
  }
}

// A file with no characters (low 256) and four tables of no entries: nothing to test at entry
// 0, even when the word there in the store is not zero; four parameters count as seven.
TEST_F(FontStoreTest, EmptyTablesAndFewParameters) {
  auto word = [](uint32_t w) { return std::string{char(w >> 24), char(w >> 16), char(w >> 8), char(w)}; };
  const std::string bytes = word((12u << 16) | 2) + word((256u << 16) | 255) + word(0) + word(0) + word(0) +
                            word(4) + word(0x01020304) + word(0x00A00000) + word(0x00040000) + word(0x00100000) +
                            word(0x00080000) + word(0x00040000);
  put_font("empty", bytes);
  font_store.words[font_store.next_free_word] = FontWord::of_fixed(12345);
  const int f = load("empty", SIZE_DESIGN);
  ASSERT_EQ(f, 1) << terminal();
  EXPECT_EQ(font_record(f).low_char, 1);
  EXPECT_EQ(font_record(f).high_char, 0);
  EXPECT_EQ(font_record(f).param_count, 7);
  EXPECT_EQ(font_param(f, runtime::mtr::PARAM_SPACE), 10 * PT);
  EXPECT_EQ(font_param(f, runtime::mtr::PARAM_SPACE_SHRINK), 5 * PT / 2);
  EXPECT_EQ(font_param(f, runtime::mtr::PARAM_X_HEIGHT), 0);
  EXPECT_EQ(font_param(f, runtime::mtr::PARAM_EXTRA_SPACE), 0);
  EXPECT_FALSE(char_exists(f, 'A'));
  EXPECT_EQ(font_store.next_free_word, 7 + 7);
}

TEST_F(FontStoreTest, TheLastFontGrowsItsParameters) {
  const int first = load("plain10", SIZE_DESIGN);
  const int last = load("cycle10", SIZE_DESIGN);
  name_font_identifier(first, cs_, font_identifier_text(cs_));
  name_font_identifier(last, EQ_EMPTY_NAME, font_identifier_text(EQ_EMPTY_NAME));
  const int32_t k = font_param_word(true, 10, last);
  EXPECT_EQ(font_record(last).param_count, 10);
  EXPECT_EQ(k, font_store.next_free_word - 1);
  EXPECT_EQ(font_param_word(false, 10, last), k);
  EXPECT_EQ(terminal(), "");
  // An older font cannot grow: the answer is the free word, and the error names the font.
  EXPECT_EQ(font_param_word(false, 8, first), font_store.next_free_word);
  EXPECT_EQ(first_line(), "! Font \\x has only 7 parameters.");
  EXPECT_EQ(font_param_word(false, 0, last), font_store.next_free_word);
  EXPECT_EQ(first_line(), "! Font \\FONT has only 10 parameters.");
}

TEST_F(FontStoreTest, TheFontNumbersRunOut) {
  for (int k = 1; k <= MAX_FONT; ++k) ASSERT_EQ(load("plain10", k * PT), k);
  EXPECT_EQ(terminal(), "");
  EXPECT_EQ(load("plain10", 300 * PT), EMPTY_FONT);
  EXPECT_EQ(first_line(), "! Font \\x=plain10 size 300.0pt not loaded: the font store is full.");
}

TEST_F(FontStoreTest, MissingCharactersAreTracedOnRequest) {
  const int f = load("plain10", SIZE_DESIGN);
  const Pointer p = make_char_node(f, 'A');
  ASSERT_NE(p, NULL_POINTER);
  EXPECT_EQ(char_font(p), f);
  EXPECT_EQ(char_code(p), 'A');
  EXPECT_EQ(make_char_node(f, 'z'), NULL_POINTER);
  EXPECT_EQ(terminal(), "");
  set_int_par(IPAR_TRACE_MISSING_CHARS, 1);
  EXPECT_EQ(make_char_node(f, 'z'), NULL_POINTER);
  EXPECT_EQ(make_char_node(EMPTY_FONT, 'A'), NULL_POINTER);
  EXPECT_EQ(terminal(),
            "Missing character: there is no z in font plain10!\n"
            "Missing character: there is no A in font emptyfont!\n");
}

}  // namespace
}  // namespace zav
