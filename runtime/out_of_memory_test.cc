#include "runtime/out_of_memory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "pathsearch/path_search.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#endif

namespace runtime {
namespace {

// AddressSanitizer's allocator reports failed allocations itself and ends the process its way.
#ifdef UNDER_ADDRESS_SANITIZER
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "the sanitizer's allocator reports this itself"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

TEST(OutOfMemoryDeathTest, ARequestThatCannotBeMetNamesItsSize) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  const std::size_t huge = SIZE_MAX / 2;
  EXPECT_EXIT(
      {
        install_out_of_memory_exit();
        void* volatile p = ::operator new(huge);
        (void)p;
      },
      testing::ExitedWithCode(OUT_OF_MEMORY_STATUS),
      "^fatal: memory exhausted \\(xmalloc of " + std::to_string(huge) + " bytes\\)\\.\n$");
}

TEST(OutOfMemory, WithoutTheExitAFailedRequestThrows) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  std::set_new_handler(nullptr);
  EXPECT_THROW((void)::operator new(SIZE_MAX / 2), std::bad_alloc);
}

// Virtual memory in use by this process, in bytes.
std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * 4096;
}

// Expands a search path that names a variable of a megabyte a thousand times: a gigabyte,
// four times what the process is then allowed.
void expand_a_gigabyte_path() {
  install_out_of_memory_exit();
  setenv("ZAVTESTBIG", std::string(1 << 20, 'd').c_str(), 1);
  std::string path;
  for (int k = 0; k < 1000; ++k) path += "$ZAVTESTBIG";
  const rlimit limit = {mapped_bytes() + (std::size_t{256} << 20), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  const std::string expanded = pathsearch::expand_variables(path);
  std::printf("expanded %zu\n", expanded.size());
}

TEST(OutOfMemoryDeathTest, SearchPathOfGigabytesEndsWithTheMessage) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  EXPECT_EXIT(expand_a_gigabyte_path(), testing::ExitedWithCode(OUT_OF_MEMORY_STATUS),
              "^fatal: memory exhausted \\(xmalloc of [0-9]+ bytes\\)\\.\n$");
}

}  // namespace
}  // namespace runtime
