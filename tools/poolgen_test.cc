// Runs the real poolgen on small string tables and checks what a developer sees: the files it
// writes, its messages and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads in binary, so line ends are compared exactly as poolgen wrote them. A file that can't be
// opened gives an empty string, so a missing output shows up as a failed expectation in the test.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a directory of its own. A test writes its inputs with table(), starts poolgen
// with run(), then looks at the generated files through gen() and pool_strings(), or at out_ and
// err_, which hold the output of the latest run only.
class PoolgenTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test name together keep tests that run at the same time in
    // separate processes out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("poolgen-test-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by a run that never reached TearDown would offer old outputs to the checks,
    // so it goes first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void table(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before run() starts poolgen. Writing the same name again replaces the table.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Runs poolgen on the named tables (in the test directory); returns its exit status.
  int run(const std::vector<std::string>& tables, const std::string& extra = "") {
    std::string cmd = std::string(POOLGEN) + " --engine eng --namespace eng --strings";
    // Order matters: poolgen numbers the first table first and makes its constants constexpr. The
    // list of tables ends at the next argument that starts with a dash, here --pool.
    for (const auto& t : tables) cmd += " " + (dir_ / t).string();
    cmd += " --pool " + (dir_ / "eng.poo").string() + " --out-dir " + (dir_ / "gen").string() +
           " --subdir eng --table " + (dir_ / "gen/eng/primitive_table.cc").string() + " " + extra +
           " >" + (dir_ / "out.txt").string() + " 2>" + (dir_ / "err.txt").string();
    int status = std::system(cmd.c_str());
    out_ = read(dir_ / "out.txt");
    err_ = read(dir_ / "err.txt");
    // A poolgen that dies by a signal gives -1, which can't be mistaken for the status 1 of a
    // reported fault.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string gen(const std::string& name) { return read(dir_ / "gen/eng" / name); }
  // The pool file's strings by number.
  std::map<int, std::string> pool_strings() {
    std::map<int, std::string> m;
    std::istringstream in(read(dir_ / "eng.poo"));
    std::string line;
    // Strings have no number in the file; their place gives it, starting at 256 after the
    // character strings. The two length digits are cut off, so "02! " on the first line becomes
    // 256 -> "! ". A string that begins with a star still starts with its digits, so only the
    // check sum line ends the loop.
    for (int n = 256; std::getline(in, line) && line[0] != '*'; ++n) m[n] = line.substr(2);
    return m;
  }
  // The number a generated definition gives NAME ("const int32_t msg::NAME = 300;" or the
  // constexpr form of the first table).
  int number_of(const std::string& text, const std::string& name) {
    std::smatch m;
    // The word boundary keeps a search for A from matching the end of a longer name such as BA.
    // The name goes into the pattern as it is, so it must hold no regex characters. -1 means not
    // found, as the pattern accepts only unsigned numbers.
    if (!std::regex_search(text, m, std::regex("\\b" + name + " = ([0-9]+);"))) return -1;
    return std::stoi(m[1]);
  }
  // Takes the array's name as generated: help_H in pool_strings.cc, but plain SHARED_HELP in the
  // header of a first-table section. The result is empty if there is no such array.
  std::vector<int> help_numbers(const std::string& text, const std::string& name) {
    std::smatch m;
    std::vector<int> v;
    if (!std::regex_search(text, m, std::regex(name + "\\[\\] = \\{([0-9, ]*)\\}"))) return v;
    std::istringstream in(m[1].str());
    // stoi skips the blank that follows each comma.
    for (std::string n; std::getline(in, n, ',');) v.push_back(std::stoi(n));
    return v;
  }

  fs::path dir_;
  std::string out_, err_;
};

// As the first table it takes number 256 and two characters of the pool, so the strings of the
// second table start at 257.
const char* const SHARED = "@section dialogue\nPREFIX \"! \"\n";

