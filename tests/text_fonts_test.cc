// The text family the build draws with the font engine (fonts/src/zr10.vl, zi10.vl, zb10.vl),
// loaded from the bundled fonts by the typesetter's font store: every character a text needs
// is there with a positive width, the ligatures and the kerns of the usual pairs are in the
// programs, the parameters are those of a text face, and each metric file comes back byte
// for byte from the metric tool's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/mtr_format.h"
#include "typesetter/equivalents.h"
#include "typesetter/font_metrics.h"
#include "tests/metric_tool_round_trip.h"
#include "typesetter/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace mtr = runtime::mtr;

constexpr int32_t PT = 65536;
constexpr const char* FACES[] = {"zr10", "zi10", "zb10"};

// The codes beyond printable ASCII: dashes and double quotes, ligatures, dotless i and j and
// the accents.
std::vector<int> text_codes() {
  std::vector<int> codes;
  for (int c = 32; c <= 126; ++c) codes.push_back(c);
  for (int c : {1, 2, 3, 4}) codes.push_back(c);
  for (int c = 11; c <= 28; ++c) codes.push_back(c);
  return codes;
}

class TextFontTest : public zav::TypesetterTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ::setenv("MTRFONTS", TEXT_FONT_DIR, 1);
    zav::TypesetterTest::SetUp();
    zav::interaction_mode = zav::INTERACT_NONSTOP;
    font_ = zav::find_or_load_font(zav::EQ_ONE_CHAR_NAMES + 'x', zav::make_string(GetParam()),
                                   zav::msg::EMPTY_STRING, zav::SIZE_DESIGN);
  }
  void TearDown() override {
    zav::TypesetterTest::TearDown();
    ::unsetenv("MTRFONTS");
  }
  // The step of a's program that names b, or null when none does.
  const zav::FontWord* step_for(int a, int b) {
    const zav::FontWord ci = zav::glyph_info(font_, a);
    if (zav::glyph_tag(ci) != mtr::TAG_LIGKERN) return nullptr;
    int32_t k = zav::lig_kern_entry(font_, ci);
    for (int guard = 0; guard < 1000; ++guard) {
      const zav::FontWord& s = zav::font_store.words[k];
      if (s.byte(0) <= mtr::SKIP_STOP && zav::step_next_char(s) == b) return &s;
      if (zav::step_is_last(s)) return nullptr;
      k = zav::lig_kern_next(k);
    }
    return nullptr;
  }
  int font_ = 0;
};

TEST_P(TextFontTest, EveryCharacterOfATextIsThereWithAWidth) {
  ASSERT_EQ(font_, 1) << terminal();
  EXPECT_EQ(terminal(), "");
  EXPECT_EQ(zav::font_record(font_).design_size, 10 * PT);
  for (int c : text_codes()) {
    ASSERT_TRUE(zav::char_exists(font_, c)) << "code " << c;
    EXPECT_GT(zav::glyph_width(font_, zav::glyph_info(font_, c)), 0) << "code " << c;
  }
  // The letters share their heights: x-height, ascenders, capitals.
  auto height = [&](int c) { return zav::glyph_height(font_, zav::glyph_info(font_, c)); };
  for (int c : {'a', 'c', 'e', 'm', 'n', 'o', 'r', 's', 'u', 'v', 'w', 'x', 'z'}) EXPECT_EQ(height(c), height('x')) << char(c);
  for (int c : {'b', 'd', 'h', 'k', 'l'}) EXPECT_EQ(height(c), height('l')) << char(c);
  for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(height(c), height('H')) << char(c);
  for (int c : {'g', 'j', 'p', 'q', 'y'}) EXPECT_GT(zav::glyph_depth(font_, zav::glyph_info(font_, c)), 0) << char(c);
}

