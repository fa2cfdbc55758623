// Stand-in bodies while the tokenizer is being written.
#include "fontengine/tokenizer.h"

namespace vl {

TokenizerState tokenizer;

void init_tokenizer() { tokenizer = TokenizerState{}; }
void next_token() {}
Pointer current_token_as_token() { return NULL_POINTER; }
bool check_outer_validity() { return true; }
void open_source_file() {}

}  // namespace vl
