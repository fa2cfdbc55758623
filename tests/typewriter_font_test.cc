// The typewriter face the build draws with the font engine (fonts/src/zt10.vl, the text
// family's glyphs in one width), loaded from the bundled fonts by the typesetter's font
// store: every printable character is there and all are equally wide, the space is as wide
// as a character and never stretches or shrinks, no character has a ligature or kern
// program, and the metric file comes back byte for byte from the metric tool's text.
#include <gtest/gtest.h>

#include <unistd.h>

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

class TypewriterFontTest : public zav::TypesetterTest {
 protected:
  void SetUp() override {
    ::setenv("MTRFONTS", TEXT_FONT_DIR, 1);
    zav::TypesetterTest::SetUp();
    zav::interaction_mode = zav::INTERACT_NONSTOP;
    font_ = zav::find_or_load_font(zav::EQ_ONE_CHAR_NAMES + 't', zav::make_string("zt10"), zav::msg::EMPTY_STRING,
                                   zav::SIZE_DESIGN);
  }
  void TearDown() override {
    zav::TypesetterTest::TearDown();
    ::unsetenv("MTRFONTS");
  }
  zav::Fixed16 width(int c) { return zav::glyph_width(font_, zav::glyph_info(font_, c)); }
  zav::Fixed16 height(int c) { return zav::glyph_height(font_, zav::glyph_info(font_, c)); }
  int font_ = 0;
};

TEST_F(TypewriterFontTest, EveryPrintableCharacterHasTheOneWidth) {
  ASSERT_EQ(font_, 1) << terminal();
  EXPECT_EQ(terminal(), "");
  EXPECT_EQ(zav::font_record(font_).design_size, 10 * PT);
  const zav::Fixed16 one = width('M');
  // 5.25pt, held in the metric file to a unit or so.
  EXPECT_NEAR(one, 344064, 2);
  for (int c = 32; c <= 126; ++c) {
    ASSERT_TRUE(zav::char_exists(font_, c)) << "code " << c;
    EXPECT_EQ(width(c), one) << "code " << c;
    // Nothing reaches out of its width, so nothing is added after a character either.
    EXPECT_EQ(zav::glyph_italic(font_, zav::glyph_info(font_, c)), 0) << "code " << c;
  }
  // The dotless i and j and the accents for the accent command are there too, in the same
  // width; the glyphs that only ligatures make are not.
  for (int c = 16; c <= 28; ++c) {
    ASSERT_TRUE(zav::char_exists(font_, c)) << "code " << c;
    EXPECT_EQ(width(c), one) << "code " << c;
  }
  for (int c : {1, 2, 3, 4, 11, 12, 13, 14, 15}) EXPECT_FALSE(zav::char_exists(font_, c)) << "code " << c;
  // The family's heights: the x-height, the ascenders and the capitals.
  for (int c : {'a', 'c', 'e', 'm', 'n', 'o', 'r', 's', 'u', 'v', 'w', 'x', 'z'}) EXPECT_EQ(height(c), height('x')) << char(c);
  for (int c : {'b', 'd', 'h', 'k', 'l'}) EXPECT_EQ(height(c), height('l')) << char(c);
  for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(height(c), height('H')) << char(c);
  EXPECT_NEAR(height('x'), 43 * PT / 10, 2);
  for (int c : {'g', 'j', 'p', 'q', 'y'}) EXPECT_GT(zav::glyph_depth(font_, zav::glyph_info(font_, c)), 0) << char(c);
}

TEST_F(TypewriterFontTest, NoCharacterHasALigatureOrKernProgram) {
  ASSERT_EQ(font_, 1) << terminal();
  for (int c = 0; c <= 255; ++c) {
    if (!zav::char_exists(font_, c)) continue;
    EXPECT_EQ(zav::glyph_tag(zav::glyph_info(font_, c)), mtr::TAG_NONE) << "code " << c;
  }
  EXPECT_EQ(zav::font_record(font_).boundary_program, zav::NO_PROGRAM);
  EXPECT_EQ(zav::font_record(font_).right_boundary, zav::NO_CHAR);
}

TEST_F(TypewriterFontTest, TheSpaceIsOneCharacterWideAndKeepsItsWidth) {
  ASSERT_EQ(font_, 1) << terminal();
  EXPECT_EQ(zav::font_param(font_, mtr::PARAM_SLANT), 0);
  EXPECT_EQ(zav::font_param(font_, mtr::PARAM_SPACE), width('M'));
  EXPECT_EQ(zav::font_param(font_, mtr::PARAM_SPACE_STRETCH), 0);
  EXPECT_EQ(zav::font_param(font_, mtr::PARAM_SPACE_SHRINK), 0);
  EXPECT_EQ(zav::font_param(font_, mtr::PARAM_X_HEIGHT), height('x'));
  EXPECT_NEAR(zav::font_param(font_, mtr::PARAM_QUAD), 2 * width('M'), 2);
  // No extra space after a sentence: columns stay aligned whatever the space factor.
  EXPECT_EQ(zav::font_param(font_, mtr::PARAM_EXTRA_SPACE), 0);
}

// mtrtool's text of the drawn font compiles back into the same bytes.
TEST_F(TypewriterFontTest, TheMetricFileRoundTripsThroughTheMetricTool) {
  const metric_tool::RoundTrip r = metric_tool::round_trip(MTRTOOL, fs::path(TEXT_FONT_DIR) / "zt10.mtr");
  ASSERT_TRUE(r.ran);
  EXPECT_FALSE(r.original.empty());
  EXPECT_EQ(r.back, r.original);
  // The text says what a reader of the font needs: one width, no program.
  EXPECT_NE(r.text.find("param space 0.525\n"), std::string::npos) << r.text.substr(0, 400);
  EXPECT_EQ(r.text.find("lig"), std::string::npos);
  EXPECT_EQ(r.text.find("kern"), std::string::npos);
}

}  // namespace
