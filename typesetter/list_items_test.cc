#include "typesetter/list_items.h"

#include <gtest/gtest.h>

#include <string>

#include "typesetter/list_test_support.h"

namespace zav {
namespace {

using ListItemsTest = ListTest;

// Each document builds box register 1 (globally); its list is compared.
TEST_F(ListItemsTest, ItemsOfARow) {
  struct Row {
    const char* text;
    const char* list;
  };
  const Row rows[] = {
      {"\\rowbox{B\\breakpenalty-5 \\setmark{x}\\rulevertical\\gap2pt}", "Bp-5mrk131072"},
      {"\\rowbox{B\\stackadjust{\\rulehorizontal}\\insertion7{\\rowbox{B}}}", "Ba(r)i7((B))"},
      // Removals take the last item only when it is of their kind.
      {"\\rowbox{B\\gap1pt\\removeglue\\removepenalty}", "Bk65536"},
      {"\\rowbox{B\\gap1pt\\breakpenalty1\\removepenalty\\removegap}", "B"},
      {"\\rowbox{B\\rowglue1pt\\removegap\\removeglue}", "B"},
      // Discretionaries: three lists, an explicit hyphen with the font's hyphen character.
      {"\\rowbox{\\optionalbreak{B}{P}{RT}}", "{B|P}2RT"},
      {"\\rowbox{\\optionalbreak{B\\rowbox{}}{}{}}", "{B()|}0"},
      // The last box is taken, except from a discretionary's replacement.
      {"\\rowbox{B\\rowbox{P}\\assignbox2=\\takelastbox}", "B"},
      {"\\rowbox{\\optionalbreak{}{}{\\rowbox{P}}\\assignbox2=\\takelastbox}", "{|}1(P)"},
      {"\\rowbox{\\optionalbreak{}{}{\\rowbox{P}}\\removegap}", "{|}1(P)"},
  };
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    run("\\loadfont\\tf=plain10 \\tf \\globally\\assignbox1=" + std::string(r.text));
    ASSERT_NE(box_register(1), NULL_POINTER) << r.text;
    EXPECT_EQ(describe(list(box_register(1))), r.list) << r.text;
  }
}

TEST_F(ListItemsTest, AnExplicitHyphenBreaksWithTheHyphenCharacter) {
  run("\\defaulthyphen=`P \\loadfont\\tf=plain10 \\tf \\globally\\assignbox1=\\rowbox{B\\-B}"
      "\\defaulthyphen=`Z \\loadfont\\tz=plain10 size 5pt \\tz \\globally\\assignbox2=\\rowbox{B\\-B}");
  EXPECT_EQ(describe(list(box_register(1))), "B{P|}0B");
  // A font without its hyphen character breaks with nothing.
  EXPECT_EQ(describe(list(box_register(2))), "B|B");
}

TEST_F(ListItemsTest, AdjustmentsMigrateOnlyOutOfRowsInAStack) {
  run("\\loadfont\\tf=plain10 \\tf \\globally\\assignbox1=\\stackbox{\\rowbox{B\\stackadjust{\\breakpenalty3}}}"
      "\\globally\\assignbox2=\\rowbox{\\rowbox{B\\stackadjust{\\breakpenalty3}}}");
  EXPECT_EQ(describe(list(box_register(1))), "(B)p3");
  EXPECT_EQ(describe(list(box_register(2))), "(Ba(p3))");
}

}  // namespace
}  // namespace zav
