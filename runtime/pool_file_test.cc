/*
 * Checks the pool loader `read_pool_file` against small pool files written to a temporary
 * directory, and also tests a short dump read and a failing close of an output file. The fixtures
 * point an environment variable at that directory, initialise the path search and register
 * `traits_` as the running engine. A `load` helper then writes the text and runs the loader with
 * standard output captured, while a `TestPool` collects the strings. The expected string count and
 * text hash must be in `traits_` before the loader runs, because a pool that differs from them is
 * refused.
 */
#include "runtime/pool_file.h"

#include <algorithm>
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

// In-memory pool: make_string turns everything appended since `start` into one string. Characters
// a test puts into `chars` beforehand count as used and become part of the first string.
class TestPool final : public PoolBuilder {
 public:
  int32_t chars_used() const override { return static_cast<int32_t>(chars.size()); }
  void append(uint8_t c) override { chars.push_back(static_cast<char>(c)); }
  bool make_string() override {
    strings.push_back(chars.substr(start));
    start = chars.size();
    // The string that reaches the limit is still stored; false says that no more will fit. With
    // limit 2, the second call returns false.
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
    // Static because record_process keeps the argv pointer in saved_argv after SetUp returns.
    static char arg0[] = "inizav";
    static char* argv[] = {arg0, nullptr};
    traits_ = TRANSLATING_TRAITS;
    // This makes `engine` point at the fixture's own copy, so later changes to the expected count
    // and hash reach the loader.
    record_process(traits_, 1, argv);
    init_code_tables();
    dir_ = std::filesystem::temp_directory_path() / ("zav-pool-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    // Set before the search paths are initialised, so that the search can find this process's own
    // directory.
    setenv("ZAVPOOL", dir_.c_str(), 1);
    pathsearch::reset_search_state();
    pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
  }
  void TearDown() override {
    unsetenv("ZAVPOOL");
    pathsearch::reset_search_state();
    std::filesystem::remove_all(dir_);
  }
  // The pool the test engine expects: its string count and the hash of its lines' bytes.
  void expect_lines(std::initializer_list<std::string> lines) {
    traits_.pool_string_count = static_cast<int32_t>(lines.size());
    traits_.pool_text_hash = POOL_TEXT_HASH_START;
    // The closing line feed is part of the hash, so callers pass lines without it.
    for (const std::string& line : lines)
      for (char c : line + "\n")
        traits_.pool_text_hash = pool_text_hash_step(traits_.pool_text_hash, static_cast<uint8_t>(c));
  }
  bool load(const std::string& text, int32_t sum) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the loader opens it.
    std::ofstream(dir_ / "zav.poo", std::ios::binary) << text;
    testing::internal::CaptureStdout();
    bool ok = read_pool_file(pool_, sum);
    printed_ = testing::internal::GetCapturedStdout();
    return ok;
  }
  std::filesystem::path dir_;
  EngineTraits traits_;
  TestPool pool_;
  std::string printed_;
};

TEST_F(PoolFileTest, StringLinesAndCheckSum) {
  // A line that ends early counts a line feed for each missing character.
  expect_lines({"05ab\n\n\n", "00", "03xyz"});
  // "05ab" lacks three of its five characters: the string is padded with three spaces, while the
  // hash takes three line feeds plus the closing one. Text beyond the declared length, such as
  // "ignored", enters neither.
  ASSERT_TRUE(load("05ab\n00\n03xyzignored\n*123456789 and more\n", 123456789));
  EXPECT_EQ(printed_, "");
  EXPECT_EQ(pool_.strings, (std::vector<std::string>{"ab   ", "", "xyz"}));
}

TEST_F(PoolFileTest, LastLineWithoutLineFeedIsPaddedThenNeedsCheckSum) {
  // The padded string is stored before the loader looks for the next line and finds the end of the
  // file.
  EXPECT_FALSE(load("04ab", 1));
  EXPECT_EQ(pool_.strings, (std::vector<std::string>{"ab  "}));
  EXPECT_EQ(printed_, "! zav.pool has no check sum.\n");
}

