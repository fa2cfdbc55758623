// Windows and pictures shown in them, through a driver that records what it is asked to do.
#include "fontengine/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fontengine/edges.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/screen_device.h"

namespace vl {
namespace {

std::vector<std::string> calls;

bool recording_init() {
  calls.push_back("init");
  return true;
}
void recording_update() { calls.push_back("update"); }
void recording_blank(int32_t l, int32_t r, int32_t t, int32_t b) {
  std::string call = "blank";
  for (const int32_t v : {l, r, t, b}) {
    call += ' ';
    call += std::to_string(v);
  }
  calls.push_back(call);
}
void recording_paint(int32_t row, int color, const int32_t* columns, int32_t n) {
  std::string call = "paint " + std::to_string(row) + " " + std::to_string(color) + ":";
  for (int32_t k = 0; k <= n; ++k) {
    call += ' ';
    call += std::to_string(columns[k]);
  }
  calls.push_back(call);
}

// "rec" records every call; "bare" has no operation at all, "half" only blanks.
const ScreenDriver TEST_DRIVERS[] = {
    {"rec", true, recording_init, recording_update, recording_blank, recording_paint},
    {"bare", false, nullptr, nullptr, nullptr, nullptr},
    {"half", false, recording_init, nullptr, recording_blank, nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

class DisplayTest : public testing::PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    init_display();
    screen.table = TEST_DRIVERS;
    calls.clear();
  }
  void TearDown() override {
    screen = ScreenState{};
    PictureTest::TearDown();
  }
  // Starts the screen with the driver for `type`, as the first window opening would.
  void start(const std::string& type) {
    display.display_ok = start_driver(type, true);
    display.display_started = true;
    calls.clear();
  }
  // Adds weight w to the pixels [m0, m1) x [n0, n1) of the current picture.
  static void box(int32_t m0, int32_t n0, int32_t m1, int32_t n1, int32_t w = 1) {
    edges.cur_weight = w;
    add_line_edges(m0 * FIXED_ONE, n1 * FIXED_ONE, m0 * FIXED_ONE, n0 * FIXED_ONE);
    add_line_edges(m1 * FIXED_ONE, n0 * FIXED_ONE, m1 * FIXED_ONE, n1 * FIXED_ONE);
  }
  // Window k from screen corner (r0, c0) to (r1, c1), showing picture point (x, y) at the
  // top-left corner; integer arguments.
  static void open(int32_t k, int32_t r0, int32_t c0, int32_t r1, int32_t c1, int32_t x, int32_t y) {
    open_window(k, r0 * FIXED_ONE, c0 * FIXED_ONE, r1 * FIXED_ONE, c1 * FIXED_ONE, x * FIXED_ONE,
                y * FIXED_ONE);
  }
  static std::vector<std::string> taken_calls() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
};

using Calls = std::vector<std::string>;

// Picture row n is screen row 10 + 5 - 1 - n; picture column m is screen column 20 + m.
TEST_F(DisplayTest, AFirstDisplayBlanksAndPaintsOnlyTheBlackSpans) {
  start("rec");
  open(1, 10, 20, 30, 40, 0, 5);
  EXPECT_EQ(taken_calls(), (Calls{"blank 20 40 10 30", "update"}));
  box(1, 0, 4, 2);  // screen columns 21 .. 23, rows 13 and 14
  box(5, 1, 6, 2);  // and column 25 in row 13
  display_picture(1);
  // Leading white starts the row black at its first transition, listed once; trailing
  // white is not painted.
  EXPECT_EQ(taken_calls(), (Calls{"blank 20 40 10 30", "paint 14 1: 21 24",
                                  "paint 13 1: 21 24 25 26", "update"}));
}

TEST_F(DisplayTest, AnUnchangedPictureIsNotPaintedAgainAndAChangedRowAlone) {
  start("rec");
  open(1, 10, 20, 30, 40, 0, 5);
  box(1, 0, 4, 3);
  display_picture(1);
  taken_calls();
  display_picture(1);
  EXPECT_EQ(taken_calls(), (Calls{"update"}));
  // One more pixel in picture row 1: only screen row 13 is painted, across the whole window.
  box(6, 1, 7, 2);
  display_picture(1);
  EXPECT_EQ(taken_calls(), (Calls{"paint 13 0: 20 21 24 26 27 40", "update"}));
  // Drawing anything else in the window makes the next display start afresh.
  open(1, 10, 20, 30, 40, 0, 5);
  taken_calls();
  display_picture(1);
  EXPECT_EQ(taken_calls(), (Calls{"blank 20 40 10 30", "paint 14 1: 21 24",
                                  "paint 13 1: 21 24 26 27", "paint 12 1: 21 24", "update"}));
  // The same picture shown in another window is shown there in full.
  open(2, 100, 20, 130, 40, 0, 5);
  taken_calls();
  display_picture(2);
  EXPECT_EQ(taken_calls(), (Calls{"blank 20 40 100 130", "paint 104 1: 21 24",
                                  "paint 103 1: 21 24 26 27", "paint 102 1: 21 24", "update"}));
}

TEST_F(DisplayTest, RowsAndColumnsAreClippedToTheWindow) {
  start("rec");
  open(0, 10, 20, 13, 40, 0, 5);  // screen rows 10 .. 12: picture rows 4 .. 2
  taken_calls();
  box(-10, -5, 50, 20);
  display_picture(0);
  // Black beyond both edges: each row is one black span from edge to edge.
  EXPECT_EQ(taken_calls(), (Calls{"blank 20 40 10 13", "paint 12 1: 20 40", "paint 11 1: 20 40",
                                  "paint 10 1: 20 40", "update"}));
  // Rows below and above the window keep their changes for a later display.
  EXPECT_NE(pending_list(move_to_row(0)), NO_LIST);
}

TEST_F(DisplayTest, AColumnWhereTheColourDoesNotChangeIsNoTransition) {
  start("rec");
  open(0, 10, 20, 30, 40, 0, 5);
  taken_calls();
  // Two pixels side by side: at column 3 one edge ends and another begins.
  box(1, 0, 3, 1);
  box(3, 0, 5, 1);
  // Weights 3 and -1 overlapping: black throughout, with several nodes per column.
  box(6, 0, 9, 1, 3);
  box(7, 0, 8, 1, -1);
  display_picture(0);
  EXPECT_EQ(taken_calls(), (Calls{"blank 20 40 10 30", "paint 14 1: 21 25 26 29", "update"}));
}

TEST_F(DisplayTest, ATransitionAtEveryColumnOfTheScreenFitsTheList) {
  start("rec");
  open(0, 0, 0, 1200, 1664, 0, 1);
  taken_calls();
  for (int32_t m = 0; m < DISPLAY_COLUMNS; m += 2) box(m, 0, m + 1, 1);
  display_picture(0);
  Calls got = taken_calls();
  ASSERT_EQ(got.size(), 3u);
  std::string expected = "paint 0 1:";
  for (int32_t c = 0; c <= DISPLAY_COLUMNS - 1; ++c) {
    expected += ' ';
    expected += std::to_string(c);
  }
  EXPECT_EQ(got[1], expected);
  // Changed (its last pixel stays white) and repainted in place, the row also lists the
  // right edge: DISPLAY_COLUMNS + 1 columns, the whole list.
  box(DISPLAY_COLUMNS - 1, 0, DISPLAY_COLUMNS, 1, -1);
  display_picture(0);
  got = taken_calls();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], expected + " 1664");
}

