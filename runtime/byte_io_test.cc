/*
 * Checks the byte writer and reader against each other and against fixed byte sequences. Memory
 * sinks and sources cover item encoding and end-of-data behaviour, a sink with a set limit covers
 * failure offsets, and real files cover the stdio-backed classes. Several tests share
 * write_pattern, whose three-byte records make any position in the stream predictable from its
 * index.
 */
#include "runtime/byte_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace runtime {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ByteWriter, ItemsAreBigEndianTwosComplement) {
  // The value is 64 bits wide so that one column can hold both 0xFEDCBA98 and -0x80000000.
  struct Row { int64_t value; int bytes; bool is_signed; Bytes want; };
  const Row rows[] = {
      {0xAB, 1, false, {0xAB}},
      {0x1234, 2, false, {0x12, 0x34}},
      {0x123456, 3, false, {0x12, 0x34, 0x56}},
      {0xFEDCBA98, 4, false, {0xFE, 0xDC, 0xBA, 0x98}},
      {-1, 1, true, {0xFF}},
      {-128, 1, true, {0x80}},
      {-2, 2, true, {0xFF, 0xFE}},
      {-0x800000, 3, true, {0x80, 0x00, 0x00}},
      {-0x80000000LL, 4, true, {0x80, 0x00, 0x00, 0x00}},
      {0x7FFFFFFF, 4, true, {0x7F, 0xFF, 0xFF, 0xFF}},
  };
  for (const Row& r : rows) {
    MemorySink sink;
    ByteWriter out(sink);
    if (r.is_signed) out.put_signed(static_cast<int32_t>(r.value), r.bytes);
    else out.put_unsigned(static_cast<uint32_t>(r.value), r.bytes);
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(sink.bytes, r.want) << r.value << " in " << r.bytes;

    // Read back, the item gives the value it was written from.
    MemorySource source(sink.bytes.data(), sink.bytes.size());
    ByteReader in(source);
    if (r.is_signed) {
      int32_t v = 0;
      ASSERT_TRUE(in.get_signed(v, r.bytes));
      EXPECT_EQ(v, r.value);
    } else {
      uint32_t v = 0;
      ASSERT_TRUE(in.get_unsigned(v, r.bytes));
      EXPECT_EQ(v, r.value);
    }
    // Proves the item used exactly the bytes written, and that asking for the end leaves the
    // short-read flag clear.
    EXPECT_TRUE(in.at_end());
    EXPECT_FALSE(in.short_read());
  }
}

// Writes 3 * `count` bytes: the counter's low byte, then two bytes of its 16-bit value.
void write_pattern(ByteWriter& out, int count) {
  for (int k = 0; k < count; ++k) {
    out.put_byte(static_cast<uint8_t>(k));
    out.put_unsigned(static_cast<uint32_t>(k), 2);
  }
}

TEST(ByteWriter, FaultySinkFailureIsReportedAtItsByte) {
  // Failures inside the first block, at a block boundary, and in a later block.
  for (uint64_t fail_at : {uint64_t{0}, uint64_t{5}, uint64_t{ByteWriter::BUFFER_SIZE},
                           uint64_t{3 * ByteWriter::BUFFER_SIZE + 17}}) {
    FaultySink sink(fail_at);
    ByteWriter out(sink);
    // Far more than one buffer, so the sink is called several times before flush(). For the last
    // limit, 24593, three blocks pass whole and the fourth is cut after 17 bytes.
    write_pattern(out, 20000);  // 60000 bytes
    EXPECT_FALSE(out.flush()) << fail_at;
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.failure_offset(), fail_at);
    EXPECT_EQ(sink.bytes.size(), fail_at);
    // The writer stays failed: later bytes are dropped, the first failure stands.
    out.put_unsigned(0xFFFFFFFF, 4);
    // The four extra bytes are drained without reaching the sink, so its size stays as it was.
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.failure_offset(), fail_at);
    EXPECT_EQ(sink.bytes.size(), fail_at);
  }
}

