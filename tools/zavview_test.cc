// zavview run as a user runs it, on a page that zav sets in a font that inivl draws: the
// pictures are read back with libpng and checked pixel by pixel at the corners of a rule, of
// glyphs and of the box of a character without a glyph; missing and refused fonts give their
// messages and exit status.
//
// The font (tests/fixtures/zvsq.vl, 150 dpi) has glyphs A (columns 0..3, rows 0..5) and B
// (columns 1..2, rows -2..3) and metrics for A, B and C, each 3pt wide, 3pt high, 1pt deep;
// C has no glyph. The page (tests/fixtures/zvpage.zav) is a row: a rule 10pt wide and 5pt high
// at h = 0, then A at 15pt, B at 23pt and C at 31pt, on a baseline 5pt below the page's top.
//
// At 150 dpi a point is 150 / 72.27 = 2.0755 pixels and the page file's origin lies at pixel
// corner (150, 150). So the baseline is at y = 150 + round(10.378) = 160; the rule covers
// columns 150 .. 150 + ceil(20.755) - 1 = 170 and rows 160 - ceil(10.378) = 149 .. 159; A stands
// at x = 150 + round(31.133) = 181, B at 150 + round(47.738) = 198, C at 150 + round(64.342) =
// 214. A glyph's row n is the picture's row y - 1 - n.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb WHITE{255, 255, 255}, BLACK{0, 0, 0}, RED{224, 32, 32};

std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// A PNG file read back through libpng as 8-bit RGB.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string error;
  Rgb at(int x, int y) const {
    const size_t k = 3 * (static_cast<size_t>(y) * width + x);
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
  }
};

Image read_png(const std::string& path) {
  Image img;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    img.error = image.message;
    return img;
  }
  image.format = PNG_FORMAT_RGB;
  img.width = static_cast<int>(image.width);
  img.height = static_cast<int>(image.height);
  img.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, img.rgb.data(), 0, nullptr)) img.error = image.message;
  return img;
}

struct Pixel {
  int x, y;
  Rgb colour;
  const char* what;
};

class ZavviewTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zavview_test_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* f : {"zvsq.vl", "zvpage.zav"}) fs::copy_file(fs::path(FIXTURES) / f, dir_ / f);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs a program of the build's bin/ in the test's directory, with no search variable set.
  Outcome run(const std::string& program, const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && env -u MTRFONTS -u ZAVFONTS '" + std::string(BIN_DIR) +
                                "/" + program + "' " + args + " </dev/null >stdout 2>stderr";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(path("stdout")), read(path("stderr"))};
  }

  // The font drawn and the page set.
  void make_page(const std::string& document = "zvpage") {
    const Outcome font = run("inivl", "zvsq");
    ASSERT_EQ(font.status, 0) << font.out;
    ASSERT_TRUE(fs::exists(dir_ / "zvsq.150gf")) << font.out;
    ASSERT_TRUE(fs::exists(dir_ / "zvsq.mtr")) << font.out;
    const Outcome page = run("zav", document);
    ASSERT_EQ(page.status, 0) << page.out;
  }

  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
  }

  static void expect_pixels(const Image& img, const std::vector<Pixel>& pixels) {
    ASSERT_TRUE(img.error.empty()) << img.error;
    for (const Pixel& p : pixels) {
      ASSERT_TRUE(p.x >= 0 && p.x < img.width && p.y >= 0 && p.y < img.height) << p.what;
      EXPECT_EQ(img.at(p.x, p.y), p.colour) << p.what << " at (" << p.x << ", " << p.y << ")";
    }
  }

  fs::path dir_;
};

// The rule, the glyphs A and B, and the box of C at 150 dpi, with the pixels just outside each.
TEST_F(ZavviewTest, RulesGlyphsAndTheBoxOfAMissingGlyphLandOnTheirPixels) {
  make_page();
  const Outcome r = run("zavview", "zvpage.dvi");
  EXPECT_EQ(r.status, 1);  // C has no glyph
  EXPECT_EQ(r.out, "Page 1 written on zvpage-1.png (371 by 312 pixels).\n");
  EXPECT_EQ(r.err, "zavview: font zvsq: zvsq.150gf has no glyph for code 67; drawn as a box\n");
  const Image img = read_png(path("zvpage-1.png"));
  // 34pt wide (70.57 pixels) and 6pt tall (12.45) with an inch all round.
  EXPECT_EQ(img.width, 71 + 300);
  EXPECT_EQ(img.height, 12 + 300);
  expect_pixels(img, {
      {150, 149, BLACK, "rule, top left"},       {170, 149, BLACK, "rule, top right"},
      {150, 159, BLACK, "rule, bottom left"},    {170, 159, BLACK, "rule, bottom right"},
      {149, 155, WHITE, "left of the rule"},     {171, 155, WHITE, "right of the rule"},
      {160, 148, WHITE, "above the rule"},       {160, 160, WHITE, "below the rule"},
      {181, 154, BLACK, "A, top left"},          {184, 159, BLACK, "A, bottom right"},
      {180, 156, WHITE, "left of A"},            {185, 156, WHITE, "right of A"},
      {182, 153, WHITE, "above A"},              {182, 160, WHITE, "below A"},
      {199, 156, BLACK, "B, top left"},          {200, 161, BLACK, "B, bottom right, below the baseline"},
      {198, 158, WHITE, "left of B"},            {201, 158, WHITE, "right of B"},
      {199, 155, WHITE, "above B"},              {199, 162, WHITE, "below B"},
      // C's box: 3pt wide and high (6.23 pixels: 7), 1pt deep (2.08: 3): columns 214..220,
      // rows 160 - 7 = 153 .. 160 + 3 - 1 = 162.
      {214, 153, RED, "C's box, top left"},      {220, 153, RED, "C's box, top right"},
      {214, 162, RED, "C's box, bottom left"},   {220, 162, RED, "C's box, bottom right"},
      {217, 157, WHITE, "inside C's box"},       {221, 157, WHITE, "right of C's box"},
      {217, 152, WHITE, "above C's box"},        {217, 163, WHITE, "below C's box"},
  });
}

