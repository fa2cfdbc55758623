/*
 * Checks the symbol table, the character classes and the printing and release of token lists. The
 * engine is started before each test, so built-in and frozen symbols are already present. Names
 * reach the table through the input buffer, as they do in the lookup itself. The printing tests
 * chain symbol and number tokens by hand and compare the captured output with the expected text.
 */
#include "fontengine/symbols.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fontengine/commands.h"
#include "fontengine/pool_strings.h"
#include "fontengine/test_support.h"
#include "fontengine/token_lists.h"
#include "fontengine/values.h"

namespace vl {
namespace {

class SymbolsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }
  static int32_t look_up(const char* name) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    // Position 100 keeps the name clear of the buffer's start, where enter_builtin puts short
    // names. No ending zero is copied, as the lookup works by length.
    std::memcpy(runtime::input_buffer + 100, name, static_cast<size_t>(n));
    return lookup_symbol(100, n);
  }
};

TEST_F(SymbolsTest, NamesAreEnteredOnceAndFoundAgain) {
  const int32_t count = symbols.symbol_count;
  const int32_t p = look_up("stem_width");
  EXPECT_GE(p, FIRST_HASHED_SYMBOL);
  EXPECT_LE(p, LAST_HASHED_SYMBOL);
  EXPECT_EQ(look_up("stem_width"), p);
  // Two lookups add one symbol, so the second found the first one's entry.
  EXPECT_EQ(symbols.symbol_count, count + 1);
  EXPECT_EQ(string_text(name_string(p)), "stem_width");
  // A new name keeps the command that init_symbols gave its entry.
  EXPECT_EQ(command_code(p), CMD_VAR_TAG);
}

TEST_F(SymbolsTest, OneCharacterNamesAreTheirOwnEntries) {
  EXPECT_EQ(look_up("q"), char_symbol('q'));
  // The name of a one-character symbol is the character code itself, since strings 0 to 255 are
  // the character strings.
  EXPECT_EQ(name_string(char_symbol('q')), 'q');
  // A one-character built-in keeps the character's own string as its name.
  EXPECT_EQ(name_string(char_symbol('+')), '+');
  EXPECT_EQ(command_code(char_symbol('+')), VCMD_PLUS_MINUS);
}

TEST_F(SymbolsTest, BuiltInsAndFrozenCopies) {
  const int32_t p = look_up("then");
  EXPECT_EQ(command_code(p), VCMD_PATH_JOIN);
  EXPECT_EQ(name_string(p), prim::THEN);   // the pool string itself, no copy
  // Frozen symbols are reached by their fixed numbers, not by lookup, and lie above the hashed
  // region.
  EXPECT_EQ(command_code(SYM_END_GROUP), VCMD_END_GROUP);
  EXPECT_EQ(name_string(SYM_END_GROUP), prim::END_BLOCK);
  EXPECT_EQ(command_code(SYM_SEMICOLON), VCMD_SEMICOLON);
  EXPECT_EQ(meaning(SYM_SLASH), OP_OVER);
  EXPECT_EQ(command_code(SYM_LOOP_REPEAT), VCMD_REPEAT + OUTER_FLAG);
  EXPECT_EQ(meaning(SYM_BAD_VARIABLE_DEFINITION), LOC_BAD_DEFINITION_ROOT);
}

TEST_F(SymbolsTest, EnteringAKnownNameDropsNoOtherString) {
  const StrNumber name = make_string("twice_entered");
  const int32_t strings = string_pool.string_count;
  const int32_t p = enter_builtin(name, VCMD_SAVE, 0);
  EXPECT_EQ(string_pool.string_count, strings);  // the lookup's copy went again
  // This string is now the last one, so dropping the last string without checking for a copy would
  // remove it.
  const StrNumber other = make_string("bystander");
  EXPECT_EQ(enter_builtin(name, VCMD_LET, 0), p);   // found: no copy was made
  EXPECT_EQ(string_pool.string_count, strings + 1);
  EXPECT_EQ(string_text(other), "bystander");
  EXPECT_EQ(command_code(p), VCMD_LET);
}

