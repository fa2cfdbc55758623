/*
 * Compares the packed trie with a slow but plain reference. parse turns a written pattern into
 * codes and marks; marks_by_search tries them at every place of a word, while enter, pack_patterns
 * and marks_by_trie take the same patterns through the real tables. Patterns must be entered
 * before packing and looked up after it. The tables are the global patterns, whose arrays some
 * tests read or alter directly.
 */
#include "typesetter/patterns.h"

#include <random>
#include <set>
#include <string>
#include <vector>

#include "typesetter/test_support.h"

namespace zav {
namespace {

// A pattern as written: letters, '.' for a word edge, digits between them.
struct Pattern {
  // Element 0 is a placeholder that keeps the letters 1-based: marks[i] is the digit after
  // codes[i], marks[0] the one before the first letter.
  std::vector<int32_t> codes{0};  // codes[1..k]
  std::vector<uint8_t> marks{0};  // marks[0..k]
};

// Each letter opens a new mark of 0 and a digit overwrites the newest mark, so "a1b" gives codes
// 0, a, b and marks 0, 1, 0.
Pattern parse(const std::string& text) {
  Pattern p;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      p.marks.back() = static_cast<uint8_t>(ch - '0');
    } else {
      p.codes.push_back(ch == '.' ? 0 : ch);
      p.marks.push_back(0);
    }
  }
  return p;
}

// The marks the patterns give a word, found by trying every pattern at every place of the word
// written with its edges; the largest digit wins.
std::vector<uint8_t> marks_by_search(const std::vector<std::string>& set, const std::string& word) {
  std::vector<int32_t> codes{0};
  for (char ch : word) codes.push_back(ch);
  codes.push_back(0);
  const int n = static_cast<int>(word.size());
  std::vector<uint8_t> marks(n + 1, 0);
  for (const std::string& text : set) {
    const Pattern p = parse(text);
    const int k = static_cast<int>(p.codes.size()) - 1;
    for (int j = 0; j + k - 1 <= n + 1; ++j) {
      bool match = true;
      for (int i = 1; i <= k && match; ++i) match = codes[j + i - 1] == p.codes[i];
      if (!match) continue;
      for (int i = 0; i <= k; ++i) {
        // Mark i belongs after pattern letter i, which lies on word position j + i - 1. For "2bc"
        // in "abc", j is 2, so the 2 lands on position 1, after a. Digits beyond the edges fall at
        // -1 or n + 1 and are dropped.
        const int at = j + i - 1;
        if (at >= 0 && at <= n && p.marks[i] > marks[at]) marks[at] = p.marks[i];
      }
    }
  }
  return marks;
}

std::vector<uint8_t> marks_by_trie(int32_t language, const std::string& word) {
  const int n = static_cast<int>(word.size());
  std::vector<int32_t> codes{0};
  for (char ch : word) codes.push_back(ch);
  codes.push_back(0);
  // No entry can match 256, because t_char holds only 8 bits, so a walk through the trie ends here
  // at the latest.
  codes.push_back(256);
  // One element more than the result needs: a pattern ending on the closing edge may have a digit
  // after it, at n + 1. The resize cuts it off, as the search drops it too.
  std::vector<uint8_t> marks(n + 2, 0);
  match_patterns(language, codes.data(), n, n + 1, marks.data());
  marks.resize(n + 1);
  return marks;
}

void enter(int32_t language, const std::vector<std::string>& set) {
  for (const std::string& text : set) {
    const Pattern p = parse(text);
    // Fails on a letter sequence entered before, whatever its digits; a failure leaves this
    // helper, not the calling test.
    ASSERT_TRUE(insert_pattern(language, p.codes.data(), static_cast<int>(p.codes.size()) - 1, p.marks.data()))
        << text;
  }
}

std::string random_word(std::mt19937& rng, const std::string& letters, int max_len) {
  std::string w;
  const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_len));
  for (int k = 0; k < len; ++k) w += letters[rng() % letters.size()];
  return w;
}

// Duplicates are judged without digits because the trie is keyed on the codes alone: a1b and a3b
// would collide in enter. The letters must allow at least count different sequences, or the loop
// does not end.
std::vector<std::string> random_patterns(std::mt19937& rng, const std::string& letters, int count) {
  std::set<std::string> seen;
  std::vector<std::string> set;
  while (static_cast<int>(set.size()) < count) {
    std::string letters_only = random_word(rng, letters, 5);
    if (rng() % 4 == 0) letters_only = "." + letters_only;
    if (rng() % 4 == 0) letters_only += ".";
    if (!seen.insert(letters_only).second) continue;
    std::string text;
    bool digit = false;
    for (size_t k = 0; k <= letters_only.size(); ++k) {
      if (rng() % 3 == 0) {
        text += static_cast<char>('1' + rng() % 5);
        digit = true;
      }
      if (k < letters_only.size()) text += letters_only[k];
    }
    // Gives every pattern an operation. "ab." becomes "ab.1", whose mark lies past the word and so
    // changes no result.
    if (!digit) text += '1';
    set.push_back(text);
  }
  return set;
}

