// SEED: replaced by the full word memory.
#include "typesetter/memory.h"

#include "typesetter/sizes.h"

namespace zav {

void init_memory() {}
int32_t memory_words_in_use() { return 0; }
int32_t memory_words_available() { return WORD_MEMORY_TOP + 1; }

}  // namespace zav
