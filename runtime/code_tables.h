// The typesetter's two character translation tables and the code-page file that may change them.
#pragma once
#include <cstdint>
#include <cstdio>

namespace runtime {

constexpr int INVALID_CODE = 127;

extern uint8_t input_code[256];    // external byte -> internal code
extern uint8_t output_code[256];   // internal code -> external byte

// The initial contents: control codes other than tab, line feed, form feed and return read as
// the invalid code and print as '?'; everything else stands for itself.
void init_code_tables();

// Reads "qzcodep.age" from the pool search path. A missing file changes nothing and succeeds;
// a defective one prints "! Defective codep.age file!" and fails.
bool load_code_page();

// Applies the code-page table read from an open file; false when it is defective. The file is
// not closed.
bool apply_code_page(std::FILE* file);

}  // namespace runtime
