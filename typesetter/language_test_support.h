// A typesetter with its built-in commands registered, reading a document from a file level, for
// the tests of the input stack, expansion and scanning.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/line_input.h"
#include "typesetter/input_stack.h"
#include "typesetter/main_control.h"
#include "typesetter/name_table.h"
#include "typesetter/test_support.h"

namespace zav {

class LanguageTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    register_primitives();
    interaction_mode = INTERACT_SCROLL;
    // The categories a format gives the special characters.
    for (const auto& [c, cat] : {std::pair{'{', CAT_GROUP_OPEN}, {'}', CAT_GROUP_CLOSE}, {'#', CAT_PARAM},
                                 {'^', CAT_SUPERSCRIPT}, {'$', CAT_MATH}, {'&', CAT_ALIGN_TAB}, {'_', CAT_SUBSCRIPT},
                                 {'~', CAT_ACTIVE}})
      set_entry_value(EQ_CATEGORY_CODES + c, cat);
  }
  void TearDown() override {
    close_input_files();
    TypesetterTest::TearDown();
  }

  // Starts reading `text` as the file "doc.zav", at its first line.
  void feed(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    push_file_level();
    InputLevel& in = current_input();
    input_stack.input_files[in.kind_or_slot] = f;
    in.source_name = make_string("doc.zav");
    ++input_stack.open_paren_count;
    input_stack.current_line = 1;
    if (!runtime::read_line({f, "doc.zav"})) runtime::buffer_last = runtime::buffer_first;
    end_input_line();
    in.scan_state = STATE_NEW_LINE;
  }

  // Runs the document `text` to its end-job command; what the terminal showed.
  std::string run(const std::string& text) {
    feed(text + "\n\\endjob\n");
    run_main_loop();
    return terminal();
  }

  // The next `count` tokens read without expansion, each as "category:character" or as the
  // control sequence's name.
  std::string tokens(int count) {
    std::string shown;
    for (int k = 0; k < count; ++k) {
      next_token();
      if (!shown.empty()) shown += ' ';
      if (input_stack.token_entry != 0) {
        printer.output_target = OUT_TERMINAL;
        put_control_sequence_plain(input_stack.token_entry);
        shown += terminal();
      } else {
        // A blank shows as "_".
        const int c = input_stack.token_modifier;
        shown += std::to_string(input_stack.token_command) + ':' + static_cast<char>(c == ' ' ? '_' : c);
      }
    }
    return shown;
  }
};

}  // namespace zav
