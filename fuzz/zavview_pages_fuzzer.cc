// Feeds arbitrary bytes to zavview's drawing of a page file, with a font of the seeds' on its
// font path (its metrics and its glyphs): every input must end in drawn pages or zavview's
// reason, never in a memory error or an overflow, wherever the page file puts its characters
// and rules. Every page of a file drawn is handed over whole, and a file that the decoder
// refuses is never drawn.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/seed_files.h"
#include "fuzz/seed_inputs.h"
#include "tools/dvidump_decode.h"
#include "tools/zavview_render.h"

namespace {

void require(bool promise) {
  if (!promise) __builtin_trap();
}

// Few dots per inch keep the pictures small.
constexpr int RESOLUTION = 8;

// The font "ff" of the page file seed, in a scratch directory that is the whole font path.
char scratch_directory[] = "/dev/shm/zavview_pages_fuzzer.XXXXXX";
char scratch_fallback[] = "/tmp/zavview_pages_fuzzer.XXXXXX";
const char* scratch = scratch_directory;
std::string metric_file, glyph_file;

void remove_scratch() {
  std::remove(metric_file.c_str());
  std::remove(glyph_file.c_str());
  ::rmdir(scratch);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  require(out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
  require(std::fclose(out) == 0);
}

void set_up_fonts() {
  if (::mkdtemp(scratch_directory) == nullptr) scratch = ::mkdtemp(scratch_fallback);
  require(scratch != nullptr);
  metric_file = std::string(scratch) + "/ff.mtr";
  glyph_file = std::string(scratch) + "/ff." + std::to_string(RESOLUTION) + "gf";
  write_file(metric_file, fuzz::mtr_seed_file());
  write_file(glyph_file, fuzz::gf_seed_file());
  std::atexit(remove_scratch);
  ::setenv("MTRFONTS", scratch, 1);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz::seed_inputs() { return {fuzz::dvi_seed_file()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_up_fonts(), true);
  (void)ready;
  const std::vector<uint8_t> bytes(data, data + size);
  zavview::Viewer viewer(RESOLUTION);
  int64_t pages = 0;
  const zavview::Viewer::Outcome outcome = viewer.draw(
      bytes, 1, INT64_MAX,
      [&pages](int64_t page, const zavview::Picture& picture) {
        require(page == ++pages);
        require(picture.width > 0 && picture.height > 0 &&
                picture.pixels.size() == static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
      },
      nullptr);
  if (outcome.ok) {
    require(outcome.fault.empty() && outcome.pages_drawn == pages && pages == outcome.pages);
    require(dvidump::decode(bytes).ok);
  } else {
    require(!outcome.fault.empty());
  }
  return 0;
}