// Without a glyph file at the resolution wanted every character is a box of its metric size;
// the page is still drawn. At 300 dpi a point is 4.151 pixels: the baseline is at
// 300 + round(20.755) = 321, A at 300 + round(62.27) = 362; A's box is ceil(12.45) = 13 pixels
// wide, 13 high and ceil(4.15) = 5 deep: columns 362..374, rows 308..325.
TEST_F(ZavviewTest, AFontWithoutGlyphsAtTheResolutionIsDrawnAsBoxes) {
  make_page();
  const Outcome r = run("zavview", "--resolution=300 zvpage");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Page 1 written on zvpage-1.png (741 by 625 pixels).\n");
  EXPECT_EQ(r.err, "zavview: font zvsq: no zvsq.300gf on the font path; its characters are drawn as boxes\n");
  expect_pixels(read_png(path("zvpage-1.png")), {
      {362, 308, RED, "A's box, top left"},  {374, 325, RED, "A's box, bottom right"},
      {368, 316, WHITE, "inside A's box"},   {361, 316, WHITE, "left of A's box"},
      {300, 300, BLACK, "rule, top left"},   {341, 320, BLACK, "rule, bottom right"},
  });
}

// A glyph file a dot per inch away is taken; two dots away at 152 is not.
TEST_F(ZavviewTest, AGlyphFileOneDotAwayIsTakenAndTwoDotsAwayIsNot) {
  make_page();
  Outcome r = run("zavview", "-r 151 -p 1 zvpage");
  EXPECT_EQ(r.err, "zavview: font zvsq: zvsq.150gf has no glyph for code 67; drawn as a box\n");
  r = run("zavview", "-r152 zvpage");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zavview: font zvsq: no zvsq.152gf on the font path; its characters are drawn as boxes\n");
}

// The page file's magnification enlarges the page and asks for glyphs at the magnified
// resolution: magnified twice and drawn at 75 dpi, the page takes the 150 dpi glyphs and has the
// 150 dpi positions, from an origin of one inch at 75 dpi.
TEST_F(ZavviewTest, TheMagnificationEnlargesThePageAndChoosesTheGlyphs) {
  write(path("zvmag.zav"), "\\magnification=2000 \\inputfile zvpage\n");
  make_page("zvmag");
  const Outcome r = run("zavview", "-r 75 zvmag.dvi");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zavview: font zvsq: zvsq.150gf has no glyph for code 67; drawn as a box\n");
  expect_pixels(read_png(path("zvmag-1.png")), {
      {75, 74, BLACK, "rule, top left"},   {95, 84, BLACK, "rule, bottom right"},
      {96, 84, WHITE, "right of the rule"},
      {106, 79, BLACK, "A, top left"},     {109, 84, BLACK, "A, bottom right"},
      {110, 84, WHITE, "right of A"},      {106, 78, WHITE, "above A"},
  });
}

// Without the metric file the glyph file's widths move the characters: B stands where it did.
// C, with neither glyph nor metrics, is left out.
TEST_F(ZavviewTest, WithoutMetricsTheGlyphFilesWidthsAreUsed) {
  make_page();
  fs::remove(dir_ / "zvsq.mtr");
  const Outcome r = run("zavview", "zvpage");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zavview: font zvsq: zvsq.150gf has no glyph for code 67; it and what follows it in its box are left out\n");
  expect_pixels(read_png(path("zvpage-1.png")), {
      {199, 156, BLACK, "B, top left"}, {200, 161, BLACK, "B, bottom right"},
      {214, 153, WHITE, "where C's box would be"},
  });
}

// A metric file that breaks the format is refused with the reason; the glyph file's widths
// place the characters, and C, with neither glyph nor metrics, is left out.
TEST_F(ZavviewTest, AMalformedMetricFileIsRefusedAndTheGlyphFilesWidthsAreUsed) {
  make_page();
  write(path("zvsq.mtr"), "too short");
  const Outcome r = run("zavview", "zvpage");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zavview: font zvsq: zvsq.mtr is not a valid metric file: the file is shorter than its size words; the "
            "widths of zvsq.150gf are used\n"
            "zavview: font zvsq: zvsq.150gf has no glyph for code 67; it and what follows it in its box are left out\n");
  expect_pixels(read_png(path("zvpage-1.png")), {{199, 156, BLACK, "B, top left"}, {200, 161, BLACK, "B, bottom right"}});
}

