/*
 * Checks the raster output by comparing bytes of the written file and by running the dump tool on
 * it for its text and exit status. Each test works in a temporary directory with the job name
 * already set, so the file has a known name there. Tests that write several files call
 * init_gf_output before each one, which makes the next shipment open a file anew.
 */
#include "fontengine/gf_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fontengine/digitizing.h"
#include "fontengine/edges.h"
#include "fontengine/internals.h"
#include "fontengine/picture_test_support.h"
#include "fontengine/test_support.h"
#include "fontengine/transcript.h"

namespace vl {
namespace {

using testing::polygon;

struct Dump {
  std::string out;
  int status;
};

// The tool's stderr joins its output, so tests match both in one string. The pipe is read to its
// end before pclose waits for the tool; status -1 means that it did not exit normally.
Dump gfdump(const std::string& file) {
  const std::string command = std::string(GFDUMP) + " " + file + " 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  Dump d;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) d.out.append(buf, got);
  const int raw = pclose(p);
  d.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return d;
}

std::vector<uint8_t> file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GfOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::start_engine();
    char pattern[] = "/tmp/gf_output_test_XXXXXX";
    dir_ = mkdtemp(pattern);
    old_dir_ = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    transcript.job_name = make_string("glyphs");
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_dir_), 0);
    std::free(old_dir_);
    std::system(("rm -rf " + dir_).c_str());
  }

  // An image of the given rectangles (columns [x0, x1), rows [y0, y1)), filled with weight 1.
  static Pointer rectangles(const std::vector<std::array<int, 4>>& boxes) {
    // fill_cycle takes no picture argument and works on edges.cur_picture, so the new picture is
    // current only during the fills.
    const Pointer saved = edges.cur_picture;
    const Pointer h = new_picture();
    edges.cur_picture = h;
    for (const auto& b : boxes) {
      const Pointer c = polygon({{double(b[0]), double(b[2])}, {double(b[1]), double(b[2])},
                                 {double(b[1]), double(b[3])}, {double(b[0]), double(b[3])}});
      fill_cycle(c, 1);
      release_path(c);
    }
    edges.cur_picture = saved;
    return h;
  }

  static void ship(Pointer h, int c) {
    ship_character(h, c);
    release_picture(h);
  }

  // The bytes of the first character, from its boc to its eoc.
  static std::vector<uint8_t> first_character(const std::vector<uint8_t>& bytes) {
    // Three bytes and the comment precede the first boc, so a comment of 29 characters puts it at
    // 32. The search ends at the first byte 69, so the characters used with it must not have 69 as
    // a code, coordinate or run.
    size_t start = 3 + bytes[2];
    size_t end = start;
    while (bytes[end] != GF_EOC) ++end;
    return {bytes.begin() + static_cast<long>(start), bytes.begin() + static_cast<long>(end) + 1};
  }

  std::string dir_;
  char* old_dir_ = nullptr;
};

// Character 65 takes 15 bytes from 32: six for boc1, runs 0 and 2 for row 4, skip1 with 1, runs 1
// and 3 for row 2, new_row_1 with 3 for row 1, and eoc. The blank one takes seven from 47, so the
// postamble is at 54.
TEST_F(GfOutputTest, CharacterRowsLocatorsAndPostambleThroughTheDumpTool) {
  internals.internal_value[INT_CHAR_DX] = 5 * FIXED_ONE;
  ship(rectangles({{1, 4, 1, 3}, {0, 2, 4, 5}}), 'A');
  internals.internal_value[INT_CHAR_DX] = 256 * FIXED_ONE;
  ship(new_picture(), 'B');
  RasterPostamble post;
  post.width['A'] = 123456;
  post.width['B'] = 654321;
  post.design_size = 10 * FIXED_ONE;
  finish_raster_file(post);
  const std::string expected_pre = "preamble \" VORALINE output 0.00.00:0000\"\n";
  const Dump d = gfdump("glyphs.gf");
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(d.out, expected_pre +
                       "character 65 at 32, back -1, columns 0..4, rows 1..4\n"
                       "  ##...\n"
                       "  .....\n"
                       "  .###.\n"
                       "  .###.\n"
                       "character 66 at 47, back -1, columns 0..0, rows 0..0\n"
                       "  .\n"
                       "postamble at 54, pointer 54\n"
                       "design size 10.00000, check sum 00000000, pixels per point 0.00000 by 0.00000\n"
                       "columns 0..4, rows 0..4\n"
                       "locator 65: dx 5, width 123456, at 32\n"
                       "locator 66: dx 256.00000 dy 0.00000, width 654321, at 47\n"
                       "132 bytes, 6 fillers\n");
  EXPECT_NE(testing::terminal_text().find("[65] [66]"), std::string::npos);
}

