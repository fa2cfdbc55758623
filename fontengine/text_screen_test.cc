// The terminal screen's drawing: an area of the bitmap as lines of half blocks, scaled down
// to the terminal's width.
#include "fontengine/text_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fontengine/screen_device.h"

namespace vl {
namespace {

const std::string FULL = "\u2588", UPPER = "\u2580", LOWER = "\u2584";

class TextScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { text_screen_init(); }
  void TearDown() override { text_screen_init(); }
  static void black(int32_t r, int32_t c) { screen_bitmap.pixels[r][c] = 1; }
};

TEST_F(TextScreenTest, EachCharacterHoldsTwoRowsOfOneColumnWhenTheAreaFits) {
  // Rows 10 .. 13 of columns 20 .. 23: "X..X", "XX..", "....", "..X.".
  black(10, 20); black(10, 23); black(11, 20); black(11, 21); black(13, 22);
  EXPECT_EQ(half_block_lines(20, 24, 10, 14, 80),
            FULL + LOWER + " " + UPPER + "\n" + "  " + LOWER + " \n");
  // An odd number of rows ends with a line of upper halves only.
  EXPECT_EQ(half_block_lines(20, 24, 10, 13, 80),
            FULL + LOWER + " " + UPPER + "\n" + "    \n");
}

TEST_F(TextScreenTest, AWideAreaIsScaledDownAndAnyBlackPixelShows) {
  // The whole screen on 80 characters: 21 x 21 pixels per half, 29 lines (1201 / 42); the
  // last line starts at row 1176, so row 1200 is in its lower half.
  black(DISPLAY_ROWS, DISPLAY_COLUMNS);
  const std::string lines = half_block_lines(0, DISPLAY_COLUMNS + 1, 0, DISPLAY_ROWS + 1, 80);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), std::string(80, ' '));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 29);
  EXPECT_EQ(lines.substr(lines.rfind('\n', lines.size() - 2) + 1),
            std::string(79, ' ') + LOWER + "\n");
  screen_bitmap.pixels[DISPLAY_ROWS][DISPLAY_COLUMNS] = 0;
  // 10 columns on a terminal of 4: 3 x 3 pixels per half, columns 0-2, 3-5, 6-8 and 9.
  black(3, 5);
  EXPECT_EQ(half_block_lines(0, 10, 0, 8, 4), " " + LOWER + "  \n    \n");
  black(7, 9);
  EXPECT_EQ(half_block_lines(0, 10, 0, 8, 4), " " + LOWER + "  \n   " + UPPER + "\n");
}

TEST_F(TextScreenTest, AnEmptyAreaDrawsNothing) {
  EXPECT_EQ(half_block_lines(5, 5, 0, 10, 80), "");
  EXPECT_EQ(half_block_lines(0, 10, 7, 3, 80), "");
}

}  // namespace
}  // namespace vl
