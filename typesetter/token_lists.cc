// Stands in for the token-list builders, the read streams and the input command until they
// exist: the state is kept, and nothing reaches the operations that are still to come.
#include "typesetter/token_lists.h"

#include <cassert>

#include "typesetter/input_stack.h"
#include "typesetter/nodes.h"

namespace zav {

TokenListsState token_lists;

void init_token_lists() { token_lists = TokenListsState{}; }

Pointer string_to_tokens(int32_t b) {
  reserve_pool(1);
  Pointer p = LOC_SCRATCH_HEAD;
  set_link(p, NULL_POINTER);
  for (int32_t k = b; k < string_pool.used; ++k) {
    const int c = string_pool.chars[k];
    const Pointer q = alloc_word();
    set_info(q, c == ' ' ? TOKEN_BLANK : TOKEN_OTHER_BASE + c);
    set_link(p, q);
    p = q;
  }
  string_pool.used = b;
  return p;
}

void insert_value_tokens() { assert(!"the value-text command comes with the token-list builders"); }
void text_conversion() { assert(!"the text conversions come with the token-list builders"); }
void begin_reading_file() { assert(!"the input command comes with the file names"); }

}  // namespace zav
