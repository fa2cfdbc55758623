/*
 * Checks the name table against the global state it shares with string_pool, equivalents and
 * runtime::input_buffer. The look_up helper writes a name into the input buffer and calls
 * lookup_name on it, and reference_hash gives the position where the name should land if its chain
 * is free. The fixture permits new names, and tests of the lookup-only mode set the flag
 * themselves. Later tests register the whole built-in table first, then compare entries, frozen
 * copies and printed names with PRIMITIVE_TABLE. Expected counts and positions hold only when each
 * test starts from an empty table.
 */
#include "typesetter/name_table.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "runtime/line_input.h"
#include "typesetter/nodes.h"
#include "typesetter/save_stack.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

class NameTableTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    // Read before the flag is cleared below, so that a test can still check the value the set-up
    // left.
    lookup_only_at_start_ = name_table.lookup_only;
    name_table.lookup_only = false;  // as while the tokenizer reads
  }
  bool lookup_only_at_start_ = false;
};

// The hash of the lookup, computed independently.
int32_t reference_hash(const std::string& name) {
  // The casts keep bytes above 127 positive; a signed char would make the hash negative.
  int64_t h = static_cast<unsigned char>(name[0]);
  // Reducing at each step keeps the value small: at most 2 * 7918 + 255 = 16091 before the
  // remainder is taken, however long the name.
  for (size_t k = 1; k < name.size(); ++k) h = (2 * h + static_cast<unsigned char>(name[k])) % 7919;
  return static_cast<int32_t>(h);
}

// Copies the name to position 10 of the input buffer, overwriting the previous one, and looks it
// up there. Names need at least two characters, as lookup_name requires.
int32_t look_up(const std::string& name) {
  for (size_t k = 0; k < name.size(); ++k) runtime::input_buffer[10 + k] = static_cast<uint8_t>(name[k]);
  return lookup_name(10, static_cast<int32_t>(name.size()));
}

std::string text_of(StrNumber s) {
  return std::string(reinterpret_cast<const char*>(string_pool.chars + string_pool.offsets[s]),
                     static_cast<size_t>(string_length(s)));
}

TEST_F(NameTableTest, NewNamesEnterTheirChainAndCollisionsTakeTheOverflowArea) {
  // Both hash to 293: 2 * 97 + 99 for "ac" and 2 * 98 + 97 for "ba". Without this collision the
  // checks of the chain below would prove nothing, hence the assertion.
  ASSERT_EQ(reference_hash("ac"), reference_hash("ba"));
  const int32_t first = look_up("ac");
  EXPECT_EQ(first, EQ_MULTI_NAMES + reference_hash("ac"));
  const int32_t second = look_up("ba");
  EXPECT_EQ(second, EQ_FROZEN - 1);  // the highest free entry below the frozen ones
  EXPECT_EQ(name_table.next[first], second);
  // Repeated lookups have to walk the chain to the same entries; the count of 2 below shows that
  // they entered nothing new.
  EXPECT_EQ(look_up("ac"), first);
  EXPECT_EQ(look_up("ba"), second);
  EXPECT_EQ(text_of(name_table.text[second]), "ba");
  EXPECT_EQ(multiletter_cs_count(), 2);
  // Without a reduction at each step, 199 doublings would overflow any native integer.
  const std::string long_name(200, 'q');
  EXPECT_EQ(look_up(long_name), EQ_MULTI_NAMES + reference_hash(long_name));
}

TEST_F(NameTableTest, LookupOnlyCreatesNothing) {
  name_table.lookup_only = true;
  // The pool count is compared as well as the name count, since a failed lookup must not leave the
  // name behind as a string.
  const int32_t strings = string_pool.count;
  EXPECT_EQ(look_up("nosuchname"), EQ_UNDEFINED_NAME);
  EXPECT_EQ(string_pool.count, strings);
  EXPECT_EQ(multiletter_cs_count(), 0);
  name_table.lookup_only = false;
}

TEST_F(NameTableTest, NamesAreCreatedOnlyWhenAllowedButRegistrationAlwaysEnters) {
  // Outside reading and registration a fresh table creates no names.
  EXPECT_TRUE(lookup_only_at_start_);
  name_table.lookup_only = true;
  const int32_t strings = string_pool.count;
  EXPECT_EQ(look_up("keeping"), EQ_UNDEFINED_NAME);
  // Registering a single primitive enters its name even so, and keeps its pool string.
  const StrNumber s = msg::TRACE_KEEPING;
  ASSERT_EQ(text_of(s), "keeping");
  const int32_t p = register_primitive(s, CMD_NO_OP, 7);
  EXPECT_EQ(p, EQ_MULTI_NAMES + reference_hash("keeping"));
  // The entry refers to the very string passed in, and the unchanged pool count shows that no
  // second copy was made.
  EXPECT_EQ(name_table.text[p], s);
  EXPECT_EQ(string_pool.count, strings);
  EXPECT_TRUE(name_table.lookup_only);
  // With the flag still set, the name is now found because it exists.
  EXPECT_EQ(look_up("keeping"), p);
  EXPECT_EQ(entry_value(p), 7);
}

