#include "typesetter/hyphenation.h"

#include <cstdlib>
#include <string>

#include "typesetter/equivalents.h"
#include "typesetter/font_metrics.h"
#include "typesetter/language_test_support.h"
#include "typesetter/nodes.h"

namespace zav {
namespace {

constexpr Fixed16 PT = 65536;

// The test font hyph10: lower-case letters and '-', the ligatures ff (11), fi (12) and ffi
// (14), kerns between a and v.
class HyphenationTest : public LanguageTest {
 protected:
  void SetUp() override {
    ::setenv("MTRFONTS", ZAV_TEST_FONT_DIR, 1);
    LanguageTest::SetUp();
    font_ = find_or_load_font(EQ_ONE_CHAR_NAMES + 'x', make_string("hyph10"), msg::EMPTY_STRING, SIZE_DESIGN);
    ASSERT_NE(font_, EMPTY_FONT);
    font_store.fonts[font_].hyphen_code = '-';
    set_hyphenation_language(0, 2, 3);
  }
  void TearDown() override {
    LanguageTest::TearDown();
    ::unsetenv("MTRFONTS");
  }

  // Runs the commands of a document (patterns, exceptions, parameters).
  void commands(const std::string& text) { run(text); }

  // A list glue, word, glue. In the word, {ff}, {fi} and {ffi} are ligatures of the font,
  // ~ is the font's kern of -0.05em, ! an explicit kern, | an accent kern, # an empty box;
  // other characters are character nodes.
  Pointer list_of(const std::string& word) {
    const Pointer glue = make_glue(LOC_GLUE_ZERO);
    glue_spec_add_ref(LOC_GLUE_ZERO);
    Pointer tail = glue;
    auto append = [&](Pointer p) {
      set_link(tail, p);
      tail = p;
    };
    auto chr = [&](int c) {
      const Pointer p = alloc_word();
      set_char_font(p, font_);
      set_char_code(p, c);
      set_link(p, NULL_POINTER);
      return p;
    };
    for (size_t k = 0; k < word.size(); ++k) {
      const char ch = word[k];
      if (ch == '{') {
        const size_t end = word.find('}', k);
        const std::string lig = word.substr(k + 1, end - k - 1);
        const int code = lig == "ff" ? 11 : lig == "fi" ? 12 : 14;
        Pointer components = NULL_POINTER, last = NULL_POINTER;
        for (char c : lig) {
          const Pointer p = chr(c);
          if (last == NULL_POINTER) components = p; else set_link(last, p);
          last = p;
        }
        append(make_ligature(font_, code, components));
        k = end;
      } else if (ch == '~') {
        append(make_kern(-PT / 2));
      } else if (ch == '!' || ch == '|') {
        const Pointer p = make_kern(PT);
        set_subtype(p, ch == '!' ? NODE_KERN_EXPLICIT : NODE_KERN_ACCENT);
        append(p);
      } else if (ch == '#') {
        append(make_empty_box());
      } else {
        append(chr(static_cast<unsigned char>(ch)));
      }
    }
    const Pointer end_glue = make_glue(LOC_GLUE_ZERO);
    glue_spec_add_ref(LOC_GLUE_ZERO);
    append(end_glue);
    return glue;
  }

  // The list after the first glue as text, in the notation of list_of; a discretionary is
  // [pre|post|replaced count]; the final glue is left out.
  static std::string shown(Pointer p) {
    std::string s;
    for (; p != NULL_POINTER; p = link(p)) {
      if (is_char_node(p)) {
        s += static_cast<char>(char_code(p));
        continue;
      }
      switch (zav::type(p)) {
        case NODE_LIGATURE: {
          const int c = char_code(lig_char(p));
          s += c == 11 ? "{ff}" : c == 12 ? "{fi}" : c == 14 ? "{ffi}" : "{?}";
          break;
        }
        case NODE_KERN:
          s += subtype(p) == NODE_KERN_FONT ? "~" : subtype(p) == NODE_KERN_EXPLICIT ? "!" : "|";
          break;
        case NODE_DISCRETIONARY:
          s += "[" + shown(before_break(p)) + "|" + shown(after_break(p)) + "|" +
               std::to_string(replaced_count(p)) + "]";
          break;
        default:
          if (zav::type(p) == NODE_HBOX) s += "#";
          else if (zav::type(p) != NODE_GLUE) s += "?";
          break;
      }
    }
    return s;
  }

  // Offers the word of list_of(word) for hyphenation; the list as it is afterwards.
  std::string hyphenated(const std::string& word) {
    const Pointer glue = list_of(word);
    try_hyphenate_word(glue);
    const std::string s = shown(link(glue));
    release_node_list(glue);
    return s;
  }

