// Running out of memory ends the process with the path search's fixed message,
//   fatal: memory exhausted (xmalloc of N bytes).
// on standard error and exit status 75, instead of an uncaught exception.
#pragma once
#include <cstddef>

namespace runtime {

constexpr int OUT_OF_MEMORY_STATUS = 75;

// Writes the message for a request of `bytes` and exits with OUT_OF_MEMORY_STATUS.
[[noreturn]] void out_of_memory(std::size_t bytes);

// Makes every failed allocation of the process end in out_of_memory. Process entry installs
// it for both engines.
void install_out_of_memory_exit();

}  // namespace runtime
