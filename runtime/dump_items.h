// Item-level input and output of dump files: blocks of fixed-size items in native byte order.
// Both engines collect a dump file in memory (`DumpWriter`) and write it with one transfer,
// and read one whole (`read_dump_file`) and take its items apart with a `DumpReader`, which
// never reads past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace runtime {

// Both return only on success; a short transfer prints the "Could not" line and exits with 1.
void write_items(const void* address, std::size_t item_size, std::size_t count, std::FILE* file);
void read_items(void* address, std::size_t item_size, std::size_t count, std::FILE* file);

// A dump file being collected: ints of 4 bytes, halves of 2, bytes, and raw blocks (memory
// words), each in the machine's byte order.
class DumpWriter {
 public:
  void put_int(int32_t v) { put_raw(&v, 4); }
  void put_half(int32_t v) {
    const uint16_t h = static_cast<uint16_t>(v);
    put_raw(&h, 2);
  }
  void put_byte(int32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  template <class Word>
  void put_word(const Word& w) {
    put_raw(&w, sizeof w);
  }
  // Words from..to of `words` (nothing when to < from).
  template <class Word>
  void put_words(const Word* words, int32_t from, int32_t to) {
    if (from <= to) put_raw(words + from, sizeof(Word) * static_cast<std::size_t>(to - from + 1));
  }
  void put_raw(const void* p, std::size_t n);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Writes everything to `file` and closes it through close_output: false (after the
  // "Could not finish writing" line) when the file could not be finished.
  bool finish(std::FILE* file, const char* name) const;

 private:
  std::vector<uint8_t> bytes_;
};

// Items taken from the bytes of a whole dump file. A read past the end yields zeros and marks
// the file as cut short; nothing is ever read beyond `size`.
class DumpReader {
 public:
  DumpReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int32_t int_item() {
    int32_t v = 0;
    raw(&v, 4);
    return v;
  }
  int32_t half_item() {
    uint16_t h = 0;
    raw(&h, 2);
    return h;
  }
  int32_t byte_item() {
    uint8_t b = 0;
    raw(&b, 1);
    return b;
  }
  template <class Word>
  Word word_item() {
    Word w;
    raw(&w, sizeof w);
    return w;
  }
  // Words from..to into `words`, whose bounds the caller has checked.
  template <class Word>
  void words(Word* words, int32_t from, int32_t to) {
    if (from <= to) raw(words + from, sizeof(Word) * static_cast<std::size_t>(to - from + 1));
  }
  void raw(void* p, std::size_t n);
  bool cut_short() const { return short_; }
  std::size_t position() const { return pos_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool short_ = false;
};

// The whole content of an open dump file (read from its start); a file that cannot be
// measured or read gives no bytes, which every loader refuses as cut short.
std::vector<uint8_t> read_dump_file(std::FILE* file);

// "---! Must increase the LIMIT" on standard output, for a dump made with larger tables than
// this build's; returns false, so that a loader can `return refuse_for_limit(...)`.
bool refuse_for_limit(const char* limit);

}  // namespace runtime
