/*
 * Checks the alias table from its hash up to reading a file from disk. The lookup tests fill a
 * table by hand, while the file tests work in a temporary tree and check the messages on standard
 * error as well as the resulting entries. Expected names are compared as ordered lists, so the
 * order in which matches are returned is tested too.
 */
#include <gtest/gtest.h>

#include "pathsearch/path_search.h"
#include "pathsearch/test_support.h"

namespace pathsearch {
namespace {

using testing::StderrCapture;
using testing::TempTree;
using Names = std::vector<std::string>;

TEST(AliasTable, BucketIsTheByteSumModulo97) {
  EXPECT_EQ(AliasTable::bucket_of(""), 0u);
  EXPECT_EQ(AliasTable::bucket_of("a"), 0u);         // 97
  EXPECT_EQ(AliasTable::bucket_of("ab"), 1u);        // 97 + 98 = 195
  EXPECT_EQ(AliasTable::bucket_of("\xff\xff"), 25u);  // 510 = 5 * 97 + 25
}

TEST(AliasTable, LookupReturnsTheRealNamesLatestFirst) {
  AliasTable table;
  table.add("ab", "r1");
  // Byte sums ignore order, so both give 195 and land in bucket 1. The chain then reads r3, r2,
  // r1, and looking up "ab" must skip the middle entry.
  table.add("ba", "r2");  // same chain as "ab"
  table.add("ab", "r3");
  EXPECT_EQ(table.lookup("ab"), (Names{"r3", "r1"}));
  EXPECT_EQ(table.lookup("ba"), Names{"r2"});
  EXPECT_EQ(table.lookup("a"), Names{});
}

TEST(AliasTable, NamesWithAnExtensionFallBackToTheirStem) {
  AliasTable table;
  table.add("abc12", "real12");
  // This real name has its own extension, so a lookup of "abc12.mtr" must return it unchanged.
  table.add("abc12", "other.pfx");
  table.add("exact.mtr", "hit.mtr");
  table.add("exact", "stem");
  table.add("a.b", "r");
  // The directory is part of the alias: "dir.v/abc12.mtr" loses only ".mtr" before the second
  // search, and plain "abc12" does not match this entry.
  table.add("dir.v/abc12", "in-dir");
  const std::pair<const char*, Names> cases[] = {
      {"abc12.mtr", {"other.pfx", "real12.mtr"}},
      {"abc12", {"other.pfx", "real12"}},
      {"abc12.", {"other.pfx", "real12."}},
      {"exact.mtr", {"hit.mtr"}},  // a direct entry wins over the stem
      {"exact.gf", {"stem.gf"}},
      {"a.b.c", {"r.c"}},  // the extension follows the last dot
      {"dir.v/abc12", {"in-dir"}},
      {"dir.v/abc12.mtr", {"in-dir.mtr"}},
      {"x.v/abc12", {}},  // a dot before the last '/' is no extension
      {"zzz.mtr", {}},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(table.lookup(name), expected) << name;
}

TEST(AliasTable, ReadsWordPairsAndReportsLinesWithoutAlias) {
  TempTree t;
  t.file("aliases.map",
         "% header comment\n"
         "real1 one\n"
         "\n"
         "solo\n"
         "real2\ttwo extra words\n"
         "  real3   three%trailing\n"
         "%real4 four\n"
         "real5%five\n"
         "real6 six\r\n"
         "real7 seven");  // no final newline
  AliasTable table;
  // Capturing starts before the read so that its warnings are caught.
  StderrCapture err;
  table.read_file(t.path("aliases.map"));
  const std::string path = t.path("aliases.map");
  EXPECT_EQ(err.text(), path + ":4: Alias missing for filename `solo'.\n" + path +
                            ":8: Alias missing for filename `real5'.\n");
  const std::pair<const char*, Names> cases[] = {
      {"one", {"real1"}},   {"two", {"real2"}},  {"three", {"real3"}}, {"four", {}},
      {"five", {}},         {"six", {"real6"}},  {"seven", {"real7"}}, {"extra", {}},
      {"words", {}},        {"solo", {}},
  };
  // The empty results show that third words, commented-out text and a name without an alias create
  // no entries.
  for (const auto& [name, expected] : cases) EXPECT_EQ(table.lookup(name), expected) << name;
}

TEST(AliasTableDeathTest, AFileThatCannotBeOpenedEndsTheProcess) {
  TempTree t;
  const std::string missing = t.path("missing.map");
  // The exit happens in a child process, so the test run goes on. The anchors require the message
  // to be the entire error output.
  EXPECT_EXIT(AliasTable().read_file(missing), ::testing::ExitedWithCode(1),
              "^" + missing + ": No such file or directory\n$");
}

}  // namespace
}  // namespace pathsearch
