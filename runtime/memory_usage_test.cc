/*
 * Compares the text that write_memory_usage prints with reports written out by hand. Each test
 * fills a MemoryUsage record and passes it through written(), which returns the output as a
 * string. Two tests pin a whole report, one with the optional font and hyphenation parts and one
 * without; the third looks for fragments while a single count runs over 0, 1 and 2.
 */
#include "runtime/memory_usage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace runtime {
namespace {

// The report needs a FILE*, so a temporary file carries it; the rewind takes the stream from
// writing to reading and back to the first byte.
std::string written(const MemoryUsage& u) {
  std::FILE* f = std::tmpfile();
  write_memory_usage(f, u);
  std::rewind(f);
  std::string text;
  // c is an int so that EOF stays distinct from a byte of 255.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(MemoryUsage, TypesetterLines) {
  MemoryUsage u{"Zav", 5, 14000, 71, 20000, 1234, 262141,
                {420, " multiletter control sequences out of ", 9500},
                FontUsage{7, 0, 100000, 255},
                UsageCount{1, " hyphenation exception", 607},
                {{3, 300, 'i'}, {1, 40, 'n'}, {0, 60, 'p'}, {12, 3000, 'b'}, {6, 4000, 's'}}};
  // The stack line lists the used amounts first and the limits after them: {3, 300, 'i'} gives 3i
  // in the first list and 300i in the second.
  EXPECT_EQ(written(u),
            " \n"
            "Here is how much of Zav's memory you used:\n"
            " 5 strings out of 14000\n"
            " 71 string characters out of 20000\n"
            " 1234 words of memory out of 262141\n"
            " 420 multiletter control sequences out of 9500\n"
            " 7 words of font info for 0 fonts, out of 100000 for 255\n"
            " 1 hyphenation exception out of 607\n"
            " 3i,1n,0p,12b,6s stack positions out of 300i,40n,60p,3000b,4000s\n");
}

TEST(MemoryUsage, FontEngineLines) {
  MemoryUsage u{"VORALINE", 1, 7000, 0, 26000, 9, 3000, {22, " symbolic tokens out of ", 9500},
                std::nullopt, std::nullopt,
                {{0, 300, 'i'}, {34, 300, 'n'}, {0, 1000, 'r'}, {0, 150, 'p'}, {7, 3000, 'b'}}};
  // The two std::nullopt members leave no line behind, so the stack line follows the symbolic
  // tokens directly.
  EXPECT_EQ(written(u),
            " \n"
            "Here is how much of VORALINE's memory you used:\n"
            " 1 string out of 7000\n"
            " 0 string characters out of 26000\n"
            " 9 words of memory out of 3000\n"
            " 22 symbolic tokens out of 9500\n"
            " 0i,34n,0r,0p,7b stack positions out of 300i,300n,1000r,150p,3000b\n");
}

TEST(MemoryUsage, PluralsFollowTheCounts) {
  struct Row { long count; const char* strings; const char* fonts; const char* exceptions; };
  for (const Row& r : {Row{0, " 0 strings out", " for 0 fonts,", " 0 hyphenation exceptions out"},
                       Row{1, " 1 string out", " for 1 font,", " 1 hyphenation exception out"},
                       Row{2, " 2 strings out", " for 2 fonts,", " 2 hyphenation exceptions out"}}) {
    // One count feeds the strings, the fonts and the exceptions, so each row checks all three
    // nouns in the same form.
    MemoryUsage u{"Zav", r.count, 9, 0, 9, 0, 9, {0, " names out of ", 9},
                  FontUsage{0, r.count, 9, 9}, UsageCount{r.count, " hyphenation exception", 9},
                  {{0, 1, 'i'}}};
    const std::string text = written(u);
    EXPECT_NE(text.find(r.strings), std::string::npos) << text;
    EXPECT_NE(text.find(r.fonts), std::string::npos) << text;
    EXPECT_NE(text.find(r.exceptions), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace runtime
