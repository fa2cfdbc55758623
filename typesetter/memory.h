// SEED: word memory interface; replaced by the full word memory and node kinds.
#pragma once
#include <cstdint>

namespace zav {

void init_memory();                 // fixed locations of a fresh memory
int32_t memory_words_in_use();      // statistics: words of memory used
int32_t memory_words_available();   // statistics: words of memory there are

}  // namespace zav