TEST_F(PoolgenTest, FaultsNameTheFileAndLine) {
  struct Row { const char* text; const char* message; };
  const Row rows[] = {
      {"X \"a\"\n", "1: string before the first @section line"},
      {"@section Print\n", "1: bad section name 'Print'"},
      {"@section pool\n", "1: bad section name 'pool'"},
      {"@section s\nlower \"a\"\n", "2: bad name 'lower'"},
      {"@section s\nX a\n", "2: text must be in double quotes"},
      {"@section s\nX\n", "2: expected NAME \"text\""},
      {"@section s\nX \"a\\n\"\n", "2: only \\\" and \\\\ are escapes"},
      {"@section s\nX \"a\"b\"\n", "2: unescaped quote inside the text"},
      {"@section s\n# comment\nX \"a\"\n\nX \"b\"\n", "5: X defined twice (first at %F:3)"},
      {"@section s\nX \"" "0123456789012345678901234567890123456789012345678901234567890123456789"
       "012345678901234567890123456789\"\n", "2: a pool string holds at most 99 characters"},
      {"@section s\nHELP H\nline\n", "2: help H is not closed by END"},
      {"@section s\nHELP H\nEND\n", "2: help H has no lines"},
      {"@section s\nHELP H\none\n\nEND\n", "4: empty help line (END closes a help text)"},
      {"@section s\nHELP H\n1\n2\n3\n4\n5\n6\n7\nEND\n", "9: help H has more than 6 lines"},
      {"@section s\nHELP H\n"
       "A help line that runs on and on past the width that a terminal line leaves\nEND\n",
       "3: help line of 74 characters, more than 72"},
      {"@section s\nHELP H\na\nEND\nHELP H\nb\nEND\n", "5: help H defined twice (first at %F:2)"},
  };
  for (const Row& r : rows) {
    table("shared.txt", SHARED);
    table("eng.txt", r.text);
    EXPECT_EQ(run({"shared.txt", "eng.txt"}), 1) << r.text;
    const std::string where = (dir_ / "eng.txt").string();
    std::string expected = "poolgen: " + where + ":" + r.message + "\n";
    expected = std::regex_replace(expected, std::regex("%F"), where);
    // Comparing all of the error output also checks that poolgen stops at the first fault and
    // prints nothing more.
    EXPECT_EQ(err_, expected) << r.text;
  }
}

TEST_F(PoolgenTest, TheBudgetIsReportedPerTableAndEnforced) {
  table("shared.txt", SHARED);
  // C repeats A's text and costs nothing: 4 + 6 = 10 characters here, and 2 for the shared string
  // make 12.
  table("eng.txt", "@section s\nA \"abcd\"\nB \"efghij\"\nC \"abcd\"\n");
  // A pool that exactly fills its budget is accepted; the run with 11 below is one character over.
  ASSERT_EQ(run({"shared.txt", "eng.txt"}, "--budget 12"), 0) << err_;
  const std::string shared = (dir_ / "shared.txt").string(), eng = (dir_ / "eng.txt").string();
  // No line appears for the primitives, because a source that brings no strings is left out of the
  // report.
  EXPECT_EQ(out_, "poolgen: eng pool:      2 characters in    1 strings (0 reused) from " + shared +
                      "\npoolgen: eng pool:     10 characters in    2 strings (1 reused) from " + eng +
                      "\npoolgen: eng pool:     12 characters in    3 strings, budget 12 (0 left)\n");
  EXPECT_EQ(run({"shared.txt", "eng.txt"}, "--budget 11"), 1);
  EXPECT_EQ(err_, "poolgen: the eng pool holds 12 characters, more than the budget of 11\n");
}

