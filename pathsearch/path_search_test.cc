/*
 * Checks how a kind's path is made from environment variables and defaults, how names are searched
 * on a path, and how missing font names fall back to aliases. The fixtures first clear the
 * search-path variables, then a test sets its own, initializes the kinds and looks names up. That
 * order matters: a path is read from the environment when its kind is initialized, and later
 * changes to the variable have no effect until it is initialized again. Paths, directory lists and
 * aliases are shared global state, so loops that try several settings reset it between rounds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "pathsearch/path_search.h"
#include "pathsearch/test_support.h"

namespace pathsearch {
namespace {

using testing::ChangeDirectory;
using testing::ScopedEnv;
using testing::StderrCapture;
using testing::TempTree;
using Paths = std::vector<std::string>;

// Both directories come from the build and must be the ones the built-in defaults were made from.
const std::string BIN = PATHSEARCH_TEST_BIN_DIR;
const std::string SHARE = PATHSEARCH_TEST_SHARE_DIR;
// Has to name every variable in the kind table; one left out would let the caller's environment
// change the results.
const char* const ALL_VARIABLES[] = {"VLBASES",   "VLINPUTS", "VLPOOL",   "ZAVFORMATS",
                                     "ZAVINPUTS", "ZAVPOOL",  "MTRFONTS", "ZAVFONTS"};

// Unsets every search-path variable for the life of the fixture.
class SearchPaths : public testing::SearchTest {
 protected:
  // Passing nullopt unsets the variable, which differs from setting it to "": an empty value
  // counts as set and suppresses the default.
  SearchPaths() {
    for (const char* name : ALL_VARIABLES) env.emplace_back(std::make_unique<ScopedEnv>(name, std::nullopt));
  }
  // Lives as long as the fixture object. A ScopedEnv inside a test body is destroyed earlier, so
  // the inner setting is undone before the outer one.
  std::vector<std::unique_ptr<ScopedEnv>> env;
};

// Needs no fixture, since expand_default reads neither the environment nor the run's state.
TEST(ExpandDefault, SplicesTheDefaultWhereTheValueAsks) {
  const std::string def = ".;C:/VL/VLINPUTS//";
  struct Case {
    std::optional<std::string_view> value;
    std::string expected;
  };
  // For "D:/MY;;E:/X" the pair is at 5: the first 6 characters, "D:/MY;", go before the default
  // and ";E:/X" after it, so both separators are kept. A leading or trailing `;` is tested before
  // any inner pair.
  const Case cases[] = {
      {std::nullopt, def},
      {";", def},
      {";D:/MY", def + ";D:/MY"},
      {"D:/MY;", "D:/MY;" + def},
      {"D:/MY;;E:/X", "D:/MY;" + def + ";E:/X"},
      {"a;;b;;c", "a;" + def + ";b;;c"},  // only the first pair
      {"D:/MY", "D:/MY"},
      {"D:/MY;E:/X", "D:/MY;E:/X"},
      {"", ""},  // set but empty: the current directory only
  };
  for (const Case& c : cases)
    EXPECT_EQ(expand_default(c.value, def), c.expected) << (c.value ? *c.value : "(absent)");
}

TEST_F(SearchPaths, DefaultsStartWithTheCurrentDirectoryThenTheBuildsDirectories) {
  // Together the two masks cover the seven kinds in the table.
  init_search_paths(ZAV_KIND_BITS | VL_KIND_BITS);
  const std::pair<int, std::string> cases[] = {
      {FILE_KIND_BASE, ".;" + BIN},
      {FILE_KIND_VL_SOURCE, ".;" + SHARE + "/vl/inputs//"},
      {FILE_KIND_VL_POOL, ".;" + BIN},
      {FILE_KIND_FORMAT, ".;" + BIN},
      {FILE_KIND_ZAV_SOURCE, ".;" + SHARE + "/zav/inputs//"},
      {FILE_KIND_ZAV_POOL, ".;" + BIN},
      {FILE_KIND_MTR, ".;" + SHARE + "/fonts//"},
  };
  for (const auto& [kind, expected] : cases) EXPECT_EQ(kind_search_path(kind), expected) << kind;
  // A relative directory here would make the defaults depend on where the program is started.
  EXPECT_TRUE(BIN.starts_with('/'));
  EXPECT_TRUE(SHARE.starts_with('/'));
}

TEST_F(SearchPaths, OnlyTheRequestedKindsAreInitialized) {
  init_search_paths(VL_KIND_BITS);
  for (int kind : {FILE_KIND_BASE, FILE_KIND_VL_SOURCE, FILE_KIND_VL_POOL})
    EXPECT_TRUE(kind_search_path(kind).has_value()) << kind;
  // Kinds 0 and 6 have no table entry, so no mask can give them a path; they read as absent, not
  // as an error.
  for (int kind : {FILE_KIND_FORMAT, FILE_KIND_ZAV_SOURCE, FILE_KIND_ZAV_POOL, FILE_KIND_MTR, 0, 6})
    EXPECT_FALSE(kind_search_path(kind).has_value()) << kind;
}

TEST_F(SearchPaths, EachKindReadsItsOwnVariable) {
  const std::pair<int, const char*> kinds[] = {
      {FILE_KIND_BASE, "VLBASES"},         {FILE_KIND_VL_SOURCE, "VLINPUTS"},
      {FILE_KIND_VL_POOL, "VLPOOL"},       {FILE_KIND_FORMAT, "ZAVFORMATS"},
      {FILE_KIND_ZAV_SOURCE, "ZAVINPUTS"}, {FILE_KIND_ZAV_POOL, "ZAVPOOL"},
      {FILE_KIND_MTR, "MTRFONTS"},         {FILE_KIND_MTR, "ZAVFONTS"},
  };
  for (const auto& [kind, variable] : kinds) {
    reset_search_state();
    // Undone at the end of the round, so MTRFONTS is unset again when the last row reaches the
    // fallback, ZAVFONTS. The value has no `;` and is therefore taken unchanged.
    ScopedEnv set(variable, std::string("/from/") + variable);
    init_search_paths(kind_bit(kind));
    EXPECT_EQ(kind_search_path(kind), std::string("/from/") + variable);
  }
}

TEST_F(SearchPaths, VariableValueIsSplicedWithTheDefault) {
  const std::string def = ".;" + SHARE + "/vl/inputs//";
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, def},
      {";D:/MY", def + ";D:/MY"},
      {"D:/MY;;E:/X", "D:/MY;" + def + ";E:/X"},
      {"", ""},
  };
  for (const auto& [value, expected] : cases) {
    reset_search_state();
    ScopedEnv set("VLINPUTS", value);
    init_search_paths(VL_KIND_BITS);
    EXPECT_EQ(kind_search_path(FILE_KIND_VL_SOURCE), expected) << value.value_or("(unset)");
  }
}

TEST_F(SearchPaths, FontPathTakesTheFirstSetVariable) {
  const std::string def = ".;" + SHARE + "/fonts//";
  struct Case {
    std::optional<std::string> mtrfonts, zavfonts;
    std::string expected;
  };
  // The choice of variable comes before the splicing: in the last row the trailing `;` brings in
  // the built-in default, not the value of ZAVFONTS.
  const Case cases[] = {
      {"/m", "/z", "/m"},
      {std::nullopt, "/z", "/z"},
      {"", "/z", ""},  // set but empty still counts as set
      {std::nullopt, std::nullopt, def},
      {"/m;", "/z", "/m;" + def},
  };
  for (const Case& c : cases) {
    reset_search_state();
    ScopedEnv m("MTRFONTS", c.mtrfonts);
    ScopedEnv z("ZAVFONTS", c.zavfonts);
    init_search_paths(ZAV_KIND_BITS);
    EXPECT_EQ(kind_search_path(FILE_KIND_MTR), c.expected)
        << c.mtrfonts.value_or("(unset)") << " " << c.zavfonts.value_or("(unset)");
  }
}

TEST_F(SearchPaths, SearchesElementsInOrder) {
  TempTree t;
  t.file("one/x", "1");
  t.file("two/x", "2");
  t.file("two/y");
  t.file("one/$PS_TEST_NAME");
  t.dir("one/named");  // a directory is never a match
  t.file("two/named");
  t.file("top");
  // Must come before the first search: an element such as "one", looked up where no such directory
  // exists, would be cached as an empty list.
  ChangeDirectory cd(t.root());
  // two/y exists, so if the name "$PS_TEST_NAME" were expanded the search would return two/y
  // instead of the file with the dollar sign.
  ScopedEnv name("PS_TEST_NAME", "y");
  struct Case {
    std::string path, name;
    bool all;
    Paths expected;
  };
  // A trailing `;` leaves one more, empty element, searched as "./"; the empty path is one such
  // element as well. An unset variable expands to nothing, so "$PS_TEST_UNSET/two" becomes "/two",
  // not "two".
  const Case cases[] = {
      {"one;two", "x", false, {"one/x"}},
      {"two;one", "x", false, {"two/x"}},
      {"one;two", "x", true, {"one/x", "two/x"}},
      {"one;two", "y", true, {"two/y"}},
      // A name's own "$" is a character of the name, never a variable.
      {"one;two", "$PS_TEST_NAME", true, {"one/$PS_TEST_NAME"}},
      {"one;two", "named", true, {"two/named"}},
      {"one;two", "missing", true, {}},
      {"one;;two", "top", false, {"./top"}},  // an empty element is the current directory
      {"one;two;", "top", false, {"./top"}},
      {"", "top", false, {"./top"}},
      {"one;$PS_TEST_UNSET/two", "y", false, {}},
      {"nowhere;two", "y", false, {"two/y"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(search_path(c.path, c.name, c.all), c.expected) << c.path << " " << c.name;
}

TEST_F(SearchPaths, AbsoluteAndExplicitlyRelativeNamesAreNotSearched) {
  TempTree t;
  // The current directory is work/ and the path is its lib/; a name that the path would find
  // must not be found when it is absolute or explicitly relative.
  t.file("work/lib/x");
  // Would match if "C:x" were joined to lib/. As the name is its own sole candidate and work/ has
  // no such file, the expected result is empty.
  t.file("work/lib/C:x");
  t.file("work/lib/here");
  t.file("work/here");
  t.file("work/C:y");
  t.file("work/y");  // reachable as lib/../y, but not as ../y from work/
  t.file("up");
  ChangeDirectory cd(t.path("work"));
  struct Case {
    std::string name;
    Paths expected;
  };
  // Names that are not searched come back exactly as given, "./here" and not "here", and still
  // have to be readable regular files, which rules out work/lib.
  const Case cases[] = {
      {"x", {"lib/x"}},
      {"C:x", {}},
      {"C:y", {"C:y"}},
      {"./x", {}},
      {"./here", {"./here"}},
      {"../y", {}},
      {"../up", {"../up"}},
      {"./lib/x", {"./lib/x"}},
      {t.path("work/lib/x"), {t.path("work/lib/x")}},
      {t.path("work/lib"), {}},  // a directory
      {"/x", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(search_path("lib", c.name, true), c.expected) << c.name;
}

TEST_F(SearchPaths, FindFileUsesTheKindsPath) {
  TempTree t;
  t.file("inputs/deep/story.zav");
  t.file("formats/plain.fmt");
  ScopedEnv inputs("ZAVINPUTS", t.root() + "/inputs//");
  ScopedEnv formats("ZAVFORMATS", t.root() + "/formats");
  init_search_paths(ZAV_KIND_BITS);
  EXPECT_EQ(find_file("story.zav", FILE_KIND_ZAV_SOURCE), t.root() + "/inputs/deep/story.zav");
  // The file exists but not on the format path, and this kind has no alias fallback.
  EXPECT_EQ(find_file("story.zav", FILE_KIND_FORMAT), std::nullopt);
  EXPECT_EQ(find_file("plain.fmt", FILE_KIND_FORMAT), t.root() + "/formats/plain.fmt");
}

TEST_F(SearchPaths, FindFileInitializesAKindOnFirstUse) {
  TempTree t;
  t.file("bases/plain.bas");
  ScopedEnv bases("VLBASES", t.root() + "/bases");
  // No init_search_paths call comes first; the lookup itself reads VLBASES and stores the path,
  // which the next check sees.
  EXPECT_EQ(find_file("plain.bas", FILE_KIND_BASE), t.root() + "/bases/plain.bas");
  EXPECT_EQ(kind_search_path(FILE_KIND_BASE), t.root() + "/bases");
}

class FontAliases : public SearchPaths {
 protected:
  void SetUp() override {
    SearchPaths::SetUp();
    t.file("fonts/zavfonts.map",
           "% font aliases\n"
           "real12 abc12 further words\n"
           "lonely\n"
           "  \t% only a comment\n"
           "other.xyz oth   % a comment after the words\n"
           "r1.mtr twice.mtr\n"
           "missing12 gone\n");
    // Sits one level down, so it is reachable just through a path that ends in `//`.
    t.file("fonts/sub/real12.mtr");
    t.file("fonts/other.xyz");
    t.file("fonts/r1.mtr");
  }
  std::string fonts() const { return t.root() + "/fonts/"; }
  TempTree t;
};

TEST_F(FontAliases, NotFoundFontNamesAreRetriedUnderTheirAliases) {
  ScopedEnv path("MTRFONTS", t.root() + "/fonts//");
  init_search_paths(ZAV_KIND_BITS);
  // Capturing starts before the first failed lookup, since that is when the alias file is read and
  // the warning printed.
  StderrCapture err;
  // No alias "abc12.mtr" exists, so ".mtr" is taken off, abc12 gives real12, and the extension is
  // put back: real12.mtr.
  EXPECT_EQ(find_file("abc12.mtr", FILE_KIND_MTR), fonts() + "sub/real12.mtr");
  // The real name other.xyz has its own extension and does not receive ".mtr".
  EXPECT_EQ(find_file("oth.mtr", FILE_KIND_MTR), fonts() + "other.xyz");
  // This alias is stored with its extension, so the full name matches at once.
  EXPECT_EQ(find_file("twice.mtr", FILE_KIND_MTR), fonts() + "r1.mtr");
  // An alias is found, but missing12.mtr is not on the path, so the result is still nothing.
  EXPECT_EQ(find_file("gone.mtr", FILE_KIND_MTR), std::nullopt);
  EXPECT_EQ(find_file("nothing.mtr", FILE_KIND_MTR), std::nullopt);
  EXPECT_EQ(find_file("real12.mtr", FILE_KIND_MTR), fonts() + "sub/real12.mtr");
  // The alias file is read once, so its warning comes once.
  EXPECT_EQ(err.text(), fonts() + "zavfonts.map:3: Alias missing for filename `lonely'.\n");
}

TEST_F(FontAliases, OnlyFontMetricFilesHaveAliases) {
  ScopedEnv path("ZAVINPUTS", t.root() + "/fonts//");
  init_search_paths(ZAV_KIND_BITS);
  EXPECT_EQ(find_file("abc12.mtr", FILE_KIND_ZAV_SOURCE), std::nullopt);
}

TEST_F(FontAliases, EveryAliasFileOnThePathIsRead) {
  t.file("f1/zavfonts.map", "first dup\n");
  t.file("f2/zavfonts.map", "second dup\n");
  t.file("f1/first.mtr");
  t.file("f2/second.mtr");
  // Neither element covers fonts/, so the fixture's own alias file plays no part.
  ScopedEnv path("MTRFONTS", t.root() + "/f1;" + t.root() + "/f2");
  init_search_paths(ZAV_KIND_BITS);
  // Both files are read in path order; the later entry is found first.
  EXPECT_EQ(find_file("dup.mtr", FILE_KIND_MTR), t.root() + "/f2/second.mtr");
  // The table gives the names as stored; ".mtr" was added above because the name looked up had it.
  EXPECT_EQ(alias_table().lookup("dup"), (Paths{"second", "first"}));
}

// The aliases of a name are tried latest entry first, and an alias that is not on the path does
// not end the search: here the order is gone12 (absent), mid12 (found), old12 (never tried).
TEST_F(FontAliases, AliasesAreTriedLatestFirstUntilOneIsFound) {
  // Entries go to the head of their chain, so the last line is tried first. old12.mtr exists as
  // well, which means that trying them in file order would return it and fail the check.
  t.file("many/zavfonts.map", "old12 tri\nmid12 tri\ngone12 tri\n");
  t.file("many/old12.mtr");
  t.file("many/mid12.mtr");
  ScopedEnv path("MTRFONTS", t.root() + "/many");
  init_search_paths(ZAV_KIND_BITS);
  EXPECT_EQ(find_file("tri.mtr", FILE_KIND_MTR), t.root() + "/many/mid12.mtr");
}

}  // namespace
}  // namespace pathsearch

namespace pathsearch {
namespace {

TEST(SearchPathsDeathTest, AKindWithoutASearchPathIsAnInternalError) {
  // Kinds 0, 6 and 11 are within the array but have no table entry; -1 and 12 lie outside it. The
  // table is searched by value and the check aborts before the kind is used as an index. The
  // pattern accepts any line number, so edits to path_search.cc do not disturb it.
  for (int kind : {-1, 0, 6, 11, 12})
    EXPECT_DEATH(find_file("x", kind), "find:[0-9]+: failed assertion `the file kind has a search path'")
        << kind;
}

}  // namespace
}  // namespace pathsearch