  int font_ = 0;
};

struct WordCase {
  const char* commands;  // patterns, exceptions, parameters
  int left_min, right_min;
  const char* word;      // as list_of writes it
  const char* expected;  // the list after hyphenation
};

TEST_F(HyphenationTest, WordsGetDiscretionariesAtTheirHyphenPositions) {
  const WordCase cases[] = {
      {"\\hyphenexceptions{ta-ble}", 2, 3, "table", "ta[-||0]ble"},
      // A position inside a ligature: the ligature is taken apart before and after the break.
      {"\\hyphenexceptions{surf-ing}", 2, 3, "sur{fi}ng", "sur[f-|i|1]{fi}ng"},
      {"\\hyphenexceptions{of-fer}", 2, 3, "o{ff}er", "o[f-|f|1]{ff}er"},
      {"\\hyphenexceptions{of-fice}", 2, 3, "o{ffi}ce", "o[f-|{fi}|1]{ffi}ce"},
      // A kern between the letters at the position goes with the unbroken form only.
      {"\\hyphenexceptions{ja-va}", 2, 2, "ja~v~a", "j[a-||2]a~v~a"},
      // The minimums at both ends.
      {"\\hyphenexceptions{a-bcde-f}", 2, 3, "abcdef", "abcdef"},
      {"\\hyphenexceptions{a-bcde-f}", 1, 1, "abcdef", "a[-||0]bcde[-||0]f"},
      {"\\hyphenexceptions{t-ab}", 1, 1, "tab", "t[-||0]ab"},
      {"\\hyphenexceptions{t-ab}", 2, 2, "tab", "tab"},
      // The later of two entries for one word is found first.
      {"\\hyphenexceptions{ta-ble tab-le}", 2, 2, "table", "tab[-||0]le"},
      // Capitals only when they are allowed.
      {"\\hyphenexceptions{ta-ble}", 2, 3, "Table", "Table"},
      {"\\hyphenexceptions{ta-ble}\\hyphencapitals=1", 2, 3, "Table", "Ta[-||0]ble"},
      // What follows the word: kerns other than the font's allow a break, a box does not.
      {"\\hyphenexceptions{ta-ble}", 2, 3, "table!", "ta[-||0]ble!"},
      {"\\hyphenexceptions{ta-ble}", 2, 3, "table|", "ta[-||0]ble|"},
      {"\\hyphenexceptions{ta-ble}", 2, 3, "table#", "table#"},
      // Patterns, and exceptions before them.
      {"\\hyphenpatterns{1ble}", 2, 3, "table", "ta[-||0]ble"},
      {"\\hyphenpatterns{1ble}\\hyphenexceptions{tab-le}", 2, 2, "table", "tab[-||0]le"},
      {"\\hyphenpatterns{1ble}", 2, 3, "tables", "ta[-||0]bles"},
      {"\\hyphenpatterns{1ble}\\currentlanguage=4 \\hyphenexceptions{ta-ble}", 2, 3, "table",
       "ta[-||0]ble"},
  };
  for (const WordCase& c : cases) {
    TearDown();
    SetUp();
    commands(c.commands);
    pack_patterns();
    set_hyphenation_language(0, c.left_min, c.right_min);
    EXPECT_EQ(hyphenated(c.word), c.expected) << c.commands << " " << c.word;
  }
}

TEST_F(HyphenationTest, ExceptionsAndPatternsBelongToTheirLanguage) {
  commands("\\currentlanguage=3 \\hyphenexceptions{ta-ble}\\currentlanguage=5 \\hyphenpatterns{1b}");
  pack_patterns();
  set_hyphenation_language(0, 2, 3);
  EXPECT_EQ(hyphenated("table"), "table");
  set_hyphenation_language(3, 2, 3);
  EXPECT_EQ(hyphenated("table"), "ta[-||0]ble");
  set_hyphenation_language(5, 1, 1);
  EXPECT_EQ(hyphenated("abba"), "a[-||0]b[-||0]ba");
}

TEST_F(HyphenationTest, TheFontsHyphenCharacterDecides) {
  commands("\\hyphenexceptions{ta-ble}");
  pack_patterns();
  font_store.fonts[font_].hyphen_code = '+';  // not in the font: no hyphen before the break
  EXPECT_EQ(hyphenated("table"), "ta[||0]ble");
  font_store.fonts[font_].hyphen_code = -1;   // no hyphenation at all
  EXPECT_EQ(hyphenated("table"), "table");
  font_store.fonts[font_].hyphen_code = 256;
  EXPECT_EQ(hyphenated("table"), "table");
}

TEST_F(HyphenationTest, AWordIsLookedAtUpToItsSixtyThirdLetter) {
  // Pattern b1 marks every b; the letters after the 63rd are not part of the word.
  commands("\\hyphenpatterns{b1}");
  pack_patterns();
  set_hyphenation_language(0, 1, 1);
  const std::string word = std::string(60, 'a') + "bab" + "bab";
  const std::string expected = std::string(60, 'a') + "b[-||0]ab" + "bab";
  EXPECT_EQ(hyphenated(word), expected);
}

TEST_F(HyphenationTest, PatternsAfterPackingAreRefused) {
  pack_patterns();
  const std::string shown_text = run("\\currentlanguage=3 \\hyphenpatterns{a1b}");
  EXPECT_NE(shown_text.find("! Too late for patterns."), std::string::npos) << shown_text;
  EXPECT_FALSE(language_has_patterns(3));
}

TEST_F(HyphenationTest, ExceptionKeysHoldTheLanguage) {
  commands("\\hyphenexceptions{ta-ble ha-ble}\\currentlanguage=2 \\hyphenexceptions{ta-ble}");
  EXPECT_EQ(hyphenation.exc_count, 3);
  const int32_t codes[] = {0, 't', 'a', 'b', 'l', 'e'};
  const int32_t in0 = find_exception(codes, 5, 0);
  const int32_t in2 = find_exception(codes, 5, 2);
  ASSERT_GE(in0, 0);
  ASSERT_GE(in2, 0);
  EXPECT_NE(in0, in2);
  EXPECT_EQ(find_exception(codes, 5, 1), -1);
  EXPECT_EQ(find_exception(codes, 4, 0), -1);  // "tabl"
}

}  // namespace
}  // namespace zav
