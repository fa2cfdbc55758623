// Metric files written by the font engine's writer, loaded by the typesetter's font store: the
// two engines meet only through the file, so this test links both and passes the file between
// them on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fontengine/internals.h"
#include "fontengine/mtr_output.h"
#include "fontengine/test_support.h"
#include "fontengine/transcript.h"
#include "runtime/mtr_format.h"
#include "typesetter/equivalents.h"
#include "typesetter/font_metrics.h"
#include "typesetter/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace mtr = runtime::mtr;

constexpr int32_t PT = 65536;

// Writes font.mtr into dir with the font engine: characters A, V, f, i and F (the ff ligature),
// a kern between A and V, the ligature ff, a right boundary character i with a kern after A,
// and a left boundary program kerning before A.
void write_font(const fs::path& dir) {
  vl::testing::start_engine();
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  vl::transcript.job_name = vl::make_string("font");
  vl::internals.internal_value[vl::INT_WRITE_METRICS] = vl::FIXED_ONE;
  vl::internals.internal_value[vl::INT_DESIGN_SIZE] = 10 * PT;
  vl::internals.internal_value[vl::INT_BOUNDARY_CHAR] = 'i' * PT;
  auto ship = [](int c, vl::Fixed16 wd, vl::Fixed16 ht) {
    vl::internals.internal_value[vl::INT_CHAR_WIDTH] = wd;
    vl::internals.internal_value[vl::INT_CHAR_HEIGHT] = ht;
    vl::record_char_metrics(c);
  };
  ship('A', 15 * PT / 2, 7 * PT);
  ship('V', 15 * PT / 2, 7 * PT);
  ship('f', 3 * PT, 7 * PT);
  ship('i', 5 * PT / 2, 6 * PT);
  ship('F', 6 * PT, 7 * PT);
  vl::lig_table_begin();
  vl::lig_label('A');
  vl::lig_kern_step('V', -5 * PT / 8);
  vl::lig_kern_step('i', -PT / 4);
  vl::lig_table_end();
  vl::lig_table_begin();
  vl::lig_label('f');
  vl::lig_ligature_step('f', 0, 'F');
  vl::lig_table_end();
  vl::lig_table_begin();
  vl::lig_label(vl::BOUNDARY_CODE);
  vl::lig_kern_step('A', 5 * PT / 4);
  vl::lig_table_end();
  vl::set_font_param(2, 10 * PT / 3);
  vl::set_font_param(6, 10 * PT);
  vl::finish_metrics();
  fs::current_path(old);
}

// A font whose second program starts at step 300, so that the file must lead to it from its
// head; a boundary character as well, and steps that name characters never shipped.
void write_long_font(const fs::path& dir) {
  vl::testing::start_engine();
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  vl::transcript.job_name = vl::make_string("font");
  vl::internals.internal_value[vl::INT_WRITE_METRICS] = vl::FIXED_ONE;
  vl::internals.internal_value[vl::INT_DESIGN_SIZE] = 10 * PT;
  vl::internals.internal_value[vl::INT_BOUNDARY_CHAR] = 'a' * PT;
  for (int c : {'a', 'b'}) {
    vl::internals.internal_value[vl::INT_CHAR_WIDTH] = 5 * PT;
    vl::record_char_metrics(c);
  }
  vl::lig_table_begin();
  vl::lig_label('a');
  for (int k = 0; k < 300; ++k) vl::lig_kern_step(k % 2 == 0 ? 'z' : 'a', PT / 8);
  vl::lig_label('b');
  vl::lig_kern_step('b', 5 * PT / 8);
  vl::lig_ligature_step('a', 0, 'y');
  vl::lig_table_end();
  vl::finish_metrics();
  fs::current_path(old);
}