TEST_F(GfOutputTest, EncodingOfBlankCharactersRunsAndRowSteps) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 4>> boxes;
    std::vector<uint8_t> expected;
  };
  // The bytes start with boc1, the code, width, right column, height and top row, or with the long
  // boc once a number passes 255, as 256 does; its four bytes of 255 are the back pointer -1. In
  // the case of skipped rows, 71 3 stands for rows 4, 3 and 2, and 238 - 164 + 1 is 75, a new row
  // with one white pixel.
  const std::vector<Case> cases = {
      {"blank", {}, {68, 'c', 0, 0, 0, 0, 69}},
      {"run of 64 is paint1", {{0, 64, 0, 1}}, {68, 'c', 64, 64, 0, 0, 0, 64, 64, 69}},
      {"run of 256 is paint2", {{0, 256, 0, 1}}, {67, 0, 0, 0, 'c', 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 1, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 65, 1, 0, 69}},
      {"row step of 164 is one byte", {{0, 1, 1, 2}, {164, 165, 0, 1}}, {68, 'c', 165, 165, 1, 1, 0, 1, 238, 1, 69}},
      {"row step of 165 is skip0 and a run", {{0, 1, 1, 2}, {165, 166, 0, 1}},
       {68, 'c', 166, 166, 1, 1, 0, 1, 70, 64, 165, 1, 69}},
      {"rows left out are skipped", {{0, 2, 5, 6}, {1, 2, 0, 2}}, {68, 'c', 2, 2, 5, 5, 0, 2, 71, 3, 1, 1, 238 - 164 + 1, 1, 69}},
      {"white run between black runs", {{0, 1, 0, 1}, {3, 5, 0, 1}}, {68, 'c', 5, 5, 0, 0, 0, 1, 2, 2, 69}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The new state makes ship open the same name again, with the old bytes discarded, and sets
    // the back pointers to -1, on which the short boc depends.
    init_gf_output();
    ship(rectangles(c.boxes), 'c');
    finish_raster_file(RasterPostamble{});
    EXPECT_EQ(first_character(file_bytes("glyphs.gf")), c.expected);
    EXPECT_EQ(gfdump("glyphs.gf").status, 0);
  }
}

TEST_F(GfOutputTest, SameCodeAgainPointsBackAndTheLocatorNamesTheLast) {
  ship(rectangles({{0, 1, 0, 1}}), 7);
  ship(rectangles({{0, 2, 0, 1}}), 7);
  finish_raster_file(RasterPostamble{});
  const std::vector<uint8_t> bytes = file_bytes("glyphs.gf");
  const size_t first = 3 + bytes[2];
  // boc1 with five operands, runs 0 and 1 and the eoc make nine bytes. The second character has
  // one to point back to and needs boc, whose back pointer follows the opcode and the four-byte
  // code, hence offset 5.
  const size_t second = first + 9;
  ASSERT_EQ(bytes[second], GF_BOC);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + second + 5, bytes.begin() + second + 9),
            (std::vector<uint8_t>{0, 0, 0, static_cast<uint8_t>(first)}));
  const Dump d = gfdump("glyphs.gf");
  EXPECT_NE(d.out.find("character 7 at " + std::to_string(second) + ", back " + std::to_string(first)), std::string::npos);
  EXPECT_NE(d.out.find("locator 7: dx 0, width 0, at " + std::to_string(second) + "\n"), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("locator 7", d.out.find("locator 7") + 1), std::string::npos);
}

