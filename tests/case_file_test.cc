// The case format: what the parser makes of a file, how expected text matches, how a failing
// expectation is rewritten, and whole cases run on the shell and the system's own tools.
#include "tests/case_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/case_runner.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The first case adds nothing and the second sets every kind of line, so a setting of the second
// that leaked back into the first or into the defaults would show.
TEST(CaseFile, FileDefaultsApplyToEveryCaseUnlessItSetsItsOwn) {
  // The directory and ".case" must be gone from the suite name but stay in the source.
  const std::vector<Case> cases = parse_cases("dir/some-thing.case",
                                              "# defaults\n"
                                              "program: inizav\n"
                                              "args: story 'two words'\n"
                                              "env: ZAVPOOL=.\n"
                                              "env: HOME2=x\n"
                                              "status: 1\n"
                                              "\n"
                                              "=== inherits everything\n"
                                              "=== sets its own\n"
                                              "program: vl\n"
                                              "args:\n"
                                              "env: ZAVPOOL=@BIN@\n"
                                              "env: MORE=y\n"
                                              "status: 0\n");
  ASSERT_EQ(cases.size(), 2u);
  const Case& a = cases[0];
  EXPECT_EQ(a.program, "inizav");
  EXPECT_EQ(a.args, (std::vector<std::string>{"story", "two words"}));
  using Env = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(a.env, (Env{{"ZAVPOOL", "."}, {"HOME2", "x"}}));
  EXPECT_EQ(a.expect_status, 1);
  // The value 1 was inherited, so it is present although the case has no status line of its own.
  EXPECT_FALSE(a.own_status);
  EXPECT_EQ(a.suite, "some_thing");
  EXPECT_EQ(a.name, "inherits_everything");
  EXPECT_EQ(a.source, "dir/some-thing.case:8");
  const Case& b = cases[1];
  EXPECT_EQ(b.program, "vl");
  // An args: line with nothing after it is still a setting, and clears the inherited words.
  EXPECT_TRUE(b.args.empty());
  // ZAVPOOL is erased and appended again, so it moves behind HOME2. @BIN@ stays as it is, because
  // parsing substitutes nothing.
  EXPECT_EQ(b.env, (Env{{"HOME2", "x"}, {"ZAVPOOL", "@BIN@"}, {"MORE", "y"}}));
  EXPECT_EQ(b.expect_status, 0);
  EXPECT_TRUE(b.own_status);
}

TEST(CaseFile, Blocks) {
  const std::vector<Case> cases = parse_cases("x.case",
                                              "=== blocks\n"
                                              "program: zav\n"
                                              "stdout -n <<END\n"
                                              "no line feed\n"
                                              "END\n"
                                              "stderr <<EOF\n"
                                              "END\n"
                                              "EOF\n"
                                              "expect-file out.log <<END\n"
                                              "log\n"
                                              "END\n"
                                              "expect-dump story.pages pagedump --all 'two words' <<END\n"
                                              "dump\n"
                                              "END\n");
  ASSERT_EQ(cases.size(), 1u);
  const Case& c = cases[0];
  // Stops the test here if either block is absent, since the lines below dereference both
  // optionals.
  ASSERT_TRUE(c.expect_stdout && c.expect_stderr);
  EXPECT_EQ(c.expect_stdout->text, "no line feed");
  EXPECT_EQ(c.expect_stdout->header, "stdout -n <<END");
  // "END" is plain text in this block, since only its own tag "EOF" closes it.
  EXPECT_EQ(c.expect_stderr->text, "END\n");
  EXPECT_EQ(c.expect_stderr->tag, "EOF");
  ASSERT_EQ(c.expect_files.size(), 2u);
  EXPECT_EQ(c.expect_files[0].name, "out.log");
  // An empty dump list marks a comparison of the file's bytes; the words after the name fill it
  // for expect-dump.
  EXPECT_TRUE(c.expect_files[0].dump.empty());
  EXPECT_EQ(c.expect_files[1].name, "story.pages");
  EXPECT_EQ(c.expect_files[1].dump, (std::vector<std::string>{"pagedump", "--all", "two words"}));
  EXPECT_EQ(c.expect_files[1].expected.text, "dump\n");
}