class MetricRoundTripTest : public zav::TypesetterTest {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("metric_roundtrip_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Writes the font with the font engine, then starts the typesetter (the two share the
  // runtime's terminal and process state, so the typesetter comes second) and loads it.
  int written_font(void (*write)(const fs::path&)) {
    write(dir_);
    ::setenv("MTRFONTS", dir_.c_str(), 1);
    zav::TypesetterTest::SetUp();
    zav::interaction_mode = zav::INTERACT_NONSTOP;
    return zav::find_or_load_font(zav::EQ_ONE_CHAR_NAMES + 'x', zav::make_string("font"), zav::msg::EMPTY_STRING,
                                  zav::SIZE_DESIGN);
  }
  void TearDown() override {
    zav::TypesetterTest::TearDown();
    ::unsetenv("MTRFONTS");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(MetricRoundTripTest, TheTypesetterLoadsTheWrittenFont) {
  const int f = written_font(write_font);
  ASSERT_EQ(f, 1) << terminal();
  EXPECT_EQ(terminal(), "");
  const zav::FontRecord& r = zav::font_record(f);
  EXPECT_EQ(r.design_size, 10 * PT);
  EXPECT_EQ(r.low_char, 'A');
  EXPECT_EQ(r.high_char, 'i');
  EXPECT_EQ(zav::glyph_width(f, zav::glyph_info(f, 'A')), 15 * PT / 2);
  EXPECT_EQ(zav::glyph_height(f, zav::glyph_info(f, 'i')), 6 * PT);
  EXPECT_FALSE(zav::char_exists(f, 'B'));
  EXPECT_EQ(zav::font_param(f, mtr::PARAM_QUAD), 10 * PT);
  // A's program: the kern before V, then the kern before the right boundary.
  int32_t k = zav::lig_kern_entry(f, zav::glyph_info(f, 'A'));
  ASSERT_TRUE(zav::step_is_kern(zav::lig_kern_step(k)));
  EXPECT_EQ(zav::step_next_char(zav::lig_kern_step(k)), 'V');
  EXPECT_EQ(zav::kern_amount(f, zav::lig_kern_step(k)), -5 * PT / 8);
  ++k;
  EXPECT_EQ(zav::step_next_char(zav::lig_kern_step(k)), 'i');
  EXPECT_TRUE(zav::step_is_last(zav::lig_kern_step(k)));
  // f's program: ff is F.
  k = zav::lig_kern_entry(f, zav::glyph_info(f, 'f'));
  EXPECT_FALSE(zav::step_is_kern(zav::lig_kern_step(k)));
  EXPECT_EQ(zav::step_next_char(zav::lig_kern_step(k)), 'f');
  EXPECT_EQ(zav::step_remainder(zav::lig_kern_step(k)), 'F');
  // The boundaries: i on the right (a real character), a program on the left.
  EXPECT_EQ(r.right_boundary, 'i');
  EXPECT_NE(r.boundary_program, zav::NO_PROGRAM);
  const zav::FontWord left = zav::lig_kern_step(r.boundary_program);
  EXPECT_EQ(zav::step_next_char(left), 'A');
  EXPECT_EQ(zav::kern_amount(f, left), 5 * PT / 4);
}

TEST_F(MetricRoundTripTest, LongProgramsAreReachedFromTheHead) {
  const int f = written_font(write_long_font);
  ASSERT_EQ(f, 1) << terminal();
  const zav::FontRecord& r = zav::font_record(f);
  EXPECT_EQ(r.right_boundary, 'a');
  // b's program is beyond step 255: its char info names a head step that leads there.
  const zav::FontWord b = zav::glyph_info(f, 'b');
  const int32_t head = zav::lig_kern_entry(f, b);
  const zav::FontWord first = zav::lig_kern_step(head);
  ASSERT_TRUE(zav::step_is_kern(first)) << "the entry should already be the program after the head step";
  EXPECT_EQ(zav::step_next_char(first), 'b');
  EXPECT_EQ(zav::kern_amount(f, first), 5 * PT / 8);
  // a's program began with a step naming z, which was never shipped: the step and with it
  // a's label were cancelled, so the file stays loadable.
  EXPECT_EQ(zav::glyph_tag(zav::glyph_info(f, 'a')), mtr::TAG_NONE);
}

}  // namespace