TEST_F(GfOutputTest, FillersPadToAMultipleOfFourAlsoAcrossTheBufferHalves) {
  // Numeric specials bring the file near the boundary, and a string special of length 1 .. 8
  // moves the end of the postamble by one byte at a time: the fillers take every count from 4
  // to 7, and for some lengths they straddle the boundary.
  for (int boundary : {8192, 16384}) {
    std::vector<int> seen;
    bool straddled = false;
    for (int k = 0; k < 8; ++k) {
      init_gf_output();
      // For 8192 these are 1618 specials of five bytes, and the bytes before the fillers end at
      // 8186 + k. With k = 0 six fillers reach 8192; with k = 3 seven run from 8189 to 8196,
      // across the boundary.
      for (int j = 0; j < (boundary - 100) / 5; ++j) write_numeric_special(j);
      const StrNumber s = make_string(std::string(static_cast<size_t>(k + 1), 'x').c_str());
      write_string_special(s);
      ship(new_picture(), 1);
      finish_raster_file(RasterPostamble{});
      const std::vector<uint8_t> bytes = file_bytes("glyphs.gf");
      ASSERT_EQ(bytes.size() % 4, 0u);
      size_t fillers = 0;
      while (bytes[bytes.size() - 1 - fillers] == GF_FILLER) ++fillers;
      EXPECT_EQ(bytes[bytes.size() - 1 - fillers], GF_ID_BYTE);
      EXPECT_GE(fillers, 4u);
      EXPECT_LE(fillers, 7u);
      EXPECT_GT(bytes.size(), static_cast<size_t>(boundary) - 8);
      EXPECT_LT(bytes.size(), static_cast<size_t>(boundary) + 12);
      if (bytes.size() - fillers < static_cast<size_t>(boundary) && bytes.size() > static_cast<size_t>(boundary))
        straddled = true;
      seen.push_back(static_cast<int>(fillers));
      EXPECT_EQ(gfdump("glyphs.gf").status, 0);
    }
    EXPECT_TRUE(straddled);
    std::sort(seen.begin(), seen.end());
    // Eight successive lengths meet each remainder modulo 4 twice.
    EXPECT_EQ(seen, (std::vector<int>{4, 4, 5, 5, 6, 6, 7, 7}));
  }
}

TEST_F(GfOutputTest, TwoResolutionsGiveTwoFiles) {
  const std::vector<std::pair<int, std::string>> cases = {{300, "glyphs.300gf"}, {3000, "glyphs.3000gf"}};
  for (const auto& [dpi, name] : cases) {
    init_gf_output();
    // Dots per inch over 72.27 points per inch as a 16.16 number, rounded by adding half of 7227:
    // 300 gives 272046. For 3000 the product passes 32 bits.
    internals.internal_value[INT_H_PIXELS_PER_POINT] = static_cast<Fixed16>((int64_t{dpi} * 65536 * 100 + 3613) / 7227);
    ship(rectangles({{0, 1, 0, 1}}), 1);
    finish_raster_file(RasterPostamble{});
  }
  // Dumped after both are finished, which shows that the second did not replace the first.
  for (const auto& c : cases) EXPECT_EQ(gfdump(c.second).status, 0) << c.second;
}

TEST_F(GfOutputTest, TheDumpToolRefusesBrokenFiles) {
  ship(rectangles({{0, 3, 0, 3}}), 1);
  finish_raster_file(RasterPostamble{});
  const std::vector<uint8_t> good = file_bytes("glyphs.gf");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::vector<uint8_t> no_pre = good;
  no_pre[0] = 0;
  std::vector<uint8_t> long_run = good;
  // Offset 6 passes boc1 and its five operands and lands on the opening white run; the character
  // is only 3 wide.
  long_run[3 + good[2] + 6] = 9;  // the first black run now runs past the right edge
  const std::vector<Case> cases = {
      {"truncated", truncated, "the file ends too soon"},
      {"no preamble", no_pre, "not a GF file (no preamble) (byte 0)"},
      {"run too long", long_run, "a run goes past the right edge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("broken.gf", std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                       static_cast<std::streamsize>(c.bytes.size()));
    const Dump d = gfdump("broken.gf");
    EXPECT_EQ(d.status, 1);
    EXPECT_NE(d.out.find("gfdump: broken.gf is not a valid GF file: " + c.message), std::string::npos) << d.out;
  }
}

TEST_F(GfOutputTest, AFullDiskEndsTheRunWithStatusOne) {
  // /dev/full can be opened but refuses writes, so the failure comes when buffered bytes are
  // flushed.
  ASSERT_EQ(symlink("/dev/full", "glyphs.gf"), 0);
  // The block runs in a child process; its exit(0) turns a missed failure into a wrong status.
  EXPECT_EXIT(
      {
        ship(rectangles({{0, 3, 0, 3}}), 1);
        finish_raster_file(RasterPostamble{});
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "gf file: No space left on device");
}

}  // namespace
}  // namespace vl
