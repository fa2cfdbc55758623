#include "typesetter/input_context.h"

#include "typesetter/test_support.h"

namespace zav {
namespace {

class InputContextDeathTest : public TypesetterTest {};

// Every token put back takes a level of the input stack, so a full stack stops the run
// instead of losing tokens; the last token put back is the first one read.
TEST_F(InputContextDeathTest, TokensPutBackFillTheInputStack) {
  for (int32_t t = 0; t < INPUT_STACK_SIZE; ++t) put_back_token(5000 + t);
  EXPECT_EQ(input_context.put_back_count, INPUT_STACK_SIZE);
  EXPECT_EQ(input_context.put_back[input_context.put_back_count - 1], 5000 + INPUT_STACK_SIZE - 1);
  interaction_mode = INTERACT_SCROLL;
  auto one_more = [] {
    runtime::terminal_out = stderr;
    put_back_token(1);
  };
  EXPECT_EXIT(one_more(), testing::ExitedWithCode(1), "\\[input stack=300\\]");
}

}  // namespace
}  // namespace zav
