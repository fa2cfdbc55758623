/*
 * Moves bytes between callers and sinks or sources through fixed buffers. On output, the put
 * functions fill the buffer and drain() empties it into the sink, while flush() drains the
 * remainder and then finishes the sink. On input, the getters consume the buffer and call refill()
 * once it is used up. Multi-byte items are built on the single-byte calls, so they may straddle
 * two blocks.
 */
#include "runtime/byte_io.h"

#include <algorithm>
#include <cstring>

namespace runtime {

size_t MemorySink::write(const uint8_t* data, size_t n) {
  bytes.insert(bytes.end(), data, data + n);
  return n;
}

size_t FileSink::write(const uint8_t* data, size_t n) { return std::fwrite(data, 1, n, file_); }

bool FileSink::finish() { return std::fflush(file_) == 0 && !std::ferror(file_); }

size_t FaultySink::write(const uint8_t* data, size_t n) {
  // The comparison comes first because the subtraction is unsigned and would wrap once the limit
  // is reached.
  const uint64_t room = fail_at_ > bytes.size() ? fail_at_ - bytes.size() : 0;
  const size_t taken = static_cast<size_t>(std::min<uint64_t>(room, n));
  bytes.insert(bytes.end(), data, data + taken);
  return taken;
}

void ByteWriter::drain() {
  if (used_ == 0) return;
  if (!failed_) {
    const size_t taken = sink_.write(buffer_, used_);
    if (taken < used_) {
      failed_ = true;
      // With 8192 bytes drained earlier and 17 of this block taken, the failure offset is 8209.
      failure_offset_ = drained_ + taken;
    }
  }
  // Advances after a failure too, so offset() keeps counting dropped bytes and the buffer is free
  // again.
  drained_ += used_;
  used_ = 0;
}

void ByteWriter::put_bytes(const uint8_t* data, size_t n) {
  while (n > 0) {
    if (used_ == BUFFER_SIZE) drain();
    const size_t part = std::min(n, BUFFER_SIZE - used_);
    std::memcpy(buffer_ + used_, data, part);
    used_ += part;
    data += part;
    n -= part;
  }
}

void ByteWriter::put_unsigned(uint32_t value, int bytes) {
  for (int k = bytes - 1; k >= 0; --k) put_byte(static_cast<uint8_t>(value >> (8 * k)));
}

void ByteWriter::put_signed(int32_t value, int bytes) {
  // The conversion is modulo 2^32: -2 becomes 0xFFFFFFFE, whose low two bytes are FF FE.
  put_unsigned(static_cast<uint32_t>(value), bytes);
}

bool ByteWriter::flush() {
  drain();
  if (!failed_ && !sink_.finish()) {
    // The sink took the bytes but could not push them on; where exactly is unknown.
    failed_ = true;
    failure_offset_ = drained_;
  }
  return !failed_;
}

size_t MemorySource::read(uint8_t* into, size_t n) {
  // position_ never exceeds size_, so the difference cannot wrap.
  const size_t part = std::min(n, size_ - position_);
  if (part > 0) std::memcpy(into, data_ + position_, part);
  position_ += part;
  return part;
}

size_t FileSource::read(uint8_t* into, size_t n) { return std::fread(into, 1, n, file_); }

bool ByteReader::refill() {
  if (ended_) return false;
  next_ = 0;
  filled_ = source_.read(buffer_, BUFFER_SIZE);
  // The end is remembered, so the source is not asked again after it returned 0.
  if (filled_ == 0) ended_ = true;
  return filled_ > 0;
}

bool ByteReader::get_bytes(uint8_t* into, size_t n) {
  while (n > 0) {
    if (next_ == filled_ && !refill()) return note_short();
    const size_t part = std::min(n, filled_ - next_);
    std::memcpy(into, buffer_ + next_, part);
    next_ += part;
    consumed_ += part;
    into += part;
    n -= part;
  }
  return true;
}

bool ByteReader::get_unsigned(uint32_t& value, int bytes) {
  uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) {
    uint8_t b;
    if (!get_byte(b)) return false;
    v = (v << 8) | b;
  }
  value = v;
  return true;
}

bool ByteReader::get_signed(int32_t& value, int bytes) {
  uint32_t v;
  if (!get_unsigned(v, bytes)) return false;
  // Sign extension from the item's top bit, without shifting into the sign.
  const uint32_t top = uint32_t{1} << (8 * bytes - 1);
  // For one byte 0x80, top is 128 and the result is 128 - 256 = -128. The 64-bit arithmetic keeps
  // the four-byte case from overflowing.
  value = (v & top) != 0 ? static_cast<int32_t>(static_cast<int64_t>(v) - 2 * static_cast<int64_t>(top))
                         : static_cast<int32_t>(v);
  return true;
}

// Calls refill() without note_short(), so testing for the end does not count as a short read.
bool ByteReader::at_end() { return next_ == filled_ && !refill(); }

}  // namespace runtime