TEST_F(NameTableTest, AStringBeingBuiltSurvivesTheLookup) {
  // These seven characters stay an unfinished string at the end of the pool. The lookup has to add
  // "hello" as a string of its own and leave them to be closed afterwards.
  for (char c : std::string("partial")) pool_append(static_cast<uint8_t>(c));
  const int32_t p = look_up("hello");
  EXPECT_EQ(text_of(name_table.text[p]), "hello");
  EXPECT_EQ(text_of(close_string()), "partial");
}

TEST_F(NameTableTest, RegistrationEntersEveryPrimitive) {
  register_primitives();
  // Registration leaves the flag set although the fixture cleared it, so the lookups below can
  // only find names; a primitive that was not entered would come back as EQ_UNDEFINED_NAME.
  EXPECT_TRUE(name_table.lookup_only);
  int multi = 0;
  std::set<std::pair<int, int32_t>> meanings;
  for (int i = 0; i < PRIMITIVE_COUNT; ++i) {
    const PrimitiveDef& d = PRIMITIVE_TABLE[i];
    const std::string name = d.spelling;
    // Command-name printing finds a primitive by its meaning, so no two may share one.
    EXPECT_TRUE(meanings.insert({d.command, d.modifier}).second) << name;
    int32_t p;
    if (d.single_character) {
      EXPECT_EQ(name.size(), 1u);
      // One-character names are indexed directly by character code, without hashing, and do not
      // add to the multi-letter count.
      p = EQ_ONE_CHAR_NAMES + static_cast<unsigned char>(name[0]);
    } else {
      ++multi;
      for (char c : name) EXPECT_TRUE(c >= 'a' && c <= 'z') << name;
      EXPECT_EQ(text_of(d.name), name);
      p = look_up(name);
      EXPECT_EQ(name_table.text[p], d.name) << name;
    }
    EXPECT_EQ(entry_command(p), d.command) << name;
    EXPECT_EQ(entry_value(p), d.modifier) << name;
    EXPECT_EQ(entry_level(p), LEVEL_OUTERMOST) << name;
  }
  EXPECT_EQ(PRIMITIVE_COUNT, 325);
  // The other 3 of the 325 are one-character names. The table's own count must agree, which also
  // shows that no two primitives share a spelling.
  EXPECT_EQ(multi, 322);
  EXPECT_EQ(multiletter_cs_count(), 322);
}

TEST_F(NameTableTest, EveryPrimitivePrintsItsOwnNameFromItsMeaning) {
  register_primitives();
  for (int i = 0; i < PRIMITIVE_COUNT; ++i) {
    const PrimitiveDef& d = PRIMITIVE_TABLE[i];
    const StrNumber s = primitive_name(d.command, d.modifier);
    // Stops the test here, so that -1 is not passed on to be printed.
    ASSERT_GE(s, 0) << d.spelling;
    terminal_column = 0;
    put_escaped(s);
    EXPECT_EQ(terminal(), std::string("\\") + d.spelling);
  }
  // Meanings next to those of primitives, and out of every range, have no name.
  auto is_primitive = [](int cmd, int32_t modifier) {
    // A plain search of the table, so that the check does not depend on the index that
    // primitive_name uses.
    for (int i = 0; i < PRIMITIVE_COUNT; ++i)
      if (PRIMITIVE_TABLE[i].command == cmd && PRIMITIVE_TABLE[i].modifier == modifier) return true;
    return false;
  };
  struct Meaning { int cmd; int32_t modifier; };
  // The first two rows lie just past the last integer parameter and just before the first, where
  // an error of one in the index would show.
  const Meaning absent[] = {{CMD_INTEGER_PARAMETER, EQ_INT_PARAMS + IPAR_COUNT},
                            {CMD_INTEGER_PARAMETER, EQ_INT_PARAMS - 1},
                            {CMD_UNDEFINED, 0},
                            {CMD_LAST + 1, 0},
                            {-1, 0},
                            {0, -1}};
  for (const Meaning& m : absent) {
    // Guards the rows themselves: if a primitive is ever given one of these meanings, the test
    // stops here instead of blaming primitive_name.
    ASSERT_FALSE(is_primitive(m.cmd, m.modifier)) << m.cmd << " " << m.modifier;
    EXPECT_EQ(primitive_name(m.cmd, m.modifier), -1) << m.cmd << " " << m.modifier;
  }
}

