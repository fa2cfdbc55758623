#include "runtime/pool_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pathsearch/path_search.h"
#include "runtime/code_tables.h"
#include "runtime/dump_items.h"
#include "runtime/output_file.h"
#include "runtime/process_entry.h"
#include "runtime/test_traits.h"

namespace runtime {
namespace {

class TestPool final : public PoolBuilder {
 public:
  int32_t chars_used() const override { return static_cast<int32_t>(chars.size()); }
  void append(uint8_t c) override { chars.push_back(static_cast<char>(c)); }
  bool make_string() override {
    strings.push_back(chars.substr(start));
    start = chars.size();
    return strings.size() < limit;
  }
  std::string chars;
  size_t start = 0;
  size_t limit = 100;
  std::vector<std::string> strings;
};

class PoolFileTest : public testing::Test {
 protected:
  void SetUp() override {
    static char arg0[] = "inizav";
    static char* argv[] = {arg0, nullptr};
    record_process(TRANSLATING_TRAITS, 1, argv);
    init_code_tables();
    dir_ = std::filesystem::temp_directory_path() / ("zav-pool-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    setenv("ZAVPOOL", dir_.c_str(), 1);
    pathsearch::reset_search_state();
    pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
  }
  void TearDown() override {
    unsetenv("ZAVPOOL");
    pathsearch::reset_search_state();
    std::filesystem::remove_all(dir_);
  }
  bool load(const std::string& text, int32_t sum) {
    std::ofstream(dir_ / "zav.poo", std::ios::binary) << text;
    testing::internal::CaptureStdout();
    bool ok = read_pool_file(pool_, sum);
    printed_ = testing::internal::GetCapturedStdout();
    return ok;
  }
  std::filesystem::path dir_;
  TestPool pool_;
  std::string printed_;
};

TEST_F(PoolFileTest, StringLinesAndCheckSum) {
  ASSERT_TRUE(load("05ab\n00\n03xyzignored\n*123456789 and more\n", 123456789));
  EXPECT_EQ(printed_, "");
  EXPECT_EQ(pool_.strings, (std::vector<std::string>{"ab   ", "", "xyz"}));
}

TEST_F(PoolFileTest, LastLineWithoutLineFeedIsPaddedThenNeedsCheckSum) {
  EXPECT_FALSE(load("04ab", 1));
  EXPECT_EQ(pool_.strings, (std::vector<std::string>{"ab  "}));
  EXPECT_EQ(printed_, "! zav.pool has no check sum.\n");
}

TEST_F(PoolFileTest, Failures) {
  struct Row { const char* text; const char* message; };
  for (const Row& r : {Row{"", "! zav.pool has no check sum.\n"},
                       Row{"1", "! zav.pool line doesn't begin with two digits.\n"},
                       Row{"*12345678\n", "! zav.pool check sum doesn't have nine digits.\n"},
                       Row{"*1234", "! zav.pool check sum doesn't have nine digits.\n"},
                       Row{"*123456780\n", "! zav.pool doesn't match; grivel me again.\n"}}) {
    pool_ = TestPool();
    EXPECT_FALSE(load(r.text, 123456789)) << r.text;
    EXPECT_EQ(printed_, r.message) << r.text;
  }
}

TEST_F(PoolFileTest, DigitsAreReadThroughTheInputCodes) {
  input_code[static_cast<uint8_t>('A')] = '0';
  input_code[static_cast<uint8_t>('B')] = '2';
  ASSERT_TRUE(load("ABxy\n*12345678B\n", 123456782));
  EXPECT_EQ(pool_.strings, (std::vector<std::string>{"xy"}));
}

TEST_F(PoolFileTest, RoomAndStringLimits) {
  pool_.chars = std::string(23990, 'a');
  EXPECT_FALSE(load("10abcdefghij\n11abcdefghijk\n", 1));
  EXPECT_EQ(printed_, "! You have to increase POOLSIZE.\n");
  EXPECT_EQ(pool_.strings.size(), 1u);  // 23990 + 10 fits exactly; one more does not
  pool_ = TestPool();
  pool_.limit = 2;
  EXPECT_FALSE(load("00\n00\n00\n*123456789\n", 123456789));
  EXPECT_EQ(printed_, "! zav.pool holds more strings than there is room for.\n");
}

TEST_F(PoolFileTest, MissingFile) {
  testing::internal::CaptureStdout();
  EXPECT_FALSE(read_pool_file(pool_, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "! I can't read zav.pool.\n");
}

TEST(DumpItemsDeathTest, ShortReadStopsTheRun) {
  std::FILE* f = std::tmpfile();
  int32_t words[2] = {7, 8};
  write_items(words, 4, 1, f);
  std::rewind(f);
  int32_t back[2] = {};
  read_items(back, 4, 1, f);
  EXPECT_EQ(back[0], 7);
  EXPECT_EXIT(read_items(back, 4, 1, f), testing::ExitedWithCode(1), "^! Could not read 1 4-byte item\\(s\\).\n$");
  std::fclose(f);
}

TEST(OutputFile, LateWriteFailureIsReported) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::fputs("buffered text that only fails at flush", full);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(close_output(full, "out.log"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "! Could not finish writing out.log.\n");
  std::FILE* fine = std::tmpfile();
  std::fputs("text", fine);
  EXPECT_TRUE(close_output(fine, "tmp"));
}

}  // namespace
}  // namespace runtime
