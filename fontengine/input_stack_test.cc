#include "fontengine/input_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fontengine/pool_strings.h"
#include "fontengine/test_support.h"
#include "fontengine/token_lists.h"
#include "fontengine/tokenizer.h"

namespace vl {
namespace {

class InputStackTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  // The context of the terminal line `line` read up to position `read`.
  static std::string context_of(const std::string& line, size_t read) {
    std::memcpy(runtime::input_buffer, line.data(), line.size());
    begin_first_line(static_cast<int32_t>(read), static_cast<int32_t>(line.size()));
    return testing::printed([] { display_context(); });
  }
};

TEST_F(InputStackTest, TheContextShowsTheReadPartThenTheRestBelowItsEnd) {
  const std::string a(30, 'a'), b(20, 'b'), c(60, 'c'), d(70, 'd');
  struct Case {
    std::string line;
    size_t read;
    std::string shown;
  } cases[] = {
      // Both parts fit: the rest starts below the end of the part read.
      {a + b, 30, "<*> " + a + "\n" + std::string(34, ' ') + b},
      // The read part passes the half width: only its last characters after "...".
      {c + b, 60, "<*> ..." + c.substr(60 - 43) + "\n" + std::string(50, ' ') + b},
      // The rest would pass the line width: it is cut and followed by "...", ending at the
      // full width, where the printer breaks the line.
      {a + d, 30, "<*> " + a + "\n" + std::string(34, ' ') + d.substr(0, 79 - 34 - 3) + "...\n"},
      // Nothing read yet.
      {b, 0, "<*> \n    " + b},
  };
  for (const Case& k : cases) {
    const std::string shown = context_of(k.line, k.read);
    EXPECT_EQ(shown, k.shown) << k.line.size() << " read " << k.read;
  }
}

TEST_F(InputStackTest, LevelsAreShownFromTheTopDownToTheFirstFile) {
  const std::string line = "outer line";
  std::memcpy(runtime::input_buffer, line.data(), line.size());
  begin_first_line(5, static_cast<int32_t>(line.size()));
  // Two tokens put back above it: the top one read, so it is shown as recently read.
  tokenizer.token_sym = char_symbol('x');
  back_token();
  tokenizer.token_sym = char_symbol('y');
  back_token();
  next_token();
  EXPECT_EQ(tokenizer.token_sym, char_symbol('y'));
  const std::string shown = testing::printed([] { display_context(); });
  EXPECT_EQ(shown,
            "<recently read> y\n"
            "                 \n"
            "<to be read again> \n"
            "                   x\n"
            "<*> outer\n"
            "          line");
}

TEST_F(InputStackTest, PoppingAListLevelReleasesItsParameters) {
  const Pointer body = new_symbol_token(char_symbol('z'));
  const runtime::AllocatorState before = memory.allocator;
  push_token_list(body, LIST_LOOP);
  reserve_params(2);
  input_stack.param_stack[input_stack.param_count++] = new_symbol_token(char_symbol('a'));
  input_stack.param_stack[input_stack.param_count++] = new_number_token(5 * 65536);
  EXPECT_EQ(input_stack.max_param_count, 2);
  pop_token_list();
  EXPECT_EQ(input_stack.param_count, 0);
  // The loop's body stays with its loop; only the arguments went.
  EXPECT_EQ(memory.allocator.one_word_cells_used, before.one_word_cells_used);
  EXPECT_EQ(memory.allocator.variable_words_used, before.variable_words_used);
  release_token_list(body);
}

}  // namespace
}  // namespace vl