TEST_P(TextFontTest, LigaturesMakeTheFLigaturesDashesAndQuotes) {
  ASSERT_EQ(font_, 1) << terminal();
  struct Lig {
    int a, b, result;
  };
  for (Lig l : {Lig{'f', 'i', 12}, Lig{'f', 'f', 11}, Lig{'f', 'l', 13}, Lig{11, 'i', 14}, Lig{11, 'l', 15},
                Lig{'-', '-', 1}, Lig{1, '-', 2}, Lig{'`', '`', 3}, Lig{'\'', '\'', 4}}) {
    const zav::FontWord* s = step_for(l.a, l.b);
    ASSERT_NE(s, nullptr) << l.a << " " << l.b;
    EXPECT_FALSE(zav::step_is_kern(*s)) << l.a << " " << l.b;
    EXPECT_EQ(zav::step_op(*s), 0) << "both characters are replaced: " << l.a << " " << l.b;
    EXPECT_EQ(zav::step_remainder(*s), l.result) << l.a << " " << l.b;
  }
}

TEST_P(TextFontTest, TheUsualPairsAreKernedTogether) {
  ASSERT_EQ(font_, 1) << terminal();
  const char* pairs[] = {"AV", "AT", "AW", "AY", "Av", "Aw", "Ay", "AO", "LT", "LV", "LW", "LY", "OA", "DA", "OV",
                         "To", "Ta", "Te", "Ty", "T.", "TA", "Va", "Vo", "V.", "VA", "Wa", "Wo", "W,", "WA",
                         "Ya", "Yo", "Y.", "YA", "PA", "P.", "FA", "F,", "RV", "ov", "oy", "va", "vo", "y.", "r."};
  for (const char* p : pairs) {
    const zav::FontWord* s = step_for(p[0], p[1]);
    ASSERT_NE(s, nullptr) << p;
    ASSERT_TRUE(zav::step_is_kern(*s)) << p;
    const zav::Fixed16 k = zav::kern_amount(font_, *s);
    EXPECT_LT(k, 0) << p;
    EXPECT_GT(k, -2 * PT) << p;
  }
  // The arm of f reaches over a closing quote and the word's end: kerned apart.
  const zav::FontWord* s = step_for('f', '\'');
  ASSERT_NE(s, nullptr);
  EXPECT_GT(zav::kern_amount(font_, *s), 0);
  EXPECT_EQ(zav::font_record(font_).right_boundary, 255);
  s = step_for('f', 255);
  ASSERT_NE(s, nullptr);
  EXPECT_GT(zav::kern_amount(font_, *s), 0);
}

TEST_P(TextFontTest, TheSevenParametersAreThoseOfATextFace) {
  ASSERT_EQ(font_, 1) << terminal();
  const zav::Fixed16 slant = zav::font_param(font_, mtr::PARAM_SLANT);
  EXPECT_EQ(slant, std::string(GetParam()) == "zi10" ? PT / 5 : 0);
  const zav::Fixed16 space = zav::font_param(font_, mtr::PARAM_SPACE);
  EXPECT_GT(space, 3 * PT);
  EXPECT_LT(space, 4 * PT);
  EXPECT_NEAR(zav::font_param(font_, mtr::PARAM_SPACE_STRETCH), space / 2, 1);
  EXPECT_NEAR(zav::font_param(font_, mtr::PARAM_SPACE_SHRINK), space / 3, 1);
  EXPECT_EQ(zav::font_param(font_, mtr::PARAM_X_HEIGHT), zav::glyph_height(font_, zav::glyph_info(font_, 'x')));
  EXPECT_GE(zav::font_param(font_, mtr::PARAM_QUAD), 9 * PT);
  EXPECT_GT(zav::font_param(font_, mtr::PARAM_EXTRA_SPACE), 0);
}

// mtrtool's text of a drawn font compiles back into the same bytes.
TEST_P(TextFontTest, TheMetricFileRoundTripsThroughTheMetricTool) {
  const metric_tool::RoundTrip r =
      metric_tool::round_trip(MTRTOOL, fs::path(TEXT_FONT_DIR) / (std::string(GetParam()) + ".mtr"));
  ASSERT_TRUE(r.ran);
  EXPECT_FALSE(r.original.empty());
  EXPECT_EQ(r.back, r.original);
}

INSTANTIATE_TEST_SUITE_P(Faces, TextFontTest, testing::ValuesIn(FACES));

}  // namespace
