// mtrtool run as a user runs it: texts compiled and decompiled, files refused with their
// messages, and the round trips text -> MTR -> text and MTR -> text -> MTR.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

class MtrtoolTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mtrtool_test_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Outcome run(const std::string& args) {
    const std::string out = path("stdout"), err = path("stderr");
    const std::string command = std::string(MTRTOOL) + " " + args + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read(out), read(err)};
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

  // Compiles text into a.mtr and returns the bytes.
  std::string compile(const std::string& text) {
    write(path("a.mtx"), text);
    const Outcome r = run("compile " + path("a.mtx") + " " + path("a.mtr"));
    EXPECT_EQ(r.status, 0) << r.err;
    return read(path("a.mtr"));
  }
  std::string decompile(const std::string& bytes) {
    write(path("b.mtr"), bytes);
    const Outcome r = run("decompile " + path("b.mtr"));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  fs::path dir_;
};

// The text without its comment lines, which are not part of the font.
std::string without_comments(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(' ') == std::string::npos || line[line.find_first_not_of(' ')] != '#') out += line + "\n";
  return out;
}

std::string words(std::initializer_list<uint32_t> ws) {
  std::string s;
  for (uint32_t w : ws)
    for (int k = 24; k >= 0; k -= 8) s += static_cast<char>((w >> k) & 255);
  return s;
}

TEST_F(MtrtoolTest, CompilesTheLayoutWordForWord) {
  const std::string bytes = compile(
      "checksum 0x01020304\ndesignsize 10\nparam slant -0.25\nparam space 2\n"
      "char 'A' width 5 height 2.5 lig 0\nchar 'C' width 6 depth 0.5 italic 1\nstep 128 'C' kern -1\n");
  // Sizes: 24 words, header 2, chars 65..67, 3 widths, 2 heights, 2 depths, 2 italics, one
  // step, one kern, no recipe, two parameters.
  const std::string expected =
      words({(24u << 16) | 2, (65u << 16) | 67, (3u << 16) | 2, (2u << 16) | 2, (1u << 16) | 1, (0u << 16) | 2,
             0x01020304, 0x00A00000,
             // A: width 1, height 1, tag lig/kern at step 0; B absent; C: width 2, depth 1,
             // italic 1.
             0x01100100, 0x00000000, 0x02010400,
             0x00000000, 0x00500000, 0x00600000,  // widths 0 5 6
             0x00000000, 0x00280000,              // heights 0 2.5
             0x00000000, 0x00080000,              // depths 0 0.5
             0x00000000, 0x00100000,              // italics 0 1
             0x80438000,                          // stop, 'C', kern 0
             0xFFF00000,                          // kern -1
             0xFFFC0000, 0x00200000});            // slant -0.25, space 2
  EXPECT_EQ(bytes, expected);
}

TEST_F(MtrtoolTest, BundledFontsRoundTrip) {
  int fonts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(FONT_TEXTS)) {
    if (entry.path().extension() != ".mtx") continue;
    ++fonts;
    const std::string text = read(entry.path().string());
    const std::string bytes = compile(text);
    const std::string back = decompile(bytes);
    EXPECT_EQ(back, without_comments(text)) << entry.path();
    EXPECT_EQ(compile(back), bytes) << entry.path();
  }
  EXPECT_GE(fonts, 2);
}