TEST_F(DisplayTest, CornersAreRoundedAndClampedToTheScreen) {
  start("rec");
  struct Case {
    Fixed16 r0, c0, r1, c1;
    int32_t top, left, bottom, right;
  };
  const Fixed16 half = FIXED_ONE / 2;
  const Case cases[] = {
      {-5 * FIXED_ONE, -1, 1200 * FIXED_ONE + half, 1664 * FIXED_ONE + half, 0, 0, 1200, 1664},
      {2 * FIXED_ONE + half, 3 * FIXED_ONE - half - 1, 1200 * FIXED_ONE + half - 1,
       1664 * FIXED_ONE + half - 1, 3, 2, 1200, 1664},
      {50 * FIXED_ONE, 70 * FIXED_ONE, 10 * FIXED_ONE, 60 * FIXED_ONE, 50, 70, 50, 70},
      {5000 * FIXED_ONE, 3000 * FIXED_ONE, 100 * FIXED_ONE, 200 * FIXED_ONE, 100, 200, 100, 200},
      {30000 * FIXED_ONE, 30000 * FIXED_ONE, 32767 * FIXED_ONE, 32767 * FIXED_ONE, 1200, 1664,
       1200, 1664},
  };
  for (const Case& c : cases) {
    open_window(3, c.r0, c.c0, c.r1, c.c1, 0, 0);
    EXPECT_EQ(display.win_top[3], c.top);
    EXPECT_EQ(display.win_left[3], c.left);
    EXPECT_EQ(display.win_bottom[3], c.bottom);
    EXPECT_EQ(display.win_right[3], c.right);
  }
}

