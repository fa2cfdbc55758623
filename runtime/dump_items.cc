#include "runtime/dump_items.h"

#include <cstdlib>
#include <cstring>

#include "runtime/output_file.h"

namespace runtime {

void write_items(const void* address, std::size_t item_size, std::size_t count, std::FILE* file) {
  if (std::fwrite(address, item_size, count, file) != count) {
    std::fprintf(stderr, "! Could not write %zu %zu-byte item(s).\n", count, item_size);
    std::exit(1);
  }
}

void read_items(void* address, std::size_t item_size, std::size_t count, std::FILE* file) {
  if (std::fread(address, item_size, count, file) != count) {
    std::fprintf(stderr, "! Could not read %zu %zu-byte item(s).\n", count, item_size);
    std::exit(1);
  }
}

void DumpWriter::put_raw(const void* p, std::size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
}

bool DumpWriter::finish(std::FILE* file, const char* name) const {
  // A write that fails at once (a full disk) and one that shows only when the buffers reach
  // the disk are both reported by the checked close, which sees the stream's error.
  const bool written = bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
  const bool closed = close_output(file, name);
  if (!written && closed) std::fprintf(stderr, "! Could not finish writing %s.\n", name);
  return written && closed;
}

void DumpReader::raw(void* p, std::size_t n) {
  if (size_ - pos_ < n) {
    short_ = true;
    std::memset(p, 0, n);
    pos_ = size_;
    return;
  }
  if (n > 0) std::memcpy(p, data_ + pos_, n);
  pos_ += n;
}

std::vector<uint8_t> read_dump_file(std::FILE* file) {
  std::vector<uint8_t> bytes;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  // What could be read is kept: a file that ends early is the loader's to refuse.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  return bytes;
}

bool refuse_for_limit(const char* limit) {
  std::printf("%s%s\n", "---! Must increase the ", limit);
  return false;
}

}  // namespace runtime
