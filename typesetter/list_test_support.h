// Documents run with the bundled test fonts, for the tests of list building: the lists of box
// registers are read back as text.
#pragma once
#include <cstdlib>
#include <string>

#include "typesetter/equivalents.h"
#include "typesetter/language_test_support.h"
#include "typesetter/nodes.h"

namespace zav {

class ListTest : public LanguageTest {
 protected:
  void SetUp() override {
    ::setenv("MTRFONTS", ZAV_TEST_FONT_DIR, 1);
    LanguageTest::SetUp();
  }
  void TearDown() override {
    LanguageTest::TearDown();
    ::unsetenv("MTRFONTS");
  }

  // A list as text: characters as themselves, a ligature as [character subtype: components],
  // a kern as k and its amount in sp, glue as _, an empty discretionary as |, another as
  // {pre-break|post-break} and its replaced count, a box as its list in parentheses, a rule
  // as r, a penalty as p and its amount, a mark as m, an adjustment as a(list), an insertion
  // as i, its class and (list).
  static std::string describe(Pointer p) {
    std::string s;
    for (; p != NULL_POINTER; p = link(p)) {
      if (is_char_node(p)) {
        s += static_cast<char>(char_code(p));
        continue;
      }
      switch (zav::type(p)) {
        case NODE_LIGATURE:
          s += '[';
          s += static_cast<char>(char_code(lig_char(p)));
          s += std::to_string(subtype(p)) + ':' + describe(lig_list(p)) + ']';
          break;
        case NODE_KERN: s += 'k' + std::to_string(width(p)); break;
        case NODE_GLUE: s += '_'; break;
        case NODE_DISCRETIONARY:
          if (before_break(p) == NULL_POINTER && after_break(p) == NULL_POINTER && replaced_count(p) == 0)
            s += '|';
          else
            s += '{' + describe(before_break(p)) + '|' + describe(after_break(p)) + '}' +
                 std::to_string(replaced_count(p));
          break;
        case NODE_RULE: s += 'r'; break;
        case NODE_PENALTY: s += 'p' + std::to_string(penalty(p)); break;
        case NODE_MARK: s += 'm'; break;
        case NODE_ADJUST: s += "a(" + describe(adjust_list(p)) + ')'; break;
        case NODE_INSERT: s += 'i' + std::to_string(subtype(p)) + '(' + describe(insert_list(p)) + ')'; break;
        case NODE_HBOX:
        case NODE_VBOX: s += '(' + describe(list(p)) + ')'; break;
        default: s += '?';
      }
    }
    return s;
  }

  std::string box_one(const std::string& preamble, const std::string& text) {
    run("\\loadfont\\tf=" + preamble + " \\tf \\globally\\assignbox1=" + text);
    return box_register(1) == NULL_POINTER ? "void" : describe(list(box_register(1)));
  }
};

}  // namespace zav