TEST_F(DisplayTest, AWindowTheWrongWayRoundCollapsesAndShowsNothing) {
  start("rec");
  box(0, 0, 5, 5);
  open(4, 50, 20, 10, 40, 0, 5);
  EXPECT_EQ(display.win_top[4], 50);
  EXPECT_EQ(display.win_bottom[4], 50);
  open(5, 10, 40, 30, 20, 0, 5);
  EXPECT_EQ(display.win_left[5], 40);
  EXPECT_EQ(display.win_right[5], 40);
  EXPECT_EQ(taken_calls(), (Calls{"update", "update"}));
  display_picture(4);
  display_picture(5);
  EXPECT_EQ(taken_calls(), Calls{});
  EXPECT_NE(pending_list(move_to_row(0)), NO_LIST);
}

TEST_F(DisplayTest, WithoutAUsableScreenNothingIsDrawn) {
  // The first opening starts the screen: with no terminal type in the environment or a
  // driver that needs a terminal, nothing is drawn, now or later.
  display.display_ok = start_driver("rec", false);
  display.display_started = true;
  open(1, 10, 20, 30, 40, 0, 5);
  box(0, 0, 2, 2);
  display_picture(1);
  EXPECT_EQ(calls, Calls{});
  EXPECT_TRUE(display.win_open[1]);
}

TEST_F(DisplayTest, ADriverWithoutOperationsTracesTheCallsOnTheTerminal) {
  ::testing::internal::CaptureStderr();
  start("bare-bones");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "! Couldn't initialize the online display for a `bare-bones'.\n");
  ASSERT_TRUE(display.display_ok);
  testing::terminal_text();
  open(1, 10, 20, 30, 40, 0, 5);
  box(1, 0, 4, 2);
  box(5, 1, 6, 2);
  display_picture(1);
  display_picture(1);
  EXPECT_EQ(testing::terminal_text(),
            "Blankrectangle l=20  r=40  t=10  b=30\n"
            "Updatescreen called\n"
            "Blankrectangle l=20  r=40  t=10  b=30\n"
            "Paintrow r=14  c=1  v=21  \n"
            "Paintrow r=13  c=1  v=21  24  25  \n"
            "Updatescreen called\n"
            "Updatescreen called\n");
}

TEST_F(DisplayTest, OnlyTheOperationsADriverLacksAreTraced) {
  ::testing::internal::CaptureStderr();
  start("half");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  testing::terminal_text();
  open(1, 10, 20, 30, 40, 0, 5);
  box(1, 0, 4, 1);
  display_picture(1);
  EXPECT_EQ(taken_calls(), (Calls{"blank 20 40 10 30", "blank 20 40 10 30"}));
  EXPECT_EQ(testing::terminal_text(),
            "Updatescreen called\n"
            "Paintrow r=14  c=1  v=21  \n"
            "Updatescreen called\n");
}

}  // namespace
}  // namespace vl
