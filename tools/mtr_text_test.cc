// The library under mtrtool, called directly: the decimals that stand for fix words, both ways.
#include "tools/mtr_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  std::vector<uint8_t> b;
  for (uint32_t w : ws)
    for (int k = 24; k >= 0; k -= 8) b.push_back(static_cast<uint8_t>(w >> k));
  return b;
}

// Each fix word is written as the shortest decimal that rounds back to it (2^-20 is about
// 0.00000095, so six places are needed for it; 0.05 rounds to 52428.8 units, 0xCCCD, while
// 0xCCCC needs 0.049999, 52427.75 units, since 0.04999 is 52418.56), and the text compiles back.
TEST(MtrText, FixWordsAreWrittenAsTheirShortestDecimals) {
  struct Row {
    uint32_t fix;
    const char* text;
  };
  const Row rows[] = {
      {1, "0.000001"},          {0xFFFFFFFF, "-0.000001"},   {0x7FFFFFFF, "2047.999999"},
      {0x80000000, "-2048"},    {0x00080000, "0.5"},         {0x0000CCCD, "0.05"},
      {0x0000CCCC, "0.049999"}, {0xFFFF3333, "-0.05"},       {0x000B3333, "0.7"},
      {0x00055555, "0.333333"}, {0x0001C71C, "0.111111"},
  };
  constexpr uint32_t n = sizeof rows / sizeof rows[0];
  // An explicit width table of these values, the other three tables empty, nothing else.
  std::vector<uint8_t> bytes = words({((6 + 2 + n) << 16) | 2, 1u << 16, n << 16, 0, 0, 0, 0, 10u << 20});
  std::string text = "checksum 0x00000000\ndesignsize 10\nwidths";
  for (const Row& r : rows) {
    for (uint8_t b : words({r.fix})) bytes.push_back(b);
    text += std::string(" ") + r.text;
  }
  text += "\nheights\ndepths\nitalics\n";
  const mtrtext::Decompiled d = mtrtext::decompile(bytes);
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.text, text);
  const mtrtext::Compiled c = mtrtext::compile(text);
  EXPECT_EQ(c.error, "");
  EXPECT_EQ(c.bytes, bytes);
}

// A decimal with more places is rounded to the nearest fix word; a word that is not a decimal
// of at most five whole digits and twelve places, or that leaves the range of a fix word, is
// refused.
TEST(MtrText, DecimalsRoundToTheNearestFixWord) {
  struct Row {
    const char* amount;
    uint32_t fix;
  };
  const Row rows[] = {
      {"0.0000005", 1},            // 0.524 units
      {"0.00000047", 0},           // 0.493 units
      {"-0.0000005", 0xFFFFFFFF},  // the same away from zero
      {"-0", 0},
      {"+1.5", 0x00180000},
      {".25", 0x00040000},
      {"7.", 0x00700000},
      {"00012.000000000001", 0x00C00000},
      {"-2048", 0x80000000},
  };
  for (const Row& r : rows) {
    const mtrtext::Compiled c = mtrtext::compile(std::string("designsize ") + r.amount + "\n");
    EXPECT_EQ(c.error, "") << r.amount;
    ASSERT_EQ(c.bytes.size(), 4u * 12) << r.amount;
    EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin() + 28, c.bytes.begin() + 32), words({r.fix})) << r.amount;
  }
  for (const char* bad : {"2048", "-2048.0000005", "123456", "1.0000000000001", "1e3", "-", ".", "0x10", "1,5"}) {
    EXPECT_EQ(mtrtext::compile(std::string("designsize ") + bad + "\n").error,
              std::string("line 1: bad amount '") + bad + "'");
  }
}

}  // namespace