TEST(CaseFile, MalformedFilesNameTheLine) {
  struct Row { const char* text; const char* message; };
  // An unclosed block is reported at its header and a case without a program at its title, not at
  // the end of the file where the parser notices. The last row names both places of a clash, the
  // later one first.
  for (const Row& r : {
           Row{"stdout <<END\nEND\n", "f.case:1: blocks belong to a case"},
           Row{"copy a b\n=== t\nprogram: zav\n", "f.case:1: before the first case only"},
           Row{"=== t\nprogram: zav\nexpect-dump out.pages <<END\nEND\n", "f.case:3: expect-dump needs a file and a tool"},
           Row{"=== t\nprogram: zav\nstdout <<END\nnever closed\n", "f.case:3: block not closed by 'END'"},
           Row{"=== t\nprogram: zav\nfrobnicate\n", "f.case:3: cannot read this line"},
           Row{"=== t\n", "f.case:1: case has no program"},
           Row{"program: zav\n=== one-two\n=== one two\n",
               "f.case:3: the case 'one two' gets the same test name f.one_two as the case 'one-two' at f.case:2"},
       }) {
    try {
      parse_cases("f.case", r.text);
      // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
      // remaining rows still run.
      ADD_FAILURE() << "accepted: " << r.text;
    } catch (const std::runtime_error& e) {
      // rfind with position 0 can only match at the start, so this is a prefix test and the rest
      // of the message is left open.
      EXPECT_EQ(std::string(e.what()).rfind(r.message, 0), 0u) << e.what();
    }
  }
}

// The file names differ, but "a-b" and "a_b" both become the suite a_b. Each file parses without
// complaint because parse_cases checks only its own cases; the clash appears once the lists are
// joined.
TEST(CaseFile, TestNamesAreUniqueAcrossFiles) {
  std::vector<Case> cases = parse_cases("a-b.case", "program: zav\n=== same\n");
  const std::vector<Case> more = parse_cases("a_b.case", "program: zav\n=== same\n=== other\n");
  cases.insert(cases.end(), more.begin(), more.end());
  try {
    check_unique_names(cases);
    ADD_FAILURE() << "a collision went unnoticed";
  } catch (const std::runtime_error& e) {
    // The case from a-b.case stands first in the joined list, so it is the one named as already
    // holding the name.
    EXPECT_NE(std::string(e.what()).find("a_b.case:2: the case 'same' gets the same test name a_b.same as "
                                         "the case 'same' at a-b.case:2"),
              std::string::npos)
        << e.what();
  }
  // Takes away "other" from the end and the "same" of a-b.case from the front, which leaves one
  // case and no clash.
  cases.pop_back();
  cases.erase(cases.begin());
  EXPECT_NO_THROW(check_unique_names(cases));
}

