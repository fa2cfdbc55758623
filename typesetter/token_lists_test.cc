/*
 * Checks the token lists made from the string pool, the written form of glue, and the reading of
 * definitions. The tests compare numeric tokens or terminal output with tables of expected
 * results. A definition case feeds its text as input, calls read_token_text and walks the list
 * that starts at token_lists.list_being_built. It then releases that list and pops the input
 * levels, so that the next case does not read what this one left behind.
 */
#include "typesetter/token_lists.h"

#include <string>
#include <vector>

#include "typesetter/language_test_support.h"
#include "typesetter/nodes.h"
#include "typesetter/pool_strings.h"

namespace zav {
namespace {

class TokenListsTest : public LanguageTest {
 protected:
  // The tokens of the list after cell p.
  static std::vector<int32_t> tokens_after(Pointer p) {
    std::vector<int32_t> t;
    // The start cell's own info is left out, so a reference cell or the scratch head can be passed
    // as it is.
    for (Pointer q = link(p); q != NULL_POINTER; q = link(q)) t.push_back(info(q));
    return t;
  }
  // A glue specification of its own.
  static Pointer spec(Fixed16 w, Fixed16 st, int st_order, Fixed16 sh, int sh_order) {
    // Works on a copy, because the setters below would otherwise change the zero glue itself.
    const Pointer p = copy_glue_spec(LOC_GLUE_ZERO);
    set_width(p, w);
    set_stretch(p, st);
    set_stretch_order(p, st_order);
    set_shrink(p, sh);
    set_shrink_order(p, sh_order);
    return p;
  }
};

TEST_F(TokenListsTest, ThePoolsTailBecomesBlankAndOtherCharacterTokens) {
  // Marks where the test's four characters begin; string_to_tokens takes everything from here to
  // the pool's end.
  const int32_t b = string_pool.used;
  for (char c : std::string("a 1\\")) pool_append(static_cast<uint8_t>(c));
  const Pointer last = string_to_tokens(b);
  EXPECT_EQ(tokens_after(LOC_SCRATCH_HEAD),
            (std::vector<int32_t>{TOKEN_OTHER_BASE + 'a', TOKEN_BLANK, TOKEN_OTHER_BASE + '1', TOKEN_OTHER_BASE + '\\'}));
  EXPECT_EQ(info(last), TOKEN_OTHER_BASE + '\\');
  EXPECT_EQ(link(last), NULL_POINTER);
  EXPECT_EQ(string_pool.used, b);  // the characters are taken out of the pool
  // This list hangs from the scratch head and has no reference cell, so its cells are released
  // from the first one on.
  release_word_list(link(LOC_SCRATCH_HEAD));
}

TEST_F(TokenListsTest, GlueIsWrittenAsItIsRead) {
  struct Case {
    Fixed16 width, stretch;
    int stretch_order;
    Fixed16 shrink;
    int shrink_order;
    bool math;
    const char* shown;
  };
  // The unit passed in applies to the width and to order 0 only. Orders 1 to 3 print their own
  // unit instead, so the math case mixes 1.0mu with 1.0ful.
  const Case cases[] = {
      {0, 0, 0, 0, 0, false, "0.0pt"},
      {-FIXED_ONE / 2, 0, 0, 0, 0, false, "-0.5pt"},
      {FIXED_ONE, FIXED_TWO, 0, 0, 0, false, "1.0pt stretch 2.0pt"},
      {FIXED_ONE, 0, 2, 3 * FIXED_ONE, 0, false, "1.0pt shrink 3.0pt"},  // a zero stretch is not shown
      {0, FIXED_ONE, 1, FIXED_ONE, 3, false, "0.0pt stretch 1.0ful shrink 1.0fulll"},
      {0, FIXED_ONE, 2, 0, 0, false, "0.0pt stretch 1.0full"},
      {FIXED_ONE, FIXED_ONE, 0, FIXED_ONE, 1, true, "1.0mu stretch 1.0mu shrink 1.0ful"},
      {0, FIXED_ONE, 4, 0, 0, false, "0.0pt stretch 1.0foul"},  // no order above the third exists
  };
  for (const Case& c : cases) {
    const Pointer p = spec(c.width, c.stretch, c.stretch_order, c.shrink, c.shrink_order);
    terminal_column = 0;
    put_glue_spec(p, c.math ? msg::KW_MU : msg::KW_PT);
    EXPECT_EQ(terminal(), c.shown);
    glue_spec_release(p);
  }
}

TEST_F(TokenListsTest, ADefinitionsParameterTextAndBody) {
  struct Case {
    const char* text;
    std::vector<int32_t> list;  // parameter text, end of match, body
  };
  const int32_t m = TOKEN_MATCH_BASE + '#', end = TOKEN_END_MATCH;
  const int32_t o = TOKEN_OTHER_BASE, l = TOKEN_LETTER_BASE;
  // A # in the parameter text becomes a match token, and #2 in the body becomes
  // TOKEN_ARGUMENT_BASE + 2. A doubled ## in the body leaves one parameter character.
  const Case cases[] = {
      {"{}", {end}},
      {"#1#2{#2#1}", {m, m, end, TOKEN_ARGUMENT_BASE + 2, TOKEN_ARGUMENT_BASE + 1}},
      {"#1.{##}", {m, o + '.', end, 256 * CAT_PARAM + '#'}},
      // A brace after # ends the parameters; the body ends with a copy of it.
      {"a#1#{x}", {l + 'a', m, TOKEN_GROUP_OPEN_BRACE, end, l + 'x', TOKEN_GROUP_OPEN_BRACE}},
      {"{a{b}}", {end, l + 'a', TOKEN_GROUP_OPEN_BRACE, l + 'b', TOKEN_GROUP_CLOSE_BRACE}},
  };
  for (const Case& c : cases) {
    feed(c.text);
    const Pointer last = read_token_text(true, false);
    const Pointer head = token_lists.list_being_built;
    EXPECT_EQ(tokens_after(head), c.list) << c.text;
    // The returned cell must really be the last one, since callers append to it.
    EXPECT_EQ(link(last), NULL_POINTER) << c.text;
    EXPECT_EQ(input_stack.scanner_context, SCAN_NORMAL) << c.text;
    EXPECT_EQ(terminal(), "") << c.text;
    token_list_release(head);
    pop_file_level();
  }
}

TEST_F(TokenListsTest, FaultsInADefinitionAreReportedAndReadOn) {
  struct Case {
    const char* text;
    const char* error;  // the first line of the message
    std::vector<int32_t> list;
  };
  const int32_t m = TOKEN_MATCH_BASE + '#', end = TOKEN_END_MATCH;
  const int32_t a = TOKEN_ARGUMENT_BASE, o = TOKEN_OTHER_BASE;
  // Each fault has its own recovery. In #1#3 the second parameter still counts as number 2 and the
  // 3 stays as a character, so #2 in the body is valid. A tenth # is dropped but its 0 is kept.
  const Case cases[] = {
      {"#1#3{#2}", "! Parameters must be numbered consecutively.", {m, m, o + '3', end, a + 2}},
      {"#1#2#3#4#5#6#7#8#9#0{}", "! You already have nine parameters.",
       {m, m, m, m, m, m, m, m, m, o + '0', end}},
      {"#1{#2}", "! Illegal parameter number in definition of \\x.", {m, end, 256 * CAT_PARAM + '#', o + '2'}},
      {"#1}", "! Missing { inserted.", {m, end}},
  };
  for (const Case& c : cases) {
    feed(c.text);
    // The third case prints this name as \x in its message.
    input_stack.token_entry = EQ_ONE_CHAR_NAMES + 'x';  // the name being defined
    read_token_text(true, false);
    const std::string shown = terminal();
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.error) << c.text;
    EXPECT_EQ(tokens_after(token_lists.list_being_built), c.list) << c.text;
    token_list_release(token_lists.list_being_built);
    // Recovery can leave token lists stacked above the fed text, so each level is popped according
    // to its kind until none remains.
    while (input_stack.input_depth > 0) {
      if (current_input().scan_state == STATE_TOKEN_LIST)
        pop_token_list();
      else
        pop_file_level();
    }
  }
}

}  // namespace
}  // namespace zav