TEST_F(SymbolsTest, TheSpareCursorNeverTakesEntry257) {
  // Make "ab"'s chain need a spare while the only free entries left are 257 and above the
  // cursor: the run must stop instead of taking 257.
  const int32_t home = look_up("ab");
  ASSERT_GT(home, FIRST_HASHED_SYMBOL);
  // Gives every free entry from 258 to 9756 the one-character name 'x', which cannot match a
  // longer name because the lengths differ.
  for (int32_t k = FIRST_HASHED_SYMBOL + 1; k < SYM_INACCESSIBLE; ++k)
    if (name_string(k) == 0) set_name_string(k, 'x');
  ASSERT_EQ(name_string(FIRST_HASHED_SYMBOL), 0);
  // The cursor starts at 260 and finds 259 and 258 taken; on reaching 257 it stops the run before
  // looking at that entry's name.
  symbols.hash_spare_cursor = FIRST_HASHED_SYMBOL + 3;
  // The exit happens in a child process, so the test program itself goes on.
  EXPECT_EXIT(look_up("ba_other_name_in_the_same_chain"), ::testing::ExitedWithCode(1), "");
}

TEST_F(SymbolsTest, CharacterClasses) {
  EXPECT_EQ(character_class('\t'), CLASS_SPACE);
  EXPECT_EQ(character_class('\f'), CLASS_SPACE);
  EXPECT_EQ(character_class(127), CLASS_INVALID);
  EXPECT_EQ(character_class(200), CLASS_INVALID);
  EXPECT_EQ(character_class('_'), CLASS_LETTER);
  // Characters of one class can join in a token, so '|' groups with '<'.
  EXPECT_EQ(character_class('|'), character_class('<'));
}

class TokenPrintTest : public SymbolsTest {
 protected:
  // Builds a list of the given symbols.
  static Pointer list_of(std::initializer_list<int32_t> symbols) {
    // An empty list of symbols gives a null pointer; otherwise head keeps the first token while
    // tail moves on.
    Pointer head = NULL_POINTER, tail = NULL_POINTER;
    for (int32_t s : symbols) {
      const Pointer t = new_symbol_token(s);
      if (tail == NULL_POINTER)
        head = t;
      else
        set_link(tail, t);
      tail = t;
    }
    return head;
  }
  // The default limit of 1000 is far above the short lists here, so only the test that passes its
  // own limit sees a cut.
  static std::string shown(Pointer p, int32_t limit = 1000) {
    return testing::printed([&] { print_token_list(p, NULL_POINTER, limit, 0); });
  }
};

TEST_F(TokenPrintTest, SeparatorsBetweenNeighboursOfOneClass) {
  const int32_t a = look_up("alpha"), b = look_up("beta");
  // Two neighbouring names would read back as one, so a period parts them. Commas stand alone and
  // need nothing, two plus signs need a space, and tokens of different classes can touch.
  EXPECT_EQ(shown(list_of({a, b})), "alpha.beta");
  EXPECT_EQ(shown(list_of({char_symbol(','), char_symbol(',')})), ",,");
  EXPECT_EQ(shown(list_of({char_symbol('+'), char_symbol('+')})), "+ +");
  EXPECT_EQ(shown(list_of({a, char_symbol('+'), b})), "alpha+beta");
}

TEST_F(TokenPrintTest, NumbersSubscriptsAndParameters) {
  const int32_t x = look_up("x");
  Pointer p = list_of({x});
  // Numbers are scaled by 65536, so this token is -3. It prints in brackets, while the 2 after it
  // needs none because the closing bracket already parts it from the name.
  set_link(p, new_number_token(-3 * 65536));
  set_link(link(p), new_number_token(2 * 65536));
  // Token 0 prints as "[]", and the parameter token prints its number, 2, between the opening text
  // and the closing parenthesis.
  set_link(link(link(p)), list_of({0, PARAM_SUFFIX_BASE + 2}));
  EXPECT_EQ(shown(p), "x[-3]2[]" + string_text(msg::PARAM_SUFFIX_OPEN) + "2)");
  // Both usage counts are taken before the second list is built, so equal values afterwards show
  // that its symbol and number tokens were all returned.
  const int32_t cells = memory.allocator.one_word_cells_used,
                words = memory.allocator.variable_words_used;
  Pointer q = list_of({x, x});
  set_link(link(q), new_number_token(65536));
  release_token_list(q);
  EXPECT_EQ(memory.allocator.one_word_cells_used, cells);
  EXPECT_EQ(memory.allocator.variable_words_used, words);
}

TEST_F(TokenPrintTest, LongListsStopAtTheLimit) {
  const int32_t w = look_up("word");
  // After one word 4 characters are out, still under 6, so a second is printed whole. That makes
  // 9, and the third gives way to the continuation note.
  EXPECT_EQ(shown(list_of({w, w, w}), 6), "word.word" + string_text(msg::CONTINUATION_NOTE));
}

}  // namespace
}  // namespace vl