TEST(CaseFile, Matching) {
  struct Row { const char* expected; const char* actual; bool matches; };
  // "@*@:@*@:@*@" fails on "1:2" because it needs two colons. Against "a\nc\nc\nd\ne\n" the first
  // skip may cover nothing or one "c"; the second then takes what is left before "e".
  for (const Row& r : {
           // "a\nb\n" splits into "a", "b" and an empty element, "a\nb" into just two, so in the
           // next two rows one side has an element too many.
           Row{"a\nb\n", "a\nb\n", true},
           Row{"a\nb\n", "a\nb", false},  // the final line feed counts
           Row{"a\nb", "a\nb\n", false},
           Row{"x@*@z\n", "x, y and z\n", true},
           Row{"x@*@z\n", "xz\n", true},
           Row{"x@*@z\n", "x\nz\n", false},  // within one line only
           Row{"@*@:@*@:@*@\n", "1:2\n", false},
           Row{"first\n@SKIP@\nlast\n", "first\nlast\n", true},  // zero lines
           Row{"first\n@SKIP@\nlast\n", "first\n1\n2\n3\nlast\n", true},
           Row{"first\n@SKIP@\nlast\n", "first\n1\nlast but not\n", false},
           Row{"first\n@SKIP@\nlast\n", "1\nfirst\nlast\n", false},
           Row{"first\n@SKIP@", "first\nanything\nat all", true},  // the rest, line feed or not
           Row{"first\n@SKIP@", "first", true},  // the rest, even nothing
           Row{"@SKIP@\nend\n", "end\n", true},
           Row{"@SKIP@\n@SKIP@\nx\n@SKIP@\n", "a\nx\nb\nx\n", true},
           Row{"a\n@SKIP@\nc\n@SKIP@\ne\n", "a\nc\nc\nd\ne\n", true},
           Row{"a\n@SKIP@\nc\n@SKIP@\ne\n", "a\nb\nd\ne\n", false},
           Row{" @SKIP@\n", "x\n", false},  // only a line holding nothing else skips
       }) {
    EXPECT_EQ(text_matches(r.expected, r.actual), r.matches) << r.expected << "\n vs \n" << r.actual;
  }
}

TEST(CaseFile, Substitution) {
  const std::map<std::string, std::string> vars = {{"@BIN@", "/b"}, {"@BANNER@", "This is X"}};
  // @x41@ becomes 'A', @x0a@ a line feed and the repeat "zzz". The last @BIN has no closing '@',
  // so it is not the key and stays.
  EXPECT_EQ(substitute("@BIN@/zav @x41@@x0a@@REPEAT:3:z@ @BANNER@ @BIN", vars), "/b/zav A\nzzz This is X @BIN");
}

TEST(CaseFile, UpdatedExpectations) {
  auto sub = [](const std::string& s) { return substitute(s, {{"@V@", "value"}}); };
  // The brackets show which lines were written anew and which were kept. An empty line gets none,
  // so an added empty line still looks like a plain line feed.
  auto escape = [](const std::string& s) { return s.empty() ? s : "<" + s + ">"; };
  struct Row { const char* raw; const char* actual; const char* updated; };
  for (const Row& r : {
           // The rows follow the scores. For "a\nb\nc\n" against "a\nc\n", dropping "b" keeps
           // three elements, counting the empty last one, for 6, while replacing "b" by "c" gives
           // only 5. In the "head" row, replacing "head" by "other" adds 1 to the 6 for the kept
           // lines, which beats letting the skip swallow "other".
           Row{"same\n", "same\n", "same\n"},
           Row{"a\nb @*@\nc\n", "a\nb 123\nC\n", "a\nb @*@\n<C>\n"},
           Row{"@V@ is @*@\nold\n", "value is here\nnew\n", "@V@ is @*@\n<new>\n"},
           Row{"a\nc\n", "a\nb\nc\n", "a\n<b>\nc\n"},          // a line added
           Row{"a\nb\nc\n", "a\nc\n", "a\nc\n"},               // a line gone
           Row{"a\n", "a", "a"},                               // the line feed gone
           Row{"a\n@SKIP@\nB\n", "a\nnoise 1\nnoise 2\nC\n", "a\n@SKIP@\n<C>\n"},
           Row{"a\n@SKIP@\nb\n", "a\nb\n", "a\n@SKIP@\nb\n"},  // a skip of nothing stays
           Row{"a\n@SKIP@", "a\nanything\n", "a\n@SKIP@"},
           Row{"head\n@SKIP@\ntail\n", "other\nx\ntail\n", "<other>\n@SKIP@\ntail\n"},
           Row{"", "new\n", "<new>\n"},
           Row{"old\n", "", ""},
       }) {
    const std::string updated = updated_expectation(r.raw, r.actual, sub, escape);
    EXPECT_EQ(updated, r.updated) << r.raw << "\n against \n" << r.actual;
    // Whatever the rewrite keeps, the new expectation matches the output it was made from
    // once the marks of the new lines are taken off.
    std::string unmarked;
    for (char c : updated)
      if (c != '<' && c != '>') unmarked += c;
    // sub is needed because kept lines come back raw, with @V@ still in them.
    EXPECT_TRUE(text_matches(sub(unmarked), r.actual)) << updated;
  }
}

