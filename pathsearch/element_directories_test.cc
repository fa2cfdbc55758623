/*
 * Builds small directory trees on disk and checks which directories a path element expands to, how
 * the cached list behaves, and how searches reorder it. Results are mostly compared as sets,
 * because readdir gives no fixed order; where order matters, the checks rest on
 * parent-before-child or on positions in the list just obtained. The lists are cached by element
 * text, so a change on disk shows up after reset_search_state() and not before.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "pathsearch/path_search.h"
#include "pathsearch/test_support.h"

namespace pathsearch {
namespace {

using testing::directory_names;
using testing::ScopedEnv;
using testing::TempTree;

using Names = std::set<std::string>;

// Drops the order, which depends on the file system. A directory listed twice would go unnoticed
// here.
Names as_set(const std::vector<std::string>& names) { return Names(names.begin(), names.end()); }

// The tree has an "inputs" directory at three depths, so a pattern after `//` can match at the
// top, one level down and two levels down. The two plain files are there to be rejected.
class ElementDirectories : public testing::SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    for (const char* d : {"a/b/c", "a/d", "a/inputs", "e/x/inputs", "inputs"}) tree.dir(d);
    tree.file("file.txt");
    tree.file("a/b/notes");
  }
  // The slash is put in unconditionally: r() is the root with its final slash, and r("/inputs") is
  // root + "//inputs", which is how many cases below get their double slash.
  std::string r(const std::string& relative = "") const { return tree.root() + "/" + relative; }

  TempTree tree;
};

TEST_F(ElementDirectories, DoubleSlashListsTheDirectoryThenEverythingBelowIt) {
  const std::vector<std::string> got = directory_names(tree.root() + "//");
  EXPECT_EQ(as_set(got), (Names{r(), r("a/"), r("a/b/"), r("a/b/c/"), r("a/d/"), r("a/inputs/"),
                                r("e/"), r("e/x/"), r("e/x/inputs/"), r("inputs/")}));
  ASSERT_FALSE(got.empty());
  // The root is added before its entries are read, so it leads in any readdir order.
  EXPECT_EQ(got.front(), r());
  // Depth first: every directory comes after its parent.
  for (size_t i = 1; i < got.size(); ++i) {
    // The search starts at size() - 2 to step over the final slash: "/t/a/b/" has size 7, the
    // slash found is at 4, and the parent is "/t/a/".
    const std::string parent = got[i].substr(0, got[i].rfind('/', got[i].size() - 2) + 1);
    const auto at = std::find(got.begin(), got.end(), parent);
    // A parent that is missing gives end(), whose distance is the list's size, so that fails too.
    EXPECT_LT(at - got.begin(), static_cast<std::ptrdiff_t>(i)) << got[i];
  }
}

TEST_F(ElementDirectories, ElementsAndPatterns) {
  ScopedEnv root("PS_TEST_ROOT", tree.root());
  struct Case {
    std::string element;
    Names expected;
  };
  // In "a//b//" the first `//` descends from a/ with the pattern "b//", which is tried at each
  // level and expanded again where b/ exists. Elsewhere opendir fails with no ancestors yet and
  // nothing is added.
  const Case cases[] = {
      {tree.root(), {r()}},
      {r(), {r()}},
      {r("a"), {r("a/")}},
      {r("file.txt"), {}},
      {r("missing"), {}},
      {r("missing//"), {}},
      {r("file.txt//"), {}},
      // The pattern after the double slash may sit at any depth, the top one included.
      {r("/inputs"), {r("inputs/"), r("a/inputs/"), r("e/x/inputs/")}},
      {r("//inputs"), {r("inputs/"), r("a/inputs/"), r("e/x/inputs/")}},  // a run of slashes counts once
      {r("a//c"), {r("a/b/c/")}},
      {r("/x/inputs"), {r("e/x/inputs/")}},
      {r("/b//"), {r("a/b/"), r("a/b/c/")}},
      {r("a//b//"), {r("a/b/"), r("a/b/c/")}},
      {r("/notes"), {}},  // files do not match
      {"$PS_TEST_ROOT/a", {r("a/")}},
      {"${PS_TEST_ROOT}/e//", {r("e/"), r("e/x/"), r("e/x/inputs/")}},
  };
  for (const Case& c : cases) EXPECT_EQ(as_set(directory_names(c.element)), c.expected) << c.element;
}

TEST_F(ElementDirectories, EmptyElementIsTheCurrentDirectory) {
  // The empty element skips variable expansion and gives "./", not an absolute name.
  EXPECT_EQ(directory_names(""), std::vector<std::string>{"./"});
}

TEST_F(ElementDirectories, ListsAreKeptForTheRun) {
  const std::string element = tree.root() + "//";
  const Names before = as_set(directory_names(element));
  tree.dir("later");
  // The element text is the same, so the cached list answers and later/ stays unseen.
  EXPECT_EQ(as_set(directory_names(element)), before);
  reset_search_state();
  Names after = before;
  after.insert(r("later/"));
  EXPECT_EQ(as_set(directory_names(element)), after);
}

TEST_F(ElementDirectories, LinksBackUpTheTreeAreNotFollowed) {
  TempTree links;
  links.dir("a");
  links.dir("s");
  // a/up resolves to the root, which is on the current descent, so it is neither listed nor
  // entered.
  ASSERT_EQ(symlink("..", links.path("a/up").c_str()), 0);
  // a/side resolves to s, which is no ancestor of a/. Just the current descent is compared, not
  // everything visited, so s is listed under both names.
  ASSERT_EQ(symlink("../s", links.path("a/side").c_str()), 0);
  const std::string r = links.root() + "/";
  EXPECT_EQ(as_set(directory_names(links.root() + "//")),
            (Names{r, r + "a/", r + "a/side/", r + "s/"}));
}

TEST_F(ElementDirectories, UnreadableSubdirectoryIsStillListed) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  tree.dir("locked/inner");
  // With search permission alone, stat on locked/ works but opendir fails. The name is still added
  // because the descent already has an ancestor.
  std::filesystem::permissions(tree.path("locked"), std::filesystem::perms::owner_exec);
  const Names got = as_set(directory_names(tree.root() + "//"));
  // Restored right after the listing, so the directory is accessible again whatever the checks
  // find.
  std::filesystem::permissions(tree.path("locked"), std::filesystem::perms::owner_all);
  EXPECT_TRUE(got.count(r("locked/")));
  EXPECT_FALSE(got.count(r("locked/inner/")));
}

// Directories that yield files move to the front of their element's list, in the order in
// which they first yielded.
TEST_F(ElementDirectories, DirectoriesThatYieldFilesMoveToTheFront) {
  TempTree t;
  for (const char* d : {"d1", "d2", "d3", "d4"}) t.dir(d);
  const std::string element = t.root() + "//";
  const std::vector<std::string> l = directory_names(element);
  // The root and its four subdirectories; the indices 0 to 4 below rely on this.
  ASSERT_EQ(l.size(), 5u);
  // Files are placed by list position, so the expected orders do not depend on the OS order.
  auto put = [&](const std::string& dir, const char* name) { std::ofstream(dir + name) << "x"; };
  put(l[3], "f1");
  put(l[2], "f2");
  put(l[1], "f3");
  put(l[3], "f3");
  put(l[0], "f4");
  put(l[4], "f4");
  // `order` holds indices into the original list l, and the first `marked` entries must have their
  // found flag set.
  auto expect_order = [&](std::vector<int> order, int marked) {
    const std::vector<SearchDirectory> now = element_directories(element);
    ASSERT_EQ(now.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(now[i].name, l[order[i]]) << "position " << i;
      EXPECT_EQ(now[i].found, static_cast<int>(i) < marked) << "position " << i;
    }
  };

  EXPECT_EQ(search_path(element, "f1", false), std::vector<std::string>{l[3] + "f1"});
  // l[3] rotates to the head and the unmarked ones before it shift back by one, keeping their
  // order.
  expect_order({3, 0, 1, 2, 4}, 1);
  EXPECT_EQ(search_path(element, "f2", false), std::vector<std::string>{l[2] + "f2"});
  expect_order({3, 2, 0, 1, 4}, 2);
  EXPECT_EQ(search_path(element, "f1", false), std::vector<std::string>{l[3] + "f1"});
  expect_order({3, 2, 0, 1, 4}, 2);
  // The productive directory is now tried before the one that came first on disk.
  EXPECT_EQ(search_path(element, "f3", false), std::vector<std::string>{l[3] + "f3"});
  expect_order({3, 2, 0, 1, 4}, 2);
  // l[0] is already the first unmarked entry and is marked in place; l[4] then moves ahead of
  // l[1]. A move changes positions only up to the current index, so the running loop skips
  // nothing.
  EXPECT_EQ(search_path(element, "f4", true), (std::vector<std::string>{l[0] + "f4", l[4] + "f4"}));
  expect_order({3, 2, 0, 4, 1}, 4);
  EXPECT_EQ(search_path(element, "f3", true), (std::vector<std::string>{l[3] + "f3", l[1] + "f3"}));
  expect_order({3, 2, 0, 4, 1}, 5);
}

}  // namespace
}  // namespace pathsearch
