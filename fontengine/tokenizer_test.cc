#include "fontengine/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fontengine/commands.h"
#include "fontengine/input_stack.h"
#include "fontengine/pool_strings.h"
#include "fontengine/test_support.h"
#include "fontengine/token_lists.h"
#include "fontengine/values.h"

namespace vl {
namespace {

class TokenizerTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  // The tokens of `line` (which the word "stop_here" must end) as words: a symbol by its
  // name, a number as "#units", a string as "\"text\"", a capsule as "capsule".
  static std::string tokens_of(const std::string& line) {
    std::memcpy(runtime::input_buffer, line.data(), line.size());
    begin_first_line(0, static_cast<int32_t>(line.size()));
    const int32_t stop = look_up("stop_here");
    std::string out;
    for (int k = 0; k < 100; ++k) {
      next_token();
      if (tokenizer.token_sym == stop) return out;
      if (!out.empty()) out += ' ';
      if (tokenizer.token_cmd == VCMD_NUMERIC_TOKEN) {
        out += '#' + std::to_string(tokenizer.token_mod);
      } else if (tokenizer.token_cmd == VCMD_STRING_TOKEN) {
        out += '"' + string_text(tokenizer.token_mod) + '"';
      } else if (tokenizer.token_sym != 0) {
        out += string_text(name_string(tokenizer.token_sym));
      } else {
        out += "capsule";
      }
    }
    return out + " (no end)";
  }

  static int32_t look_up(const char* name) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    std::memcpy(runtime::input_buffer + 2000, name, static_cast<size_t>(n));
    return lookup_symbol(2000, n);
  }
};

TEST_F(TokenizerTest, CharacterClassesGroupIntoTokens) {
  struct Case {
    const char* line;
    const char* tokens;
  } cases[] = {
      // Runs of one class are one symbol; classes 5..8 always stand alone.
      {"a_b1 [[ (( ,, ;; <=> +- */\\ ?! #&@$ ^~ ]] {} `' stop_here",
       "a_b #65536 [[ ( ( , , ; ; <=> +- */\\ ?! #&@$ ^~ ]] {} `' "},
      // Tab and form feed separate tokens like blanks.
      {"x\ty\fz stop_here", "x y z"},
      // A lone period is skipped; two or more make a symbol; a period before a digit starts
      // a number.
      {"a . b .. c ... .5 stop_here", "a b .. c ... #32768"},
      // Numbers: the fraction rounds to the nearest unit.
      {"3.14159 0.00001 1.5 4095 12.000004 stop_here", "#205887 #1 #98304 #268369920 #786432"},
      // Two strings on one line, an empty one, one character.
      {"\"ab\" \"\" \"c\" \"de\" stop_here", "\"ab\" \"\" \"c\" \"de\""},
  };
  for (const Case& c : cases) {
    std::string want = c.tokens;
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(tokens_of(c.line), want) << c.line;
  }
}

TEST_F(TokenizerTest, EnormousNumbersBecomeTheLargestWithAnError) {
  testing::terminal_text();
  EXPECT_EQ(tokens_of("4096 99999.5 stop_here"), "#268435455 #268435455");
  const std::string shown = testing::terminal_text();
  EXPECT_NE(shown.find("! Enormous number has been reduced"), std::string::npos) << shown;
  EXPECT_EQ(run_history, HISTORY_ERROR);
}

TEST_F(TokenizerTest, AStringRunningToTheLineEndIsDroppedAndTheMarkerKept) {
  // An inserted line ending inside a string, above a bottom line: the string is dropped with
  // an error, the inserted line ends at its own marker, and reading goes on below it.
  const std::string bottom = "y stop_here";
  std::memcpy(runtime::input_buffer, bottom.data(), bottom.size());
  begin_first_line(0, static_cast<int32_t>(bottom.size()));
  const std::string inserted = "x \"abc";
  std::memcpy(runtime::input_buffer + 20, inserted.data(), inserted.size());
  begin_inserted_line(20, 20 + static_cast<int32_t>(inserted.size()));
  testing::terminal_text();
  const int32_t stop = look_up("stop_here");
  std::string names;
  for (next_token(); tokenizer.token_sym != stop; next_token())
    names += string_text(name_string(tokenizer.token_sym)) + " ";
  EXPECT_EQ(names, "x y ");
  EXPECT_EQ(runtime::input_buffer[20 + inserted.size()], '%');
  const std::string shown = testing::terminal_text();
  EXPECT_NE(shown.find("! Incomplete text has been dropped"), std::string::npos) << shown;
}

TEST_F(TokenizerTest, InvalidCharactersAreSkippedAfterAnError) {
  testing::terminal_text();
  EXPECT_EQ(tokens_of(std::string("a\x7f") + "b\x01 c stop_here"), "a b c");
  const std::string shown = testing::terminal_text();
  EXPECT_NE(shown.find("! Text line contains an invalid character"), std::string::npos);
}

TEST_F(TokenizerTest, StoredTokensAreCopiesNeverTheSameNode) {
  tokens_of("\"str\" stop_here");
  tokens_of("\"str\" 7 stop_here");
  // The current token is the stop symbol; read the string again and store it twice.
  std::memcpy(runtime::input_buffer, "\"str\" 2.5", 9);
  begin_first_line(0, 9);
  next_token();
  const StrNumber s = tokenizer.token_mod;
  const int refs = string_pool.string_refs[s];
  const Pointer a = current_token_as_token();
  const Pointer b = current_token_as_token();
  EXPECT_NE(a, b);
  EXPECT_EQ(string_pool.string_refs[s], refs + 2);
  release_token_list(a);
  release_token_list(b);
  EXPECT_EQ(string_pool.string_refs[s], refs);
  next_token();
  const Pointer n = current_token_as_token();
  EXPECT_EQ(type(n), TYPE_KNOWN);
  EXPECT_EQ(value(n), 163840);
  release_token_list(n);
}

}  // namespace
}  // namespace vl