TEST_F(PoolgenTest, IdenticalTextsShareOneString) {
  table("shared.txt", SHARED);
  // D repeats the shared table's text and the first help line repeats B's, so sharing is tested
  // across tables and between strings and help lines.
  table("eng.txt", "@section s\nA \"same\"\nB \"other\"\nC \"same\"\nD \"! \"\n"
                   "HELP H\nother\nnew line\nEND\n");
  ASSERT_EQ(run({"shared.txt", "eng.txt"}), 0) << err_;
  EXPECT_EQ(pool_strings(), (std::map<int, std::string>{
                                {256, "! "}, {257, "same"}, {258, "other"}, {259, "new line"}}));
  const std::string values = gen("pool_strings.cc");
  EXPECT_EQ(number_of(values, "A"), 257);
  EXPECT_EQ(number_of(values, "C"), 257);
  EXPECT_EQ(number_of(values, "D"), 256);  // the shared table's string
  EXPECT_EQ(help_numbers(values, "help_H"), (std::vector<int>{258, 259}));
  EXPECT_NE(gen("strings/pool.h").find("POOL_FILE_STRINGS = 4;"), std::string::npos);
}

TEST_F(PoolgenTest, HelpTextsAndSectionHeaders) {
  table("shared.txt", "@section dialogue\nPREFIX \"! \"\nHELP SHARED_HELP\nShared line.\nEND\n");
  // The print section is opened twice with errors in between; P and Q must still end up in one
  // header.
  table("eng.txt", "@section print\nP \"p\"\n@section errors\nHELP OOPS\n"
                   "   First line, as a paragraph line.  \nSecond line.\nEND\n"
                   "E \"e\"\n@section print\nQ \"q\"\n");
  ASSERT_EQ(run({"shared.txt", "eng.txt"}), 0) << err_;
  const auto pool = pool_strings();
  std::vector<std::string> oops;
  // Turning the numbers back into texts checks the order of the help lines and the trimmed blanks
  // without fixing their numbers.
  for (int n : help_numbers(gen("pool_strings.cc"), "help_OOPS")) oops.push_back(pool.at(n));
  EXPECT_EQ(oops, (std::vector<std::string>{"First line, as a paragraph line.", "Second line."}));
  // The shared table's constants are constant expressions; the others are defined once.
  const std::string dialogue = gen("strings/dialogue.h");
  EXPECT_NE(dialogue.find("constexpr int32_t PREFIX = 256;"), std::string::npos);
  EXPECT_EQ(help_numbers(dialogue, "SHARED_HELP"), (std::vector<int>{257}));
  const std::string print = gen("strings/print.h");
  EXPECT_NE(print.find("namespace eng::msg {\nextern const int32_t P;\nextern const int32_t Q;\n}"),
            std::string::npos) << print;
  EXPECT_EQ(print.find("OOPS"), std::string::npos);
  const std::string errors = gen("strings/errors.h");
  EXPECT_NE(errors.find("extern const int32_t E;"), std::string::npos);
  EXPECT_NE(errors.find("namespace eng::help {\nextern const std::span<const int32_t> OOPS;\n}"),
            std::string::npos) << errors;
  const std::string umbrella = gen("pool_strings.h");
  for (const char* h : {"dialogue", "print", "errors", "pool", "prim"})
    EXPECT_NE(umbrella.find(std::string("#include \"eng/strings/") + h + ".h\""), std::string::npos) << h;
}

TEST_F(PoolgenTest, ABuiltInMaySpellItsNameWithAHash) {
  // "#" alone or before a blank starts a comment; "#@" is the name of a built-in.
  table("shared.txt", SHARED);
  table("eng.txt", "@section s\nA \"a\"\n");
  // The second field from the end is empty in both rows, which tests that "| |" keeps its place as
  // a field.
  table("prims.txt", "# name | command | modifier | role | arguments | example\n#\n"
                     "#@ | 7 | 3 | the suffix | | #@\nplain | 7 | 4 | a word | | plain\n");
  ASSERT_EQ(run({"shared.txt", "eng.txt"}, "--primitives " + (dir_ / "prims.txt").string()), 0)
      << err_;
  const std::string table = gen("primitive_table.cc");
  // The search starts at the command code, so it doesn't depend on the string number that comes
  // earlier in the row.
  EXPECT_NE(table.find("7, 3, \"#@\"}"), std::string::npos) << table;
  EXPECT_NE(table.find("7, 4, \"plain\"}"), std::string::npos) << table;
  // If the heading comment were read as a primitive, its fourth field's neighbours would give a
  // row with "modifier" just before the quoted name.
  EXPECT_EQ(table.find("modifier, \"#"), std::string::npos) << table;
  // The four are "! ", "a", "#@" and "plain".
  EXPECT_NE(gen("strings/pool.h").find("POOL_FILE_STRINGS = 4;"), std::string::npos);
}