TEST(ByteWriter, SinkThatFailsBeyondTheDataNeverFails) {
  // The limit equals the amount written, so the first refused offset is one past the last byte.
  FaultySink sink(60000);
  ByteWriter out(sink);
  write_pattern(out, 20000);
  // Checked before flush(), when part of the data is still in the buffer, because offset() counts
  // both parts.
  EXPECT_EQ(out.offset(), 60000u);
  EXPECT_TRUE(out.flush());
  ASSERT_EQ(sink.bytes.size(), 60000u);
  // Record 300 starts at byte 900 and holds 44, 1, 44.
  EXPECT_EQ(sink.bytes[3 * 300], 300 % 256);
  EXPECT_EQ(sink.bytes[3 * 300 + 1], 300 / 256);
  EXPECT_EQ(sink.bytes[3 * 300 + 2], 300 % 256);
}

TEST(ByteWriter, FullDeviceFailsAtFlush) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  FileSink sink(full);
  ByteWriter out(sink);
  out.put_unsigned(7, 4);
  // Four bytes fit in the stdio buffer, so fwrite can accept them and the error appears only when
  // finish() calls fflush.
  EXPECT_FALSE(out.flush());
  EXPECT_TRUE(out.failed());
  std::fclose(full);
}

TEST(ByteReader, ShortReadsStopAtTheEnd) {
  const Bytes data = {0x01, 0x02, 0x03};
  struct Row { int first; int second; bool second_ok; };
  // first item, then an item that may not fit in what is left
  for (const Row& r : {Row{2, 1, true}, Row{2, 2, false}, Row{1, 4, false}, Row{3, 1, false}}) {
    MemorySource source(data.data(), data.size());
    ByteReader in(source);
    // 99 is a marker that shows whether a failed read touched the variable.
    uint32_t a = 0, b = 99;
    ASSERT_TRUE(in.get_unsigned(a, r.first));
    EXPECT_EQ(in.get_unsigned(b, r.second), r.second_ok) << r.first << "," << r.second;
    if (!r.second_ok) {
      EXPECT_EQ(b, 99u) << "a value that did not arrive is not stored";
      EXPECT_TRUE(in.short_read());
    }
    // A failed item still uses up what was left: for the row 1, 4 the offset is 3, not 1.
    EXPECT_EQ(in.offset(), std::min<uint64_t>(3, r.first + r.second));
  }
}

TEST(ByteReader, EndOfDataKeepsFailing) {
  const Bytes data = {0x80};
  MemorySource source(data.data(), data.size());
  ByteReader in(source);
  // This loads the block but hands nothing out, so the byte is still there for get_signed.
  EXPECT_FALSE(in.at_end());
  int32_t v = 0;
  ASSERT_TRUE(in.get_signed(v, 1));
  EXPECT_EQ(v, -128);
  EXPECT_TRUE(in.at_end());
  EXPECT_FALSE(in.short_read());
  uint8_t b = 5;
  EXPECT_FALSE(in.get_byte(b));
  // Repeated to show that the end is lasting and that a failed request does not advance the
  // offset.
  EXPECT_FALSE(in.get_byte(b));
  EXPECT_EQ(b, 5);
  EXPECT_TRUE(in.short_read());
  EXPECT_EQ(in.offset(), 1u);
}

TEST(ByteReader, FileDataAcrossBlocks) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    FileSink sink(f);
    ByteWriter out(sink);
    // 30000 bytes span several blocks. As 8192 is not a multiple of 3, record 2730 has its 16-bit
    // value split between the first block and the second.
    write_pattern(out, 10000);
    ASSERT_TRUE(out.flush());
  }
  std::rewind(f);
  FileSource source(f);
  ByteReader in(source);
  for (int k = 0; k < 10000; ++k) {
    uint8_t low = 0;
    uint32_t word = 0;
    ASSERT_TRUE(in.get_byte(low));
    ASSERT_TRUE(in.get_unsigned(word, 2));
    ASSERT_EQ(low, k % 256);
    ASSERT_EQ(word, static_cast<uint32_t>(k));
  }
  EXPECT_TRUE(in.at_end());
  // A block read that would cross the end delivers what remains and reports it.
  std::rewind(f);
  FileSource again(f);
  // A new reader is needed because the first one has recorded the end and would not read the
  // rewound file.
  ByteReader whole(again);
  // One byte longer than the file. The 0xEE fill shows that the last place is not written.
  std::vector<uint8_t> into(30001, 0xEE);
  EXPECT_FALSE(whole.get_bytes(into.data(), into.size()));
  EXPECT_EQ(whole.offset(), 30000u);
  EXPECT_EQ(into[29999], (9999 & 0xFF));
  EXPECT_EQ(into[30000], 0xEE);
  std::fclose(f);
}

}  // namespace
}  // namespace runtime
