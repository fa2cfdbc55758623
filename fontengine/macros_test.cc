/*
 * Starts a fresh engine for each test, feeds it definition statements through the input buffer,
 * and checks which type the defined symbol's meaning then carries.
 */
#include "fontengine/macros.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fontengine/commands.h"
#include "fontengine/expansion.h"
#include "fontengine/input_stack.h"
#include "fontengine/pool_strings.h"
#include "fontengine/statements.h"
#include "fontengine/test_support.h"
#include "fontengine/tokenizer.h"
#include "fontengine/values.h"

namespace vl {
namespace {

class MacrosTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  // Runs the statements of `line` (which must end with the finish command).
  static void run(const std::string& line) {
    std::memcpy(runtime::input_buffer, line.data(), line.size());
    begin_first_line(0, static_cast<int32_t>(line.size()));
    run_statements();
  }

  static int32_t symbol(const char* name) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    // The name is spelled at offset 2500, so it leaves a statement line of up to 2500 bytes at the
    // start of the buffer intact.
    std::memcpy(runtime::input_buffer + 2500, name, static_cast<size_t>(n));
    return lookup_symbol(2500, n);
  }
};

TEST_F(MacrosTest, AttachedDefinitionsMarkTheVariable) {
  run("define_var w = 1 end_define; finish");
  EXPECT_EQ(type(meaning(symbol("w"))), TYPE_UNSUFFIXED_MACRO);
  // A second run in the same engine keeps the meaning of w, which is checked again below. The #@
  // is what turns v into a suffixed macro.
  run("define_var v#@ = 2 end_define; finish");
  const Pointer w = meaning(symbol("w"));
  const Pointer v = meaning(symbol("v"));
  ASSERT_NE(w, NULL_POINTER);
  ASSERT_NE(v, NULL_POINTER);
  EXPECT_EQ(type(w), TYPE_UNSUFFIXED_MACRO);
  EXPECT_EQ(type(v), TYPE_SUFFIXED_MACRO);
}

}  // namespace
}  // namespace vl