TEST(CaseFile, UpdatesCountThePatternsTheyWriteOutInFull) {
  auto same = [](const std::string& s) { return s; };
  // Must start at 0, since the function only adds to it.
  int lost = 0;
  // "a @*@" gives way to "x" and counts as lost. "b @*@" matches "b 2" and stays, and "c" is
  // replaced too but had no wildcard, so the count is 1.
  EXPECT_EQ(updated_expectation("a @*@\nb @*@\nc\n", "x\nb 2\ny\n", same, same, &lost), "x\nb @*@\ny\n");
  EXPECT_EQ(lost, 1);
}

TEST(CaseFile, BlockLinesAndHeaders) {
  EXPECT_EQ(block_lines("a\nb\n").lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(block_lines("a\nb\n").no_final_newline);
  EXPECT_EQ(block_lines("a\n").lines, std::vector<std::string>{"a"});
  EXPECT_EQ(block_lines("a\nb").lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(block_lines("a\nb").no_final_newline);
  EXPECT_TRUE(block_lines("").lines.empty());
  EXPECT_FALSE(block_lines("").no_final_newline);
  // One empty line, in contrast to the empty text above, which has no lines at all.
  EXPECT_EQ(block_lines("\n").lines, std::vector<std::string>{""});
  EXPECT_EQ(header_with_newline_flag("stdout <<END", true), "stdout -n <<END");
  EXPECT_EQ(header_with_newline_flag("stdout -n <<END", false), "stdout <<END");
  // A " -n" right before " <<" is always taken as the block's flag, even when it follows a tool's
  // arguments.
  EXPECT_EQ(header_with_newline_flag("expect-dump a.pages tool -n <<EOF", false), "expect-dump a.pages tool <<EOF");
}

// Whole cases, run on the system's shell and tools instead of the project's programs.
class RunCaseTest : public testing::Test {
 protected:
  // EXPECT_EQ lets the function go on, as it must because a function that returns a value cannot
  // use ASSERT_EQ; at(0) then throws on an empty list instead of reading past its end.
  static Case one(const std::string& text) {
    std::vector<Case> cases = parse_cases("t.case", text);
    EXPECT_EQ(cases.size(), 1u);
    return cases.at(0);
  }
  static std::string joined(const Outcome& o) {
    std::string all;
    for (const auto& f : o.failures) all += f + "\n";
    return all;
  }
  // Dump tools are looked up under the first path, as the message about /bin/no-such-dumper in a
  // later test shows.
  const Places places_{"/bin", "/nonexistent"};
};

TEST_F(RunCaseTest, APassingCaseChecksEveryKindOfExpectation) {
  // The command reads the file made by setup, writes to both streams and to out.txt, and exits
  // with 3, which passes because the case expects it. "@SKIP@" covers "more" and "lines", and
  // input2 is never created, so each expectation is met.
  const Outcome o = run_case(one("program: sh\n"
                                 "=== all kinds\n"
                                 "args: -c 'cat input; echo to err >&2; printf \"a\\n\" >out.txt; exit 3'\n"
                                 "file input <<END\n"
                                 "typed\n"
                                 "more\n"
                                 "lines\n"
                                 "END\n"
                                 "stdout <<END\n"
                                 "typed\n"
                                 "@SKIP@\n"
                                 "END\n"
                                 "stderr <<END\n"
                                 "to @*@\n"
                                 "END\n"
                                 "status: 3\n"
                                 "expect-file out.txt <<END\n"
                                 "a\n"
                                 "END\n"
                                 "expect-dump out.txt od -An -c <<END\n"
                                 "   a  \\n\n"
                                 "END\n"
                                 "no-file input2\n"),
                             places_);
  // Comparing the joined text, not just its emptiness, puts any failures into the test report.
  EXPECT_EQ(joined(o), "");
  EXPECT_TRUE(o.rewrites.empty());
}

TEST_F(RunCaseTest, FailuresSayWhatDifferedAndHowToRewriteIt) {
  // Four expectations fail: the status, both streams and the file that should not exist. Only the
  // first three have something to write back into the case, so there are three rewrites.
  const Outcome o = run_case(one("=== differs\n"
                                 "program: sh\n"
                                 "args: -c 'echo first; echo second; echo @TMP@ >&2; touch made; exit 1'\n"
                                 "stdout <<END\n"
                                 "f@*@\n"
                                 "third\n"
                                 "END\n"
                                 "stderr -n <<END\n"
                                 "END\n"
                                 "status: 0\n"
                                 "no-file made\n"),
                             places_);
  // Must stop the test on a wrong count, because the entries are indexed below.
  ASSERT_EQ(o.failures.size(), 4u) << joined(o);
  EXPECT_EQ(o.failures[0].rfind("exit status 1, expected 0", 0), 0u) << o.failures[0];
  EXPECT_EQ(o.failures[1], "standard output differs.\n--- expected\nf@*@\nthird\n--- actual\nfirst\nsecond\n");
  EXPECT_EQ(o.failures[2].rfind("standard error differs.", 0), 0u);
  // The note about the kept directory hangs on the last failure; the digits after the prefix vary,
  // so only the start is compared.
  EXPECT_EQ(o.failures[3].rfind("made should not exist\n(the case's directory is kept: /tmp/zav-e2e-", 0), 0u);
  ASSERT_EQ(o.rewrites.size(), 3u);
  EXPECT_EQ(o.rewrites[0].new_header, "status: 1");
  EXPECT_EQ(o.rewrites[1].header, "stdout <<END");
  // "first" still matches "f@*@", so the pattern stays and only "third" is replaced. That line had
  // no wildcard, hence no pattern is lost.
  EXPECT_EQ(o.rewrites[1].new_lines, (std::vector<std::string>{"f@*@", "second"}));
  EXPECT_EQ(o.rewrites[1].patterns_lost, 0);
  EXPECT_EQ(o.rewrites[2].header, "stderr -n <<END");
  // The block expected nothing, but echo ends its output with a line feed, so the flag has to go.
  EXPECT_EQ(o.rewrites[2].new_header, "stderr <<END");
  EXPECT_EQ(o.rewrites[2].new_lines, std::vector<std::string>{"@TMP@"});  // the directory by its name
  const std::string kept = o.failures[3].substr(o.failures[3].find("/tmp/"));
  // The message ends in ")" and a failing run leaves its directory behind, so the test cuts off
  // that last character and removes the directory itself.
  fs::remove_all(kept.substr(0, kept.size() - 1));
}

TEST_F(RunCaseTest, DumpToolsAndBannersThatDoNotExistAreClearFailures) {
  struct Row { const char* text; const char* failure; };
  // Each row breaks one condition: the tool is absent, the file was never written, the tool exits
  // with 4, or the program has no banner. The message must come first among the failures, whatever
  // else follows.
  for (const Row& r : {
           Row{"=== t\nprogram: sh\nargs: -c 'touch a.pages'\nexpect-dump a.pages no-such-dumper <<END\nEND\n",
               "no dump tool /bin/no-such-dumper to show a.pages (is it built?)"},
           Row{"=== t\nprogram: sh\nargs: -c true\nexpect-dump a.pages od <<END\nEND\n", "a.pages was not written"},
           Row{"=== t\nprogram: sh\nargs: -c 'touch a.pages'\nexpect-dump a.pages sh -c 'exit 4' <<END\nEND\n",
               "sh failed on a.pages with status 4"},
           Row{"=== t\nprogram: sh\nargs: -c true\nstdout <<END\n@BANNER@\nEND\n",
               "@BANNER@ has no meaning for the program sh"},
       }) {
    const Outcome o = run_case(one(r.text), places_);
    ASSERT_FALSE(o.failures.empty()) << r.text;
    EXPECT_EQ(o.failures[0].rfind(r.failure, 0), 0u) << o.failures[0];
    // Not every failure need mention a directory, so cleaning up depends on finding the note.
    const size_t kept = joined(o).find("kept: ");
    if (kept != std::string::npos) {
      const std::string rest = joined(o).substr(kept + 6);
      fs::remove_all(rest.substr(0, rest.find(')')));
    }
  }
}

TEST(Banners, NameTheEngineAndTheBuild) {
  // Only the part up to the bracket is fixed here; what follows it may differ between builds.
  EXPECT_EQ(banner_of("zav").rfind("This is Zav, Version 3.1415 (", 0), 0u);
  EXPECT_EQ(banner_of("inizav"), banner_of("zav"));
  EXPECT_EQ(banner_of("vl").rfind("This is VORALINE, Version 2.71 (", 0), 0u);
  EXPECT_EQ(banner_of("inivl"), banner_of("vl"));
  // A program without a banner gives an empty string, not an error.
  EXPECT_EQ(banner_of("deferrun"), "");
}

TEST(Rewrites, AFailingCaseFileIsRewrittenToPassKeepingItsPatterns) {
  // The process id keeps test processes running at the same time from writing to the same file.
  const fs::path file = fs::temp_directory_path() / ("rewrite-" + std::to_string(getpid()) + ".case");
  // The first case has its own status line and a wrong line in its output; the second relies on
  // the default status 0 but exits with 2. Thus one needs a block rewritten and the other a status
  // line it does not have yet.
  const std::string before =
      "# A comment stays.\n"
      "program: sh\n"
      "status: 0\n"
      "\n"
      "=== first\n"
      "args: -c 'echo \"run at $(date)\"; echo changed; printf tail'\n"
      "stdout <<END\n"
      "run at @*@\n"
      "original\n"
      "tail\n"
      "END\n"
      "status: 0\n"
      "\n"
      "=== second\n"
      "args: -c 'exit 2'\n"
      "stdout <<END\n"
      "END\n";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // apply_rewrites opens the file.
  std::ofstream(file) << before;
  std::vector<Rewrite> all;
  // The rewrites of all cases are gathered first and applied in one call, while the file still has
  // the text they were made from.
  for (const Case& c : parse_cases(file.string(), before)) {
    Outcome o = run_case(c, {"/bin", "/nonexistent"});
    all.insert(all.end(), o.rewrites.begin(), o.rewrites.end());
    for (const auto& f : o.failures) {
      const size_t kept = f.find("kept: ");
      // The path starts 6 characters after `kept`, behind "kept: ", and ends before the closing
      // bracket: 6 + 1 gives the 7.
      if (kept != std::string::npos) fs::remove_all(f.substr(kept + 6, f.size() - kept - 7));
    }
  }
  // One change for each case: the stdout block of the first and the status of the second.
  EXPECT_EQ(apply_rewrites(file.string(), all), 2);
  std::stringstream after;
  after << std::ifstream(file).rdbuf();
  // The header gains "-n" because printf tail ends without a line feed, and "run at @*@" survives.
  // The second case gets its own status line under its title, while the file's default stays 0.
  EXPECT_EQ(after.str(),
            "# A comment stays.\n"
            "program: sh\n"
            "status: 0\n"
            "\n"
            "=== first\n"
            "args: -c 'echo \"run at $(date)\"; echo changed; printf tail'\n"
            "stdout -n <<END\n"
            "run at @*@\n"
            "changed\n"
            "tail\n"
            "END\n"
            "status: 0\n"
            "\n"
            "=== second\n"
            "status: 2\n"
            "args: -c 'exit 2'\n"
            "stdout <<END\n"
            "END\n");
  // Runs the rewritten cases again. The date in the first one can differ from the earlier run, so
  // this passes only if its wildcard was kept.
  for (const Case& c : parse_cases(file.string(), after.str()))
    EXPECT_TRUE(run_case(c, {"/bin", "/nonexistent"}).failures.empty()) << c.title;
  fs::remove(file);
}

}  // namespace
}  // namespace e2e
