// mtrtool: compiles the text description of a font's metrics into an MTR file, and turns any
// MTR file back into that text (the text is described in tools/mtr_text.h).
//
//   mtrtool compile <font.mtx> <font.mtr>
//   mtrtool decompile <font.mtr> [<font.mtx>]     (the text goes to standard output without a name)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mtr_text.h"

namespace {

// Carries the message that main prints before it returns status 1.
struct Failure {
  std::string message;
};

// ---- Files ------------------------------------------------------------------------------------

std::vector<uint8_t> read_file(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) throw Failure{std::string("cannot open ") + name};
  std::vector<uint8_t> bytes;
  uint8_t block[8192];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
  // fread returns 0 at the end and on an error alike, so the two are told apart here, while f is
  // still open.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw Failure{std::string("cannot read ") + name};
  return bytes;
}

void write_file(const char* name, const void* data, size_t n) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) throw Failure{std::string("cannot write ") + name};
  const bool ok = std::fwrite(data, 1, n, f) == n;
  // fclose comes first in the test, so that it runs even after a failed write. Its result counts
  // as well, because buffered bytes may fail to reach the disk only then.
  if (std::fclose(f) != 0 || !ok) throw Failure{std::string("cannot write ") + name};
}

int usage() {
  std::fputs("usage: mtrtool compile <font.mtx> <font.mtr>\n"
             "       mtrtool decompile <font.mtr> [<font.mtx>]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  try {
    if (mode == "compile" && argc == 4) {
      const std::vector<uint8_t> text = read_file(argv[2]);
      const mtrtext::Compiled c = mtrtext::compile(std::string(text.begin(), text.end()));
      if (!c.error.empty()) throw Failure{std::string(argv[2]) + ": " + c.error};
      write_file(argv[3], c.bytes.data(), c.bytes.size());
    } else if (mode == "decompile" && (argc == 3 || argc == 4)) {
      const mtrtext::Decompiled d = mtrtext::decompile(read_file(argv[2]));
      if (!d.error.empty()) throw Failure{std::string(argv[2]) + " is not a metric file: " + d.error};
      if (argc == 4) write_file(argv[3], d.text.data(), d.text.size());
      else std::fputs(d.text.c_str(), stdout);
    } else {
      return usage();
    }
  } catch (const Failure& f) {
    // Written out whole: a word quoted from the text may hold a null byte.
    const std::string line = "mtrtool: " + f.message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
  }
  return 0;
}
