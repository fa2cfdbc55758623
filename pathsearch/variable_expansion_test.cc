/*
 * Runs expand_variables over a table of inputs and compares both the returned text and the exact
 * warning written to standard error. Scoped variables fix the environment first, so the rows do
 * not depend on what the test process inherited. Each row gets its own capture, which keeps one
 * row's warning out of the next.
 */
#include <gtest/gtest.h>

#include "pathsearch/path_search.h"
#include "pathsearch/test_support.h"

namespace pathsearch {
namespace {

using testing::ScopedEnv;
using testing::StderrCapture;

struct ExpansionCase {
  const char* text;
  const char* expected;
  const char* warning;  // exact standard-error text
};

TEST(ExpandVariables, ReplacesReferencesAndReportsMalformedOnes) {
  ScopedEnv a("PS_TEST_A", "alpha");
  ScopedEnv b("PS_TEST_B", "/b/dir");
  ScopedEnv empty("PS_TEST_EMPTY", "");
  // Removed explicitly, since a value inherited from the caller's environment would change the row
  // that uses it.
  ScopedEnv unset("PS_TEST_UNSET", std::nullopt);
  const ExpansionCase cases[] = {
      {"plain/text~x", "plain/text~x", ""},
      {"$PS_TEST_A", "alpha", ""},
      {"$PS_TEST_B//", "/b/dir//", ""},
      {"x$PS_TEST_A/y", "xalpha/y", ""},
      {"${PS_TEST_A}x", "alphax", ""},
      {"$PS_TEST_Ax", "", ""},  // the name runs over letters, digits and '_'
      {"$PS_TEST_A.$PS_TEST_A", "alpha.alpha", ""},
      {"a$PS_TEST_UNSET/b", "a/b", ""},
      {"a${PS_TEST_EMPTY}b", "ab", ""},
      {"${PS_TEST_B}${PS_TEST_A}", "/b/diralpha", ""},
      {"~/$PS_TEST_A", "~/alpha", ""},
      {"x/${PS_TEST_A/$PS_TEST_B", "x/PS_TEST_A/$PS_TEST_B",
       "warning: x/${PS_TEST_A/$PS_TEST_B: No matching right brace for ${.\n"},
      {"a$-b", "ab", "warning: a$-b: Unrecognized variable construct `$-'.\n"},
      {"$$PS_TEST_A", "PS_TEST_A", "warning: $$PS_TEST_A: Unrecognized variable construct `$$'.\n"},
      {"end$", "end", "warning: end$: Unrecognized variable construct `$'.\n"},
  };
  for (const ExpansionCase& c : cases) {
    StderrCapture err;
    const std::string got = expand_variables(c.text);
    EXPECT_EQ(got, c.expected) << c.text;
    // Reading the text ends the capture, so this must follow the call under test.
    EXPECT_EQ(err.text(), c.warning) << c.text;
  }
}

}  // namespace
}  // namespace pathsearch
