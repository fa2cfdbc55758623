// The dump-file services: items written in the machine's order read back the same, a reader
// never reads past the end and marks the file cut short, a dump that cannot be finished is
// reported, and a whole file is read as it is.
#include "runtime/dump_items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace runtime {
namespace {

struct Pair {
  uint32_t a = 0, b = 0;
};

TEST(DumpItems, ItemsReadBackInTheOrderWritten) {
  DumpWriter w;
  w.put_int(-7);
  w.put_half(65535);
  w.put_byte(200);
  const Pair words[3] = {{1, 2}, {3, 4}, {5, 6}};
  w.put_words(words, 1, 2);
  w.put_words(words, 2, 1);  // nothing
  w.put_word(words[0]);
  EXPECT_EQ(w.bytes().size(), 4u + 2 + 1 + 16 + 8);
  DumpReader in(w.bytes().data(), w.bytes().size());
  EXPECT_EQ(in.int_item(), -7);
  EXPECT_EQ(in.half_item(), 65535);
  EXPECT_EQ(in.byte_item(), 200);
  Pair back[3];
  in.words(back, 0, 1);
  EXPECT_EQ(back[0].a, 3u);
  EXPECT_EQ(back[1].b, 6u);
  EXPECT_EQ(in.word_item<Pair>().b, 2u);
  EXPECT_FALSE(in.cut_short());
  EXPECT_EQ(in.position(), w.bytes().size());
}

TEST(DumpItems, AReadPastTheEndGivesZerosAndMarksTheFileCutShort) {
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  DumpReader in(bytes, sizeof bytes);
  EXPECT_NE(in.int_item(), 0);
  EXPECT_FALSE(in.cut_short());
  EXPECT_EQ(in.int_item(), 0);  // only two bytes were left
  EXPECT_TRUE(in.cut_short());
  EXPECT_EQ(in.byte_item(), 0);
  EXPECT_EQ(in.position(), sizeof bytes);
  DumpReader none(nullptr, 0);
  EXPECT_EQ(none.half_item(), 0);
  EXPECT_TRUE(none.cut_short());
}

TEST(DumpItems, ADumpOnAFullDiskIsReportedAndNotTakenForWritten) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  DumpWriter w;
  for (int k = 0; k < 20000; ++k) w.put_int(k);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w.finish(full, "full.bas"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "! Could not finish writing full.bas.\n");
}

TEST(DumpItems, AWholeFileIsReadFromItsStart) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(read_dump_file(f).empty());
  std::fputs("base", f);
  const std::vector<uint8_t> bytes = read_dump_file(f);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "base");
  std::fclose(f);
}

TEST(DumpItems, ALimitTooSmallNamesItself) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(refuse_for_limit("max strings"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "---! Must increase the max strings\n");
}

}  // namespace
}  // namespace runtime
