#include "runtime/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace runtime {

namespace {

// The size of the request that failed, for the handler's message. Allocation in this process
// is single-threaded.
std::size_t failed_request = 0;

void on_allocation_failure() { out_of_memory(failed_request); }

}  // namespace

void out_of_memory(std::size_t bytes) {
  std::fflush(stdout);
  std::fprintf(stderr, "fatal: memory exhausted (xmalloc of %zu bytes).\n", bytes);
  std::exit(OUT_OF_MEMORY_STATUS);
}

void install_out_of_memory_exit() { std::set_new_handler(on_allocation_failure); }

}  // namespace runtime

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZAV_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZAV_ADDRESS_SANITIZER 1
#endif

#if !defined(ZAV_ADDRESS_SANITIZER) && !defined(ZAV_FUZZ_BUILD)
// The allocation function of the process, as the library's own but remembering the size of a
// request that fails, so that the out-of-memory message can name it. (The other forms of
// allocation and every form of release come from the library and end in this one or in
// free.) Under AddressSanitizer, and in the fuzzers' build, whose harness brings the
// sanitizer's allocator, that allocator stays in charge and reports failures itself.
void* operator new(std::size_t bytes) {
  const std::size_t asked = bytes == 0 ? 1 : bytes;
  for (;;) {
    if (void* p = std::malloc(asked)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    runtime::failed_request = bytes;
    handler();
  }
}
#endif

