// Choosing a screen driver by terminal type, and the bitmap the drivers paint.
#include "fontengine/screen_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vl {
namespace {

// Counts the calls of both init functions below, so a test can tell a driver that was never
// started from one whose start failed.
int starts = 0;
bool counting_init() {
  ++starts;
  return true;
}
bool failing_init() {
  ++starts;
  return false;
}

// One entry for each way a start can go: it needs a terminal, it needs none, its init fails, or it
// has no init. The order matters, since "emacs" takes the first entry.
const ScreenDriver TEST_DRIVERS[] = {
    {"tty", true, counting_init, nullptr, nullptr, nullptr},
    {"file", false, counting_init, nullptr, nullptr, nullptr},
    {"broken", false, failing_init, nullptr, nullptr, nullptr},
    {"bare", false, nullptr, nullptr, nullptr, nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

// Sets the three variables for one test and puts back what was there.
class Environment {
 public:
  // An empty optional unsets the variable, which differs from setting it to an empty string. The
  // object must stay in scope while the code under test reads the environment.
  Environment(std::optional<std::string> vlterm, std::optional<std::string> display,
              std::optional<std::string> term) {
    const std::optional<std::string> values[] = {vlterm, display, term};
    for (int k = 0; k < 3; ++k) {
      const char* old = std::getenv(NAMES[k]);
      // Copied into a string before the setenv or unsetenv below, which may invalidate the pointer
      // getenv returned.
      if (old != nullptr) saved_[k] = old;
      if (values[k]) setenv(NAMES[k], values[k]->c_str(), 1); else unsetenv(NAMES[k]);
    }
  }
  ~Environment() {
    for (int k = 0; k < 3; ++k) {
      if (saved_[k]) setenv(NAMES[k], saved_[k]->c_str(), 1); else unsetenv(NAMES[k]);
    }
  }

 private:
  // In the order of the constructor's values array, since both are walked with the same index.
  static constexpr const char* NAMES[] = {"VLTERM", "DISPLAY", "TERM"};
  std::optional<std::string> saved_[3];
};

class ScreenDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.table = TEST_DRIVERS;
    starts = 0;
  }
  // The default state points back to SCREEN_DRIVERS and has no driver, so nothing started here
  // reaches the next test.
  void TearDown() override { screen = ScreenState{}; }
};

TEST_F(ScreenDeviceTest, TheTerminalTypeComesFromTheFirstVariableSet) {
  struct Case {
    std::optional<std::string> vlterm, display, term;
    std::optional<std::string> type;
  };
  // The fourth case shows that an empty VLTERM still counts as set: the type is then the empty
  // string and TERM is not consulted.
  const Case cases[] = {
      {"file", ":0", "tty", "file"},
      {std::nullopt, ":0", "tty", "xterm"},
      {std::nullopt, std::nullopt, "tty", "tty"},
      {"", std::nullopt, "tty", ""},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Environment env(c.vlterm, c.display, c.term);
    std::string type = "unchanged";
    const bool found = terminal_type(type);
    EXPECT_EQ(found, c.type.has_value());
    if (c.type) {
      EXPECT_EQ(type, *c.type);
    }
  }
}

TEST_F(ScreenDeviceTest, TheFirstDriverWhoseNameBeginsTheTypeIsChosen) {
  EXPECT_EQ(find_driver(TEST_DRIVERS, "tty"), &TEST_DRIVERS[0]);
  EXPECT_EQ(find_driver(TEST_DRIVERS, "filer"), &TEST_DRIVERS[1]);
  EXPECT_EQ(find_driver(TEST_DRIVERS, "emacs"), &TEST_DRIVERS[0]);
  // "emacs" is matched only as a whole, so a longer type falls back to the prefix rule and finds
  // nothing.
  EXPECT_EQ(find_driver(TEST_DRIVERS, "emacs-x"), nullptr);
  EXPECT_EQ(find_driver(TEST_DRIVERS, "fil"), nullptr);
  EXPECT_EQ(find_driver(TEST_DRIVERS, "xterm"), nullptr);
  // An empty type has no characters to compare with a non-empty name, so it is no match.
  EXPECT_EQ(find_driver(TEST_DRIVERS, ""), nullptr);
  // This program's drivers.
  EXPECT_STREQ(find_driver(SCREEN_DRIVERS, "png16")->name, "png");
  EXPECT_STREQ(find_driver(SCREEN_DRIVERS, "text-utf8")->name, "text");
  EXPECT_FALSE(find_driver(SCREEN_DRIVERS, "png16")->needs_terminal);
  EXPECT_TRUE(find_driver(SCREEN_DRIVERS, "text-utf8")->needs_terminal);
  EXPECT_EQ(find_driver(SCREEN_DRIVERS, "xterm-256color"), nullptr);
}

TEST_F(ScreenDeviceTest, ADriverForTheTerminalIsNotStartedWhenOutputIsRedirected) {
  EXPECT_FALSE(start_driver("tty", false));
  EXPECT_EQ(screen.driver, nullptr);
  // The refusal comes before init is called, hence the count of zero.
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(start_driver("file", false));
  EXPECT_EQ(screen.driver, &TEST_DRIVERS[1]);
  EXPECT_TRUE(start_driver("tty", true));
  EXPECT_EQ(screen.driver, &TEST_DRIVERS[0]);
  EXPECT_EQ(starts, 2);
  // A driver whose start fails leaves no screen.
  EXPECT_FALSE(start_driver("broken", true));
  // The tty driver was running until this start, so null here shows that the earlier driver was
  // dropped as well.
  EXPECT_EQ(screen.driver, nullptr);
  EXPECT_FALSE(start_driver("vt100", true));
  EXPECT_EQ(screen.driver, nullptr);
}

TEST_F(ScreenDeviceTest, InitScreenNeedsATerminalTypeThatADriverServes) {
  {
    Environment env(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(init_screen());
  }
  {
    // DISPLAY outranks TERM, so "file" is not looked at, and the test table has no entry for
    // xterm.
    Environment env(std::nullopt, ":0", "file");  // the type is xterm
    EXPECT_FALSE(init_screen());
  }
  {
    Environment env(std::nullopt, std::nullopt, "file");
    EXPECT_TRUE(init_screen());
    EXPECT_EQ(screen.driver, &TEST_DRIVERS[1]);
  }
  // Only the third block reached an init; the first two stopped at the missing type and at the
  // table search.
  EXPECT_EQ(starts, 1);
}

TEST_F(ScreenDeviceTest, TheWarningShowsTheTypeAsAValueCleanedAndCut) {
  EXPECT_EQ(printable_terminal_type("bare%s%n"), "bare%s%n");
  // The length 12 is given because the text holds a NUL, where a plain C string would end. Escape,
  // newline, delete and NUL each become one '?', while "[2J" stays as ordinary characters.
  EXPECT_EQ(printable_terminal_type(std::string("bare\x1b[2J\n\x7f\0x", 12)), "bare?[2J???x");
  const std::string longer = "bare" + std::string(100, 'x');
  EXPECT_EQ(printable_terminal_type(longer), longer.substr(0, TERMINAL_TYPE_SHOWN) + "...");
  // Exactly TERMINAL_TYPE_SHOWN characters fit uncut, so no dots are added.
  EXPECT_EQ(printable_terminal_type(longer.substr(0, TERMINAL_TYPE_SHOWN)),
            longer.substr(0, TERMINAL_TYPE_SHOWN));
  ::testing::internal::CaptureStderr();
  // The type begins with "bare", whose entry has no init: the start counts as successful but
  // prints the warning. The %s and %n must come out literally.
  EXPECT_TRUE(start_driver("bare%s%n\x1b", true));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "! Couldn't initialize the online display for a `bare%s%n?'.\n");
}

TEST_F(ScreenDeviceTest, WithoutADriverTheOperationsDoNothing) {
  ::testing::internal::CaptureStdout();
  update_screen();
  blank_area(0, 10, 0, 10);
  const int32_t columns[] = {0, 10};
  paint_row(0, COLOR_BLACK, columns, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(ScreenDeviceTest, TheBitmapIsPaintedInSpansAndClippedToTheScreen) {
  // The bitmap is global, so it is painted white first and does not depend on what ran before.
  bitmap_fill(0, DISPLAY_COLUMNS + 1, 0, DISPLAY_ROWS + 1, COLOR_WHITE);
  const int32_t columns[] = {2, 4, 7, 9};
  // Three spans from four edges: columns 2 and 3 black, 4 to 6 white, 7 and 8 black. Column 9 is
  // the exclusive end and stays white.
  bitmap_paint_row(5, COLOR_BLACK, columns, 3);
  std::string row;
  for (int32_t c = 0; c < 11; ++c) row += screen_bitmap.pixels[5][c] ? '#' : '.';
  EXPECT_EQ(row, "..##...##..");
  // Clipped to columns 0 to 2 of the last two rows, so column 3 and the row above them must remain
  // white.
  bitmap_fill(-100, 3, DISPLAY_ROWS - 1, DISPLAY_ROWS + 50, COLOR_BLACK);
  EXPECT_EQ(screen_bitmap.pixels[DISPLAY_ROWS][0], 1);
  EXPECT_EQ(screen_bitmap.pixels[DISPLAY_ROWS][2], 1);
  EXPECT_EQ(screen_bitmap.pixels[DISPLAY_ROWS][3], 0);
  EXPECT_EQ(screen_bitmap.pixels[DISPLAY_ROWS - 2][0], 0);
  bitmap_fill(DISPLAY_COLUMNS - 1, DISPLAY_COLUMNS + 9, 0, 1, COLOR_BLACK);
  EXPECT_EQ(screen_bitmap.pixels[0][DISPLAY_COLUMNS], 1);
  // This pixel directly follows the last one of row 0 in memory, so it would turn black if the
  // fill ran past the right edge.
  EXPECT_EQ(screen_bitmap.pixels[1][0], 0);
  bitmap_fill(0, DISPLAY_COLUMNS + 1, 0, DISPLAY_ROWS + 1, COLOR_WHITE);
}

}  // namespace
}  // namespace vl
