// The host program, run as a user runs it: in a fresh directory, checking what it prints, its
// exit status and the bytes of the files it leaves.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/test_process.h"

namespace deferrun {
namespace {

using testing::TemporaryDirectory;
using testing::directory_entries;
using testing::read_file;
using testing::run_process;

const std::string PROGRAM = DEFERRUN_HOST_PROGRAM;
const std::string USAGE =
    "The batfile_name cannot have a path or suffix.\n"
    "! Syntax: DEFERRUN batfile_name command_line\n";

struct Accepted {
  std::vector<std::string> args;
  std::string file;     // the batch file expected
  std::string content;  // its exact bytes
};

// Names each case by its command line.
void PrintTo(const Accepted& c, std::ostream* out) { *out << ::testing::PrintToString(c.args); }

class HostAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(HostAccepted, WritesTheBatchFileSilently) {
  const Accepted& c = GetParam();
  TemporaryDirectory dir;
  const auto result = run_process(PROGRAM, c.args, dir.path());
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{c.file});
  EXPECT_EQ(read_file(dir.path() / c.file), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostAccepted,
    ::testing::Values(
        Accepted{{"ED", "edit", "file.vl", "12"}, "ED.bat", "edit file.vl 12 "},
        // The engines' default editor command.
        Accepted{{"RODEDOZE", "QZEDDIT", "chap1.txt", "_", "12"}, "RODEDOZE.bat",
                 "QZEDDIT chap1.txt _ 12 "},
        Accepted{{"ABCDEFGH", "x"}, "ABCDEFGH.bat", "x "},   // 8 characters: the longest
        Accepted{{"e", "x"}, "e.bat", "x "},                  // 1 character, case kept
        Accepted{{"{a}~_-@^", "x"}, "{a}~_-@^.bat", "x "},    // punctuation DOS allows
        Accepted{{"!#$%&'()", "x"}, "!#$%&'().bat", "x "},
        Accepted{{"A`\xE9", "x"}, "A`\xE9.bat", "x "},        // codes 128..255 are allowed
        // Near device names, but not devices.
        Accepted{{"COM0", "x"}, "COM0.bat", "x "}, Accepted{{"COM10", "x"}, "COM10.bat", "x "},
        Accepted{{"LPT", "x"}, "LPT.bat", "x "}, Accepted{{"CONS", "x"}, "CONS.bat", "x "},
        Accepted{{"NU", "x"}, "NU.bat", "x "},
        // Empty words and words with blanks are written as given.
        Accepted{{"ED", "", "a b"}, "ED.bat", " a b "}));

class HostRefused : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(HostRefused, PrintsBothMessagesAndWritesNothing) {
  TemporaryDirectory dir;
  const auto result = run_process(PROGRAM, GetParam(), dir.path());
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.output, USAGE);
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRefused,
    ::testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"ED"},
        std::vector<std::string>{"ABCDEFGHI", "x"},  // 9 characters
        std::vector<std::string>{"", "x"}, std::vector<std::string>{"ED.BAT", "x"},
        std::vector<std::string>{"C:ED", "x"}, std::vector<std::string>{"a\\b", "x"},
        std::vector<std::string>{"a/b", "x"}, std::vector<std::string>{".", "x"},
        // DOS devices, in any case.
        std::vector<std::string>{"CON", "x"}, std::vector<std::string>{"prn", "x"},
        std::vector<std::string>{"Aux", "x"}, std::vector<std::string>{"nUL", "x"},
        std::vector<std::string>{"COM1", "x"}, std::vector<std::string>{"com9", "x"},
        std::vector<std::string>{"LPT1", "x"}, std::vector<std::string>{"lpt9", "x"},
        std::vector<std::string>{"clock$", "x"},
        // Characters DOS does not allow in a file name.
        std::vector<std::string>{"A*", "x"}, std::vector<std::string>{"A?", "x"},
        std::vector<std::string>{"A+B", "x"}, std::vector<std::string>{"A,B", "x"},
        std::vector<std::string>{"A;B", "x"}, std::vector<std::string>{"A=B", "x"},
        std::vector<std::string>{"A[B]", "x"}, std::vector<std::string>{"A|B", "x"},
        std::vector<std::string>{"A<B>", "x"}, std::vector<std::string>{"A\"B", "x"},
        std::vector<std::string>{"A B", "x"}, std::vector<std::string>{"A\tB", "x"},
        std::vector<std::string>{"A\x7F", "x"}, std::vector<std::string>{"\x01", "x"}));

TEST(HostLauncher, TruncatesAnExistingBatchFile) {
  TemporaryDirectory dir;
  { std::ofstream(dir.path() / "ED.bat") << "an older and much longer command line\r\n"; }
  const auto result = run_process(PROGRAM, {"ED", "edit", "file.vl", "12"}, dir.path());
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(dir.path() / "ED.bat"), "edit file.vl 12 ");
}

// The tests run as root, for whom permission bits do not stop a write, so the batch file is made
// impossible to open another way: its name is taken by a directory.
TEST(HostLauncher, ReportsABatchFileItCannotOpen) {
  TemporaryDirectory dir;
  std::filesystem::create_directory(dir.path() / "ED.bat");
  const auto result = run_process(PROGRAM, {"ED", "edit", "file.vl", "12"}, dir.path());
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.output,
            "Cannot open ED.bat for writing.\n! Syntax: DEFERRUN batfile_name command_line\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "ED.bat"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "ED.bat"));
}

// A directory where not even root can create a file: the process information file system.
TEST(HostLauncher, ReportsADirectoryNoFileCanBeCreatedIn) {
  ASSERT_TRUE(std::filesystem::is_directory("/proc/self")) << "the test needs /proc";
  const auto result = run_process(PROGRAM, {"ED", "edit", "file.vl", "12"}, "/proc");
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.output,
            "Cannot open ED.bat for writing.\n! Syntax: DEFERRUN batfile_name command_line\n");
  EXPECT_FALSE(std::filesystem::exists("/proc/ED.bat"));
}

// A batch file that opens but cannot be written (here a link to the device that is always full)
// is removed, so that no partial command is left behind.
TEST(HostLauncher, RemovesABatchFileItCannotWrite) {
  ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the test needs /dev/full";
  TemporaryDirectory dir;
  std::filesystem::create_symlink("/dev/full", dir.path() / "ED.bat");
  const auto result = run_process(PROGRAM, {"ED", "edit", "file.vl", "12"}, dir.path());
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.output, "Cannot write ED.bat; it has been removed.\n");
  EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{});
}

// The engines run their default editor command through the shell, which finds the upper-case
// name beside the program.
TEST(HostLauncher, RunsUnderItsUpperCaseNameFromTheShell) {
  const std::filesystem::path bin = std::filesystem::path(PROGRAM).parent_path();
  ASSERT_TRUE(std::filesystem::exists(bin / "DEFERRUN"));
  TemporaryDirectory dir;
  const std::string path = bin.string() + ":" + (getenv("PATH") ? getenv("PATH") : "/bin");
  const auto result = run_process("/bin/sh", {"-c", "DEFERRUN RODEDOZE QZEDDIT chap1.txt _ 12"},
                                  dir.path(), {{"PATH", path}});
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(read_file(dir.path() / "RODEDOZE.bat"), "QZEDDIT chap1.txt _ 12 ");
}

}  // namespace
}  // namespace deferrun