TEST_F(NameTableTest, FrozenCopiesShareNameAndMeaning) {
  register_primitives();
  struct Row { int32_t frozen; int32_t original; };
  const Row rows[] = {{FROZEN_ROW_END, look_up("endrow")},
                      {FROZEN_SEMI_GROUP_CLOSE, look_up("closegroup")},
                      {FROZEN_RIGHT_FENCE, look_up("fenceright")},
                      {FROZEN_CONDITIONAL_END, look_up("endtest")},
                      {FROZEN_NO_OP, look_up("donothing")},
                      {FROZEN_EMPTY_FONT, look_up("emptyfont")}};
  for (const Row& r : rows) {
    // Equal string numbers mean a shared string, not merely equal text; the next check compares
    // the whole entry.
    EXPECT_EQ(name_table.text[r.frozen], name_table.text[r.original]) << r.frozen;
    EXPECT_EQ(equivalents.entries[r.frozen], equivalents.entries[r.original]) << r.frozen;
  }
  EXPECT_EQ(entry_command(FROZEN_CONDITIONAL_END), CMD_CONDITIONAL_END);
  EXPECT_EQ(entry_value(FROZEN_CONDITIONAL_END), LIMIT_END);
  EXPECT_EQ(name_table.text[FROZEN_END_TEMPLATE], name_table.text[FROZEN_END_CELL]);
  EXPECT_EQ(entry_command(FROZEN_END_TEMPLATE), CMD_TEMPLATE_END);
  EXPECT_EQ(entry_value(FROZEN_END_CELL), LOC_EMPTY_LIST);
  EXPECT_EQ(entry_command(FROZEN_END_WRITE), CMD_OUTER_MACRO);
  EXPECT_EQ(entry_command(FROZEN_PROTECTION), CMD_UNDEFINED);
  EXPECT_EQ(name_table.paragraph_end_entry, look_up("endparagraph"));
  EXPECT_EQ(name_table.paragraph_end_token, 4095 + name_table.paragraph_end_entry);
  EXPECT_EQ(name_table.write_entry, look_up("writetext"));
  // A local redefinition of the original leaves the frozen copy alone.
  open_group(GROUP_SIMPLE);
  // The definition changes only the hashed entry. The frozen one has its own place in the table of
  // equivalents, so it must keep its meaning while the group is open.
  define(look_up("endtest"), CMD_CHAR_CONSTANT, 'x');
  EXPECT_EQ(entry_command(FROZEN_CONDITIONAL_END), CMD_CONDITIONAL_END);
  close_group();
}

TEST_F(NameTableTest, PrintedFormsOfNames) {
  register_primitives();
  struct Row { int32_t p; const char* shown; const char* plain; };
  // An active character shows without a backslash. The blank follows "x" and "untypable name"
  // because they end in letters, but not "/". Entry 0 and the undefined entry are no names and
  // print a fixed text.
  const Row rows[] = {
      {EQ_ACTIVE_CHARS + '~', "~", "~"},
      {EQ_ONE_CHAR_NAMES + 'x', "\\x ", "\\x"},
      {EQ_ONE_CHAR_NAMES + '/', "\\/", "\\/"},
      {EQ_EMPTY_NAME, "\\buildname\\endname", "\\buildname\\endname"},
      {look_up("endrow"), "\\endrow ", "\\endrow"},
      {FROZEN_PROTECTION, "\\untypable name ", "\\untypable name"},
      {EQ_UNDEFINED_NAME, "\\IMPOSSIBLE.", "\\IMPOSSIBLE."},
      {0, "\\IMPOSSIBLE.", "\\IMPOSSIBLE."},
  };
  for (const Row& r : rows) {
    terminal_column = 0;
    put_control_sequence(r.p);
    EXPECT_EQ(terminal(), r.shown) << r.p;
    if (r.plain == nullptr) continue;
    terminal_column = 0;
    put_control_sequence_plain(r.p);
    EXPECT_EQ(terminal(), r.plain) << r.p;
  }
  // A string number beyond the end of the pool, planted by hand in an otherwise free entry; it is
  // set back to 0, meaning free, afterwards.
  name_table.text[600] = string_pool.count + 5;
  put_control_sequence(600);
  EXPECT_EQ(terminal(), "\\NONEXISTENT.");
  name_table.text[600] = 0;
}

// Adds nothing to the fixture; googletest runs suites whose names end in DeathTest before the
// others.
class NameTableDeathTest : public NameTableTest {};

TEST_F(NameTableDeathTest, AFullTableStopsTheRun) {
  auto fill = [] {
    // EXPECT_EXIT matches its pattern against the standard error of the child process, so the
    // terminal output has to go there.
    runtime::terminal_out = stderr;
    interaction_mode = INTERACT_SCROLL;
    std::string name = "n";
    // Twice as many distinct names as the table has room for, so it must fill up before the loop
    // ends. The digit after "n" gives even the first name two characters.
    for (int32_t k = 0; k < 2 * NAME_TABLE_SIZE; ++k) look_up(name + std::to_string(k));
    std::exit(0);  // never reached: the table fills first
  };
  // Status 0 from the exit call above would not match the 1 expected here, so a table that failed
  // to fill would fail the test.
  EXPECT_EXIT(fill(), testing::ExitedWithCode(1), "\\[name table=9500\\]");
}

}  // namespace
}  // namespace zav