// With neither glyphs nor metrics the characters have no size and no width: the rule before
// them is drawn, and nothing after it in the row.
TEST_F(ZavviewTest, WithoutGlyphsAndMetricsTheRestOfTheRowIsLeftOut) {
  make_page();
  fs::remove(dir_ / "zvsq.mtr");
  fs::remove(dir_ / "zvsq.150gf");
  const Outcome r = run("zavview", "zvpage");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zavview: font zvsq: no zvsq.150gf on the font path; no zvsq.mtr on the font path; its characters and what "
            "follows them in their boxes are left out\n");
  expect_pixels(read_png(path("zvpage-1.png")), {
      {150, 149, BLACK, "rule, top left"}, {170, 159, BLACK, "rule, bottom right"},
      {181, 154, WHITE, "where A was"},    {199, 156, WHITE, "where B was"},
  });
}

// A glyph file that breaks the format is refused with the reason; the page is drawn with boxes.
TEST_F(ZavviewTest, AMalformedGlyphFileIsRefusedAndItsCharactersAreBoxes) {
  make_page();
  const std::string gf = read(path("zvsq.150gf"));
  write(path("zvsq.150gf"), gf.substr(0, 80));  // the postamble cut short
  const Outcome r = run("zavview", "zvpage");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "zavview: font zvsq: zvsq.150gf is not a valid GF file: the file ends too soon (byte 78); its characters "
            "are drawn as boxes\n");
  expect_pixels(read_png(path("zvpage-1.png")), {
      {181, 153, RED, "A's box, top left"}, {181, 154, RED, "A's box, left side"}, {182, 155, WHITE, "inside A's box"},
  });
}

// A glyph file of another version of the font than the page file's is drawn with a warning.
TEST_F(ZavviewTest, AGlyphFileWithAnotherCheckSumIsDrawnWithAWarning) {
  make_page();
  std::string gf = read(path("zvsq.150gf"));
  ASSERT_EQ(static_cast<uint8_t>(gf[73]), 248);  // post, then the pointer, the design size, the check sum
  gf[85] = static_cast<char>(gf[85] ^ 1);
  write(path("zvsq.150gf"), gf);
  char want[16];
  std::snprintf(want, sizeof want, "%02X%02X%02X%02X", static_cast<uint8_t>(gf[82]), static_cast<uint8_t>(gf[83]),
                static_cast<uint8_t>(gf[84]), static_cast<uint8_t>(gf[85] ^ 1));
  char got[16];
  std::snprintf(got, sizeof got, "%02X%02X%02X%02X", static_cast<uint8_t>(gf[82]), static_cast<uint8_t>(gf[83]),
                static_cast<uint8_t>(gf[84]), static_cast<uint8_t>(gf[85]));
  const Outcome r = run("zavview", "zvpage");
  EXPECT_EQ(r.err, "zavview: warning: font zvsq: the check sum of zvsq.150gf is " + std::string(got) +
                       ", the page file's " + want + "\n" +
                       "zavview: font zvsq: zvsq.150gf has no glyph for code 67; drawn as a box\n");
  expect_pixels(read_png(path("zvpage-1.png")), {{181, 154, BLACK, "A, top left"}});
}

// A page file that breaks the format writes no picture; one whose pages are outside the range
// asked for says so.
TEST_F(ZavviewTest, AMalformedPageFileIsRefusedAndNothingIsWritten) {
  make_page();
  const std::string dvi = read(path("zvpage.dvi"));
  write(path("cut.dvi"), dvi.substr(0, 128));
  Outcome r = run("zavview", "cut.dvi");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zavview: cut.dvi is not a well-formed page file: byte 128: the file ends inside a command\n");
  EXPECT_FALSE(fs::exists(dir_ / "cut-1.png"));

  r = run("zavview", "--pages=2- zvpage.dvi");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zavview: zvpage.dvi has 1 page, none of them in the pages asked for\n");
  EXPECT_FALSE(fs::exists(dir_ / "zvpage-1.png"));
}

// The pictures go where --output says; a picture that cannot be written is said, with status 1.
TEST_F(ZavviewTest, PicturesAreNamedByTheOutputPrefix) {
  make_page();
  fs::create_directories(dir_ / "out");
  Outcome r = run("zavview", "-o out/view zvpage");
  EXPECT_EQ(r.out, "Page 1 written on out/view-1.png (371 by 312 pixels).\n");
  EXPECT_TRUE(read_png(path("out/view-1.png")).error.empty());
  r = run("zavview", "-o nowhere/view zvpage");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("zavview: cannot write nowhere/view-1.png: No such file or directory\n"), std::string::npos)
      << r.err;
}

}  // namespace
