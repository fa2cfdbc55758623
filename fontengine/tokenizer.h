// The tokenizer: from the bytes of the current line, or the tokens of the current list, to
// the current token (command, modifier, symbol); the check made when a file ends or an outer
// symbol appears where it may not; the reading of lines and the opening of source files.
#pragma once
#include <cstdint>

#include "fontengine/memory.h"
#include "fontengine/string_pool.h"

namespace vl {

// What the tokenizer is inside when a file ends or an outer symbol appears.
constexpr int SCANNING_NORMAL = 0;
constexpr int SCANNING_SKIPPED = 1;   // skipping conditional text
constexpr int SCANNING_FLUSHING = 2;  // flushing the rest of a statement
constexpr int SCANNING_TEXT_ARG = 3;  // absorbing a text argument
constexpr int SCANNING_VAR_DEF = 4;   // the body of a definition attached to a variable
constexpr int SCANNING_DEF = 5;       // the body of a plain or binary-operator definition
constexpr int SCANNING_LOOP = 6;      // the body of a loop

// The largest integer part of a numeric token; beyond it the token is too large.
constexpr int32_t MAX_NUMERIC_TOKEN_INTEGER = 4095;
// The value that replaces a numeric token that is too large: 4095.99998.
constexpr int32_t LARGEST_NUMERIC_TOKEN = (1 << 28) - 1;

// The current token and the scanner's state.
struct TokenizerState {
  int token_cmd = 0;           // command code of the current token
  int32_t token_mod = 0;       // its modifier
  int32_t token_sym = 0;       // its symbol; 0 for a numeric or string constant or a capsule
  int scanner_state = SCANNING_NORMAL;  // what is being scanned (SCANNING_...)
  int32_t scanner_info = 0;    // the symbol, delimiter or line number the messages name
};
extern TokenizerState tokenizer;

void init_tokenizer();

// Sets the current token from the current level, without expansion; outer symbols are checked.
void next_token();

// The line just read into the current file level (ending at the buffer's last position) is
// shown for editing when each line is to be: a non-empty reply replaces it.
void offer_line_for_editing();

// The current token as a token of a stored list (one word for a symbol; a numeric or string
// token node; a copy of a capsule). Every call makes new memory: nothing is linked twice.
Pointer current_token_as_token();

// Called when a file ends or an outer symbol is met: nothing in SCANNING_NORMAL; otherwise the
// error for what was being scanned and the inserted token that ends it. True when reading may
// go on with the current token.
bool check_outer_validity();


}  // namespace vl