TEST_F(PoolFileTest, Failures) {
  struct Row { const char* text; const char* message; };
  // The rows cover an empty file, a lone digit, eight check-sum digits, a check sum cut off by the
  // end of the file, and nine digits with a wrong value.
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
  // With these codes "AB" reads as length 02 and "12345678B" as 123456782.
  input_code[static_cast<uint8_t>('A')] = '0';
  input_code[static_cast<uint8_t>('B')] = '2';
  expect_lines({"ABxy"});  // the text is hashed as the file holds it
  ASSERT_TRUE(load("ABxy\n*12345678B\n", 123456782));
  EXPECT_EQ(pool_.strings, (std::vector<std::string>{"xy"}));
}

TEST_F(PoolFileTest, RoomAndStringLimits) {
  // The room is 124000 - 100000 = 24000 characters. The first line fills it from 23990, so the
  // second is refused.
  pool_.chars = std::string(23990, 'a');
  EXPECT_FALSE(load("10abcdefghij\n11abcdefghijk\n", 1));
  EXPECT_EQ(printed_, "! You have to increase POOLSIZE.\n");
  EXPECT_EQ(pool_.strings.size(), 1u);  // 23990 + 10 fits exactly; one more does not
  pool_ = TestPool();
  pool_.limit = 2;
  EXPECT_FALSE(load("00\n00\n00\n*123456789\n", 123456789));
  EXPECT_EQ(printed_, "! zav.pool holds more strings than there is room for.\n");
}

// A pool that keeps the build's check-sum line but lost, gained or changed a string line is not
// the build's pool.
TEST_F(PoolFileTest, OnlyTheBuildsStringsAreAccepted) {
  struct Row { const char* text; bool accepted; };
  // Swapped characters or lines leave the string count at three, so only a hash that depends on
  // order tells them apart. The last row has the right strings but the wrong check sum, and gets
  // the same message.
  for (const Row& r : {Row{"03abc\n02de\n03fgh\n*123456789\n", true},
                       Row{"03abcIGNORED\n02de\n03fgh\n*123456789\n", true},
                       Row{"03abc\n03fgh\n*123456789\n", false},           // a line deleted
                       Row{"03abc\n02de\n*123456789\n", false},            // cut short
                       Row{"03abc\n02d\n03fgh\n*123456789\n", false},      // a line shortened
                       Row{"03abc\n02dx\n03fgh\n*123456789\n", false},     // a text changed
                       Row{"03abc\n02ed\n03fgh\n*123456789\n", false},     // two characters swapped
                       Row{"03abc\n03fgh\n02de\n*123456789\n", false},     // two lines swapped
                       Row{"03abc\n02de\n03fgh\n00\n*123456789\n", false},  // a line added
                       Row{"03abc\n02de\n03fgh\n*123456788\n", false}}) {
    pool_ = TestPool();
    expect_lines({"03abc", "02de", "03fgh"});
    EXPECT_EQ(load(r.text, 123456789), r.accepted) << r.text;
    EXPECT_EQ(printed_, r.accepted ? "" : "! zav.pool doesn't match; grivel me again.\n") << r.text;
  }
}

TEST_F(PoolFileTest, MissingFile) {
  // The `load` helper would create the file, so the loader is called directly on the empty
  // directory.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(read_pool_file(pool_, 1));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "! I can't read zav.pool.\n");
}

TEST(DumpItemsDeathTest, ShortReadStopsTheRun) {
  std::FILE* f = std::tmpfile();
  int32_t words[2] = {7, 8};
  // Only the first word is written, so the first read returns 7 and the second meets the end of
  // the file.
  write_items(words, 4, 1, f);
  std::rewind(f);
  int32_t back[2] = {};
  read_items(back, 4, 1, f);
  EXPECT_EQ(back[0], 7);
  // The statement runs in a child process, so the exit does not end the test program and `f` can
  // still be closed here.
  EXPECT_EXIT(read_items(back, 4, 1, f), testing::ExitedWithCode(1), "^! Could not read 1 4-byte item\\(s\\).\n$");
  std::fclose(f);
}