// Texts that keep every oddity of a file: explicit tables with repeated and unused entries,
// indices past a table, fix words of 16 or more, extra header words, parameters past seven,
// an empty range above 255, a tag byte without a tag, redirections past the program.
TEST_F(MtrtoolTest, OddTextsRoundTrip) {
  for (const std::string text : {
           "checksum 0xFFFFFFFF\ndesignsize 2047.999999\nheader 0x00000001\nheader 0xDEADBEEF\n",
           "checksum 0x00000000\ndesignsize 10\nrange 256 255\nwidths\nheights\ndepths\nitalics\n",
           "checksum 0x00000000\ndesignsize 10\nwidths 0 5 5 -2048\nkerns 1 1 0\n"
           "param slant 0.0000010\nparam space 0\nparam stretch 0\nparam shrink 0\nparam xheight 0\n"
           "param quad 0\nparam extraspace 0\nparam 8 20\nparam 9 -0.000001\n"
           "char 0 width #2 arg 7\nchar 'a' width #3 height 0.5\nchar 255 width #0 lig 1\n"
           "step 0 0 kern #1\nstep 128 'a' kern #700\nstep 200 'z' goto 65535\nstep 7 7 lig 127 'q'\n",
           "checksum 0x00000000\ndesignsize 1\nrange 10 40\nchar 20 width 1 chain 20\next 0 0 0 0\next 'a' 'b' 'c' 'd'\n",
       }) {
    // A value printed in its shortest form: the first three texts use it already, except the
    // trailing zero of the slant in the third.
    std::string canonical = text;
    if (const size_t at = canonical.find("0.0000010"); at != std::string::npos) canonical.replace(at, 9, "0.000001");
    const std::string bytes = compile(text);
    EXPECT_EQ(decompile(bytes), canonical) << text;
    EXPECT_EQ(compile(canonical), bytes) << text;
  }
}

// Any file whose size words agree with its length comes back byte for byte, whatever its tables
// hold: every word after the size words of a compiled font is replaced by a scrambled one.
TEST_F(MtrtoolTest, AnyFileComesBack) {
  std::string bytes = compile(read(std::string(FONT_TEXTS) + "/test/plain10.mtx"));
  uint32_t x = 12345;
  for (size_t k = 24; k < bytes.size(); ++k) {
    x = x * 1103515245u + 12345u;
    bytes[k] = static_cast<char>(x >> 16);
  }
  bytes += "tail";  // bytes past the last word the size words count are not part of the font
  const std::string text = decompile(bytes);
  EXPECT_EQ(compile(text), bytes.substr(0, bytes.size() - 4));
}

TEST_F(MtrtoolTest, TextErrorsNameTheLine) {
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {"designsize ten\n", "line 1: bad amount 'ten'"},
      {"designsize 10\nchar 'A' height 5\n", "line 2: a character needs a width"},
      {"char 'A' width 1\nchar 65 width 2\n", "line 2: character 65 is given twice"},
      {"char 'A' width #1\n", "line 1: an index needs an explicit table"},
      {"widths 0 1\nchar 'A' width 2\n", "line 2: the width 2 is not in its table"},
      {"char 'A' width 1 color 3\n", "line 1: unknown field 'color'"},
      {"step 129 'A' kern 1\n", "line 1: goto goes with a skip above 128, and only it"},
      {"step 0 'A' lig 128 'B'\n", "line 1: bad ligature op '128'"},
      {"range 5 3\n", "line 1: the range is impossible"},
      {"range 66 70\nchar 'A' width 1\n", "line 2: the character lies outside the range"},
      {"designsize 4096\n", "line 1: bad amount '4096'"},
      {"frobnicate\n", "line 1: unknown keyword 'frobnicate'"},
  };
  for (const Row& r : rows) {
    write(path("e.mtx"), r.text);
    const Outcome o = run("compile " + path("e.mtx") + " " + path("e.mtr"));
    EXPECT_EQ(o.status, 1) << r.text;
    EXPECT_EQ(o.err, "mtrtool: " + path("e.mtx") + ": " + r.message + "\n") << r.text;
  }
  std::string many = "designsize 10\n";
  for (int k = 1; k <= 16; ++k) many += "char " + std::to_string(k) + " width 1 height " + std::to_string(k) + "\n";
  write(path("e.mtx"), many);
  EXPECT_EQ(run("compile " + path("e.mtx") + " " + path("e.mtr")).err,
            "mtrtool: " + path("e.mtx") + ": more different heights than a font can hold\n");
}

