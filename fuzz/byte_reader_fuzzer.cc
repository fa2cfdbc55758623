// Reads arbitrary bytes as a sequence of items whose widths the data itself chooses, from a
// source that delivers them in irregular blocks, and writes every item read back out. The
// reader must hand out exactly the bytes there are, in order, never more, and report the one
// request that ran past the end; the writer must give back the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/byte_io.h"

namespace {

// Delivers the data in blocks of 1 to 16 bytes, the sizes taken from the data.
class ChoppySource final : public runtime::ByteSource {
 public:
  ChoppySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(uint8_t* into, size_t n) override {
    size_t part = position_ < size_ ? 1 + data_[position_] % 16 : 0;
    if (part > n) part = n;
    if (part > size_ - position_) part = size_ - position_;
    for (size_t k = 0; k < part; ++k) into[k] = data_[position_ + k];
    position_ += part;
    return part;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ChoppySource source(data, size);
  runtime::ByteReader in(source);
  runtime::MemorySink sink;
  runtime::ByteWriter out(sink);
  int width = 1;
  bool is_signed = false;
  bool ended = false;
  while (!ended) {
    if (width == 0) {
      uint8_t block[5];
      const size_t n = static_cast<size_t>(in.offset() % 5) + 1;
      ended = !in.get_bytes(block, n);
      if (!ended) out.put_bytes(block, n);
    } else if (is_signed) {
      int32_t v = 0;
      ended = !in.get_signed(v, width);
      if (!ended) out.put_signed(v, width);
      if (!ended) width = static_cast<int>(static_cast<uint32_t>(v) % 5);
    } else {
      uint32_t v = 0;
      ended = !in.get_unsigned(v, width);
      if (!ended) out.put_unsigned(v, width);
      if (!ended) width = static_cast<int>(v % 5);
    }
    is_signed = !is_signed;
  }
  if (!in.at_end() || !in.short_read() || in.offset() != size) __builtin_trap();
  if (!out.flush()) __builtin_trap();
  // What was written back is the data up to the item that did not fit.
  if (sink.bytes.size() > size) __builtin_trap();
  for (size_t k = 0; k < sink.bytes.size(); ++k)
    if (sink.bytes[k] != data[k]) __builtin_trap();
  return 0;
}