TEST_F(PoolgenTest, OnlyChangedFilesAreRewritten) {
  table("shared.txt", SHARED);
  table("eng.txt", "@section a\nA \"a\"\n@section b\nB \"b\"\n");
  ASSERT_EQ(run({"shared.txt", "eng.txt"}), 0) << err_;
  const std::vector<std::string> files = {"strings/a.h", "strings/b.h", "strings/pool.h",
                                          "strings/prim.h", "pool_strings.h", "pool_strings.cc",
                                          "primitive_table.cc"};
  // An hour back is far enough that a file written during the test can't carry the same time by
  // chance.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto age_all = [&] {
    for (const auto& f : files) fs::last_write_time(dir_ / "gen/eng" / f, old_time);
    fs::last_write_time(dir_ / "eng.poo", old_time);
  };
  auto rewritten = [&] {
    std::vector<std::string> r;
    for (const auto& f : files)
      if (fs::last_write_time(dir_ / "gen/eng" / f) != old_time) r.push_back(f);
    if (fs::last_write_time(dir_ / "eng.poo") != old_time) r.push_back("eng.poo");
    return r;
  };
  age_all();
  ASSERT_EQ(run({"shared.txt", "eng.txt"}), 0) << err_;
  EXPECT_EQ(rewritten(), std::vector<std::string>{});
  // A new string of section a: its header, the values, the pool and its sums change.
  table("eng.txt", "@section a\nA \"a\"\nA2 \"a2\"\n@section b\nB \"b\"\n");
  ASSERT_EQ(run({"shared.txt", "eng.txt"}), 0) << err_;
  // b.h stays untouched although A2 moves B from 258 to 259: the header only declares B, and the
  // number is in pool_strings.cc. The order is that of the files list, with eng.poo last.
  EXPECT_EQ(rewritten(),
            (std::vector<std::string>{"strings/a.h", "strings/pool.h", "pool_strings.cc", "eng.poo"}));
}

TEST_F(PoolgenTest, TheLayoutSumChangesTheCheckSum) {
  table("shared.txt", SHARED);
  table("eng.txt", "@section s\nA \"a\"\n");
  auto check_sum_line = [&] {
    std::string pool = read(dir_ / "eng.poo");
    // The tables here contain no star, so the first one found starts the check sum line. Without
    // one, substr throws and the test fails.
    return pool.substr(pool.find('*'));
  };
  ASSERT_EQ(run({"shared.txt", "eng.txt"}, "--layout-sum 1"), 0) << err_;
  const std::string one = check_sum_line();
  ASSERT_EQ(run({"shared.txt", "eng.txt"}, "--layout-sum 2"), 0) << err_;
  EXPECT_NE(check_sum_line(), one);
  // The sum must have exactly nine digits and no leading zero.
  EXPECT_TRUE(std::regex_match(one, std::regex("\\*[1-9][0-9]{8}\n"))) << one;
  table("sum.txt", "1\n");
  ASSERT_EQ(run({"shared.txt", "eng.txt"}, "--layout-sum-file " + (dir_ / "sum.txt").string()), 0);
  // The same layout sum gives the same check sum whether it comes from the command line or from a
  // file.
  EXPECT_EQ(check_sum_line(), one);
  EXPECT_EQ(run({"shared.txt", "eng.txt"}, "--layout-sum 12x"), 1);
  EXPECT_EQ(err_, "poolgen: --layout-sum: expected a decimal number, found '12x'\n");
}

}  // namespace
