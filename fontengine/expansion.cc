// Stand-in bodies while the expansion layer is being written.
#include "fontengine/expansion.h"

#include "fontengine/tokenizer.h"

namespace vl {

void next_expanded_token() { next_token(); }
void expand_one() {}
void read_symbol() { next_token(); }
void check_delimiter(int32_t, int32_t) {}

}  // namespace vl
