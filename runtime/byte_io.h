// Buffered binary output and input for the page, raster, metric and dump files.
//
// A ByteWriter collects bytes in a fixed buffer and hands them to a ByteSink in blocks; a
// ByteReader takes blocks from a ByteSource and hands out bytes. Items of 1 to 4 bytes are
// stored most significant byte first, signed items in two's complement. Neither side
// allocates while it works.
//
// The writer remembers the first failure: the offset of the first byte the sink did not take.
// From then on it stays failed and drops everything it is given, so a caller may write a
// whole file and look once at the end. The reader never reads past the end of its data: a
// request for more bytes than remain takes what is left, reports a short read and leaves the
// reader at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace runtime {

// Where written bytes go. write() returns how many of the n bytes were taken; fewer than n
// is a failure. finish() pushes out anything the sink holds itself.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual size_t write(const uint8_t* data, size_t n) = 0;
  virtual bool finish() { return true; }
};

// Keeps every byte in memory.
class MemorySink final : public ByteSink {
 public:
  size_t write(const uint8_t* data, size_t n) override;
  std::vector<uint8_t> bytes;
};

// Writes to an open file; the file stays open and belongs to the caller.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  size_t write(const uint8_t* data, size_t n) override;
  bool finish() override;

 private:
  std::FILE* file_;
};

// A sink that takes the bytes before offset `fail_at` and refuses that byte and every later
// one, as a disk that fills up there. For tests of the failure paths.
class FaultySink final : public ByteSink {
 public:
  explicit FaultySink(uint64_t fail_at) : fail_at_(fail_at) {}
  size_t write(const uint8_t* data, size_t n) override;
  std::vector<uint8_t> bytes;  // what was taken

 private:
  uint64_t fail_at_;
};

class ByteWriter {
 public:
  static constexpr size_t BUFFER_SIZE = 8192;

  explicit ByteWriter(ByteSink& sink) : sink_(sink) {}
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void put_byte(uint8_t b) {
    if (used_ == BUFFER_SIZE) drain();
    buffer_[used_++] = b;
  }
  void put_bytes(const uint8_t* data, size_t n);
  // The low `bytes` bytes (1 to 4) of `value`, most significant first.
  void put_unsigned(uint32_t value, int bytes);
  // `value` in `bytes` bytes of two's complement (the value must fit).
  void put_signed(int32_t value, int bytes);

  // Hands the buffered bytes to the sink and finishes it; false once anything failed.
  bool flush();

  bool failed() const { return failed_; }
  // The offset of the first byte the sink refused; meaningful when failed().
  uint64_t failure_offset() const { return failure_offset_; }
  // Bytes given to the writer so far (taken by the sink or still buffered).
  uint64_t offset() const { return drained_ + used_; }

 private:
  void drain();

  ByteSink& sink_;
  uint8_t buffer_[BUFFER_SIZE];
  size_t used_ = 0;
  uint64_t drained_ = 0;
  bool failed_ = false;
  uint64_t failure_offset_ = 0;
};

// Where read bytes come from. read() delivers up to n bytes and returns how many; 0 means
// the data has ended.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual size_t read(uint8_t* into, size_t n) = 0;
};

// Reads bytes held by the caller, who keeps them alive.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t read(uint8_t* into, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Reads an open file from its current position; the file belongs to the caller. The reader
// takes the file's bytes in blocks, so the file position runs ahead of what was handed out.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  size_t read(uint8_t* into, size_t n) override;

 private:
  std::FILE* file_;
};

class ByteReader {
 public:
  static constexpr size_t BUFFER_SIZE = 8192;

  explicit ByteReader(ByteSource& source) : source_(source) {}
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // Each getter returns false when the data ends first; the bytes that remained are used up
  // (get_bytes stores them), and an item's value is left unchanged.
  bool get_byte(uint8_t& b) {
    if (next_ == filled_ && !refill()) return note_short();
    b = buffer_[next_++];
    ++consumed_;
    return true;
  }
  bool get_bytes(uint8_t* into, size_t n);
  bool get_unsigned(uint32_t& value, int bytes);
  bool get_signed(int32_t& value, int bytes);

  // True when no byte is left (this may take the next block from the source).
  bool at_end();
  // True once a request ran past the end of the data.
  bool short_read() const { return short_read_; }
  // Bytes handed out so far.
  uint64_t offset() const { return consumed_; }

 private:
  bool refill();
  bool note_short() {
    short_read_ = true;
    return false;
  }

  ByteSource& source_;
  uint8_t buffer_[BUFFER_SIZE];
  size_t next_ = 0, filled_ = 0;
  uint64_t consumed_ = 0;
  bool ended_ = false;
  bool short_read_ = false;
};

}  // namespace runtime