using PatternsTest = TypesetterTest;

TEST_F(PatternsTest, PackedLookupsGiveTheMarksOfEveryMatchingPattern) {
  std::mt19937 rng(12);
  const std::string letters = "abcdef";
  const std::vector<std::string> first = random_patterns(rng, letters, 400);
  const std::vector<std::string> second = random_patterns(rng, letters, 150);
  enter(0, first);
  enter(7, second);
  pack_patterns();
  EXPECT_TRUE(language_has_patterns(0));
  EXPECT_TRUE(language_has_patterns(7));
  EXPECT_FALSE(language_has_patterns(6));
  int hyphenated = 0;
  for (int k = 0; k < 600; ++k) {
    const std::string word = random_word(rng, letters, 14);
    const std::vector<uint8_t> expected0 = marks_by_search(first, word);
    ASSERT_EQ(marks_by_trie(0, word), expected0) << word;
    ASSERT_EQ(marks_by_trie(7, word), marks_by_search(second, word)) << word;
    for (uint8_t m : expected0) hyphenated += m % 2;
  }
  EXPECT_GT(hyphenated, 100);  // the comparison covered many odd marks
}

TEST_F(PatternsTest, WordsOfOtherLettersOrEdgesOnlyMatchWhatTheySpell) {
  const std::vector<std::string> set = {".ab1c", "2bc", "c1.", "b3a", ".a4", "1ca"};
  enter(2, set);
  pack_patterns();
  // "bca" covers position 0: "2bc" puts 2 before its first letter and "1ca" puts 1 after b, giving
  // 2, 1, 0, 0.
  for (const std::string word : {"abc", "abca", "bca", "xyz", "a", "cab", "abcabc"})
    EXPECT_EQ(marks_by_trie(2, word), marks_by_search(set, word)) << word;
  // By hand: ".a4" and "2bc" give 4 after a, ".ab1c" 1 after b, "c1." 1 after c.
  EXPECT_EQ(marks_by_trie(2, "abc"), (std::vector<uint8_t>{0, 4, 1, 1}));
}

TEST_F(PatternsTest, EqualPatternSetsOfTwoLanguagesShareOnePackedSubtrie) {
  const std::vector<std::string> set = {"a1b", "b2c", ".c3a", "ab4c."};
  enter(1, set);
  enter(2, set);
  pack_patterns();
  // Sharing depends on language-local operation numbers: the same set entered in the same order
  // gets equal numbers in both languages.
  EXPECT_EQ(patterns.t_next[1 + 1], patterns.t_next[2 + 1]);
  EXPECT_EQ(marks_by_trie(2, "abcab"), marks_by_search(set, "abcab"));
  // Each language has its own operations, numbered from 1 after the sort by language.
  EXPECT_EQ(patterns.lang_op_count[1], patterns.lang_op_count[2]);
  EXPECT_EQ(patterns.lang_op_base[2], patterns.lang_op_base[1] + patterns.lang_op_count[1]);
}

TEST_F(PatternsTest, APatternGivenTwiceKeepsItsFirstDigits) {
  const Pattern p = parse("a1b");
  const Pattern q = parse("a3b");
  EXPECT_TRUE(insert_pattern(0, p.codes.data(), 2, p.marks.data()));
  EXPECT_FALSE(insert_pattern(0, q.codes.data(), 2, q.marks.data()));
  pack_patterns();
  EXPECT_EQ(marks_by_trie(0, "ab"), (std::vector<uint8_t>{0, 1, 0}));
}

TEST_F(PatternsTest, OperationsAreInternedPerLanguage) {
  const int32_t a = intern_op(1, 2, 0, 0);
  EXPECT_EQ(intern_op(1, 2, 0, 0), a);
  EXPECT_NE(intern_op(1, 3, 0, 0), a);
  EXPECT_EQ(intern_op(1, 2, 0, 5), 1);  // language 5's first operation
  EXPECT_EQ(patterns.op_count, 3);
}

TEST_F(PatternsTest, WithoutPatternsTheTrieHoldsNoLanguageButTheFirst) {
  pack_patterns();
  EXPECT_FALSE(patterns.trie_unpacked);
  // The root of language l is entry l + 1, so language 255 sits at 256.
  EXPECT_EQ(patterns.packed_top, 256);
  for (int32_t l = 1; l < 256; ++l) ASSERT_FALSE(language_has_patterns(l)) << l;
  EXPECT_EQ(marks_by_trie(0, "abc"), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(PatternsTest, AnOperationReachingBeforeTheWordIsSkipped) {
  // A damaged table: an operation 5 places back at the second letter.
  const Pattern p = parse("ab1");
  insert_pattern(0, p.codes.data(), 2, p.marks.data());
  pack_patterns();
  // Changed only after packing, which sorts the operations and so settles their places. The match
  // ends at position 2, and 2 - 5 is negative, so the mark 1 is dropped.
  patterns.op_back[patterns.lang_op_base[0] + 1] = 5;
  EXPECT_EQ(marks_by_trie(0, "ab"), (std::vector<uint8_t>{0, 0, 0}));
}

}  // namespace
}  // namespace zav
