// dvidump FILE: prints the commands of a DVI page file, one a line, with the position each
// reaches; a malformed file is refused with the place and the reason, and exit status 1.
#include <cstdio>
#include <vector>

#include "tools/dvidump_decode.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: dvidump FILE.dvi\n", stderr);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes;
  uint8_t block[8192];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
  std::fclose(f);
  const dvidump::Decoded d = dvidump::decode(bytes);
  std::fputs(d.text.c_str(), stdout);
  if (!d.ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "dvidump: %s is not a well-formed page file: %s\n", argv[1], d.fault.c_str());
    return 1;
  }
  return 0;
}