TEST(OutputFile, LateWriteFailureIsReported) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Writes to /dev/full fail for lack of space, but text this short stays in the stdio buffer, so
  // the error appears only when the buffer is flushed.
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

// Every failure of the pool loader, for each engine: the messages name the engine's pool file,
// the room check uses the engine's own pool size and reserve, and only the typesetter reads the
// file through its input codes. The end-to-end cases keep one failure per engine.
namespace runtime {
namespace {

// One engine's test parameters: its traits, the program name given as argument 0, the environment
// variable naming its pool directory, and the file kinds to initialise in the path search.
struct EngineUnderTest {
  const EngineTraits* traits;
  const char* program;
  const char* variable;
  unsigned kind_bits;
};

class EachEnginePoolTest : public testing::TestWithParam<EngineUnderTest> {
 protected:
  void SetUp() override {
    const EngineUnderTest& e = GetParam();
    static char arg0[16];
    std::snprintf(arg0, sizeof arg0, "%s", e.program);
    // Initialised once, yet right for each engine: it points at the `arg0` buffer, which is
    // rewritten above.
    static char* argv[] = {arg0, nullptr};
    // A copy, since `load` overwrites the expected count and hash and the shared traits are const.
    traits_ = *e.traits;
    record_process(traits_, 1, argv);
    init_code_tables();
    dir_ = std::filesystem::temp_directory_path() / ("each-pool-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    setenv(e.variable, dir_.c_str(), 1);
    pathsearch::reset_search_state();
    pathsearch::init_search_paths(e.kind_bits);
  }
  void TearDown() override {
    unsetenv(GetParam().variable);
    pathsearch::reset_search_state();
    std::filesystem::remove_all(dir_);
    // `engine` still points at `traits_`, which dies with the fixture, so it is moved to traits
    // that outlive the test.
    record_process(TRANSLATING_TRAITS, 0, nullptr);
  }
  // Loads `text` as the engine's pool file; returns what was printed, or "" on success.
  // The engine is made to expect the string lines of `text` (those before its check-sum line),
  // so that each test meets the failure it is about.
  std::string load(const std::string& text, int32_t sum, TestPool& pool, bool* ok = nullptr) {
    traits_.pool_string_count = 0;
    traits_.pool_text_hash = POOL_TEXT_HASH_START;
    // For "02ok\n*123456789\n" the first pass hashes bytes 0 to 4 and counts one string; the next
    // starts at the '*' and stops. Bytes are hashed as they stand, so string lines given here must
    // have exactly their declared length.
    for (size_t at = 0; at < text.size() && text[at] != '*';) {
      // Without a line feed `find` returns npos, and the minimum then picks the last character.
      const size_t end = std::min(text.find('\n', at), text.size() - 1);
      for (size_t k = at; k <= end; ++k)
        traits_.pool_text_hash = pool_text_hash_step(traits_.pool_text_hash, static_cast<uint8_t>(text[k]));
      ++traits_.pool_string_count;
      at = end + 1;
    }
    std::ofstream(dir_ / GetParam().traits->pool_file_name, std::ios::binary) << text;
    testing::internal::CaptureStdout();
    const bool loaded = read_pool_file(pool, sum);
    if (ok != nullptr) *ok = loaded;
    return testing::internal::GetCapturedStdout();
  }
  std::string name() const { return GetParam().traits->pool_display_name; }
  EngineTraits traits_;
  std::filesystem::path dir_;
};

TEST_P(EachEnginePoolTest, FailuresNameThePoolFile) {
  struct Row { const char* text; const char* rest; };
  for (const Row& r : {Row{"05hello\n03abc\n", " has no check sum."},
                       Row{"05hello\nx3abc\n", " line doesn't begin with two digits."},
                       Row{"02ok\n*12345678\n", " check sum doesn't have nine digits."},
                       Row{"02ok\n*000000001\n", " doesn't match; grivel me again."}}) {
    TestPool pool;
    // Starts as the opposite of the expected result, so the check fails unless `load` stores the
    // loader's answer.
    bool ok = true;
    EXPECT_EQ(load(r.text, 123456789, pool, &ok), "! " + name() + r.rest + "\n") << r.text;
    EXPECT_FALSE(ok) << r.text;
  }
  TestPool pool;
  bool ok = false;
  EXPECT_EQ(load("02ok\n*123456789\n", 123456789, pool, &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(pool.strings, std::vector<std::string>{"ok"});
}

TEST_P(EachEnginePoolTest, TheEnginesRoomIsItsPoolLessItsReserve) {
  const EngineTraits& t = *GetParam().traits;
  // This gives 24000 characters for the translating engine and 26000 for the plain one.
  const int32_t room = t.pool_capacity - t.pool_reserve;
  for (int32_t extra : {0, 1}) {
    TestPool pool;
    // Leaves room for ten characters when `extra` is 0 and for nine when it is 1, against a string
    // of ten.
    pool.chars = std::string(room - 10 + extra, 'a');
    bool ok = true;
    const std::string printed = load("10abcdefghij\n*000000007\n", 7, pool, &ok);
    if (extra == 0) {
      EXPECT_EQ(printed, "") << "a pool that fills the room exactly is taken";
      EXPECT_TRUE(ok);
    } else {
      EXPECT_EQ(printed, "! You have to increase POOLSIZE.\n");
      EXPECT_FALSE(ok);
      // The room is checked before the string is made, so nothing of the refused line becomes a
      // string.
      EXPECT_TRUE(pool.strings.empty());
    }
  }
}

TEST_P(EachEnginePoolTest, TooManyStrings) {
  TestPool pool;
  pool.limit = 3;
  bool ok = true;
  EXPECT_EQ(load("01a\n01b\n01c\n01d\n*123456789\n", 123456789, pool, &ok),
            "! " + name() + " holds more strings than there is room for.\n");
  EXPECT_FALSE(ok);
  // The third string reaches the limit and is kept; "01d" is never added.
  EXPECT_EQ(pool.strings, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_P(EachEnginePoolTest, OnlyTheTypesetterReadsThroughItsInputCodes) {
  input_code[static_cast<uint8_t>('A')] = '0';
  input_code[static_cast<uint8_t>('B')] = '2';
  input_code[static_cast<uint8_t>('x')] = 'y';
  TestPool pool;
  bool ok = false;
  const std::string printed = load("02xx\nABxx\n*000000007\n", 7, pool, &ok);
  // The code tables are global, so they are restored as soon as the load is done.
  init_code_tables();
  // Translation turns "AB" into 02 and each x into y. Without it the first line loads unchanged
  // and "AB" fails as a length.
  if (GetParam().traits->translates) {
    EXPECT_EQ(printed, "");
    EXPECT_EQ(pool.strings, (std::vector<std::string>{"yy", "yy"}));
  } else {
    EXPECT_EQ(printed, "! " + name() + " line doesn't begin with two digits.\n");
    EXPECT_EQ(pool.strings, std::vector<std::string>{"xx"});
  }
}

// The program name becomes the suffix of each test's name, so it must consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Engines, EachEnginePoolTest,
    testing::Values(EngineUnderTest{&TRANSLATING_TRAITS, "inizav", "ZAVPOOL", pathsearch::ZAV_KIND_BITS},
                    EngineUnderTest{&PLAIN_TRAITS, "inivl", "VLPOOL", pathsearch::VL_KIND_BITS}),
    [](const testing::TestParamInfo<EngineUnderTest>& info) {
      return std::string(info.param.program);
    });

}  // namespace
}  // namespace runtime