// A number is the whole word: a null byte inside it is not where the number ends.
TEST_F(MtrtoolTest, ANullByteSpoilsTheNumberItIsIn) {
  const std::string nul(1, '\0');
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {"checksum 5" + nul + "7\n", "line 1: bad check sum '5" + nul + "7'"},
      {"char 6" + nul + "5 width 1\n", "line 1: bad character '6" + nul + "5'"},
      {"widths 0 1\nchar 'A' width #1" + nul + "\n", "line 2: bad index '#1" + nul + "'"},
      {"param 8" + nul + "0 1\n", "line 1: bad parameter '8" + nul + "0'"},
  };
  for (const Row& r : rows) {
    write(path("e.mtx"), r.text);
    const Outcome o = run("compile " + path("e.mtx") + " " + path("e.mtr"));
    EXPECT_EQ(o.status, 1) << r.message;
    EXPECT_EQ(o.err, "mtrtool: " + path("e.mtx") + ": " + r.message + "\n");
    EXPECT_FALSE(fs::exists(path("e.mtr"))) << r.message;
  }
}

// Whole numbers are decimal, or hexadecimal after 0x: a leading zero pads, it does not make
// the number octal.
TEST_F(MtrtoolTest, LeadingZerosPadDecimalNumbers) {
  EXPECT_EQ(compile("checksum 010\ndesignsize 10\nrange 032 033\n"),
            compile("checksum 0x0000000A\ndesignsize 10\nrange 32 33\n"));
  EXPECT_EQ(compile("checksum 0\ndesignsize 10\nrange 08 09\n"), compile("checksum 0\ndesignsize 10\nrange 8 9\n"));
}

// The size words can count 32767 parameters. A file of more than thirty thousand comes back,
// and the text numbers parameters as far as the length word lets a file reach.
TEST_F(MtrtoolTest, ParametersReachAsFarAsTheSizeWords) {
  constexpr uint32_t n = 30001;  // and no other table but the header
  std::string bytes = words({((6 + 2 + n) << 16) | 2, 1u << 16, 0, 0, 0, n, 0, 10u << 20});
  for (uint32_t k = 1; k < n; ++k) bytes += words({0});
  bytes += words({0x00180000});  // parameter 30001 is 1.5
  const std::string text = decompile(bytes);
  EXPECT_TRUE(text.ends_with("\nparam 30000 0\nparam 30001 1.5\n")) << text.substr(text.size() - 40);
  EXPECT_EQ(compile(text), bytes);

  // With empty dimension tables, 6 + 2 + 32759 words fill the length word; one parameter
  // more is too many.
  const std::string empty = "widths\nheights\ndepths\nitalics\n";
  EXPECT_EQ(compile(empty + "param 32759 0\n").size(), 4u * 32767);
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {empty + "param 32760 0\n", "the font is too large for the size words"},
      {"param 32768 0\n", "line 1: bad parameter '32768'"},
  };
  for (const Row& r : rows) {
    write(path("e.mtx"), r.text);
    const Outcome o = run("compile " + path("e.mtx") + " " + path("e.mtr"));
    EXPECT_EQ(o.status, 1) << r.text;
    EXPECT_EQ(o.err, "mtrtool: " + path("e.mtx") + ": " + r.message + "\n");
  }
}

TEST_F(MtrtoolTest, MalformedFilesAreRefused) {
  const std::string good = compile("designsize 10\nchar 'A' width 5\n");
  struct Row {
    std::string bytes, message;
  };
  std::string long_size = good, short_header = good, range = good;
  long_size[1] = 15;  // the length word says 15, the tables 14
  short_header[3] = 1;
  range[4] = 0, range[5] = 70, range[6] = 0, range[7] = 65;
  const Row rows[] = {
      {good.substr(0, 20), "the file is shorter than its size words"},
      {good.substr(0, good.size() - 1), "the file is shorter than its length word says"},
      {long_size, "the length word does not match the table sizes"},
      {short_header, "the header has fewer than two words"},
      {range, "the character range is impossible"},
      {std::string("\x80") + good.substr(1), "size word 0 is 32768 or more"},
  };
  for (const Row& r : rows) {
    write(path("m.mtr"), r.bytes);
    const Outcome o = run("decompile " + path("m.mtr"));
    EXPECT_EQ(o.status, 1) << r.message;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "mtrtool: " + path("m.mtr") + " is not a metric file: " + r.message + "\n");
  }
  EXPECT_EQ(run("decompile " + path("none.mtr")).err, "mtrtool: cannot open " + path("none.mtr") + "\n");
  EXPECT_EQ(run("squash x").status, 2);
}

}  // namespace
