// Item-level input and output of dump files: blocks of fixed-size items in native byte order.
#pragma once
#include <cstddef>
#include <cstdio>

namespace runtime {

// Both return only on success; a short transfer prints the "Could not" line and exits with 1.
void write_items(const void* address, std::size_t item_size, std::size_t count, std::FILE* file);
void read_items(void* address, std::size_t item_size, std::size_t count, std::FILE* file);

}  // namespace runtime
