/*
 * Checks variable lookup, naming, release and saving against a freshly started engine for each
 * test. Names are written as short part lists, turned into token lists, passed to locate_variable
 * and released again, so that the tests can compare the allocator's word and cell counts before
 * and after. Several tests also read node fields directly, which ties them to the layout in
 * values.h.
 */
#include "fontengine/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fontengine/edges.h"
#include "fontengine/internals.h"
#include "fontengine/paths.h"
#include "fontengine/pens.h"
#include "fontengine/save_stack.h"
#include "fontengine/test_support.h"
#include "fontengine/token_lists.h"

namespace vl {
namespace {

class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::start_engine(); }

  static int32_t symbol(const char* name) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    // Copies the text without its terminating zero to a fixed place in the input buffer; the next
    // call overwrites it.
    std::memcpy(runtime::input_buffer + 100, name, static_cast<size_t>(n));
    return lookup_symbol(100, n);
  }
  // A name: symbols given as text, subscripts as numbers (in whole units), "[]" collective.
  struct Part {
    const char* sym;
    int32_t sub;
  };
  static Pointer name(std::initializer_list<Part> parts) {
    Pointer head = NULL_POINTER, tail = NULL_POINTER;
    for (const Part& part : parts) {
      Pointer t;
      if (part.sym == nullptr) {
        t = new_number_token(part.sub);
      } else if (std::strcmp(part.sym, "[]") == 0) {
        // Symbol 0 is the collective subscript's attribute symbol, so this token leads to the
        // family's pattern node.
        t = new_symbol_token(0);
      } else {
        t = new_symbol_token(symbol(part.sym));
      }
      // The first token becomes the head; later ones are appended, keeping the written order.
      if (tail == NULL_POINTER)
        head = t;
      else
        set_link(tail, t);
      tail = t;
    }
    return head;
  }
  static Pointer locate(std::initializer_list<Part> parts) {
    const Pointer t = name(parts);
    const Pointer p = locate_variable(t);
    // The tokens can go at once: the nodes hold copies of the symbols and subscripts. This also
    // keeps them out of the memory counts.
    release_token_list(t);
    return p;
  }
  // The subscripts of x in list order.
  static std::vector<int32_t> subscripts(const char* x) {
    std::vector<int32_t> v;
    // x must already have a subscript or attribute, since a plain root has no subscript list to
    // read.
    const Pointer r = meaning(symbol(x));
    // The collective node closing the list is of attribute kind and ends the walk.
    for (Pointer s = first_subscript(r); name_kind(s) == NAME_SUBSCRIPT; s = link(s))
      v.push_back(subscript_value(s));
    return v;
  }
  static std::string printed_name(Pointer p) {
    return testing::printed([&] { print_name_of_variable(p); });
  }
};

// One unit in the fixed-point numbers, so U / 2 is one half and 3 * U is 196608.
constexpr int32_t U = 65536;

TEST_F(VariablesTest, SubscriptsStaySortedWithNegativesFirst) {
  // Inserted as 3, -2, 1/2, so the later two must each find a place ahead of an existing node.
  const Pointer a = locate({{"x", 0}, {nullptr, 3 * U}});
  locate({{"x", 0}, {nullptr, -2 * U}});
  locate({{"x", 0}, {nullptr, U / 2}});
  EXPECT_EQ(locate({{"x", 0}, {nullptr, 3 * U}}), a);   // found again, not inserted
  EXPECT_EQ(subscripts("x"), (std::vector<int32_t>{-2 * U, U / 2, 3 * U}));
  EXPECT_EQ(type(a), TYPE_NUMERIC);
}

TEST_F(VariablesTest, TheLargestSubscriptIsAnOrdinaryKey) {
  // INT32_MAX goes in first, so the search for 5 must stop in front of it and the repeated search
  // must still reach it.
  const Pointer big = locate({{"x", 0}, {nullptr, INT32_MAX}});
  const Pointer five = locate({{"x", 0}, {nullptr, 5 * U}});
  EXPECT_NE(big, five);
  EXPECT_EQ(locate({{"x", 0}, {nullptr, INT32_MAX}}), big);
  EXPECT_EQ(subscripts("x"), (std::vector<int32_t>{5 * U, INT32_MAX}));
  // The collective node is untouched by the searches.
  const Pointer collective = link(self_node(meaning(symbol("x"))));
  EXPECT_EQ(attribute_symbol(collective), COLLECTIVE_SUBSCRIPT);
}

TEST_F(VariablesTest, MembersTakeTheTypeDeclaredForTheFamily) {
  // Looking up the pattern alone creates it, as numeric; the next step overrides that type.
  const Pointer pattern = locate({{"label", 0}, {"[]", 0}});
  ASSERT_NE(pattern, NULL_POINTER);
  set_type(pattern, TYPE_UNKNOWN_STRING);   // as a declaration of the family does
  const Pointer member = locate({{"label", 0}, {nullptr, 7 * U}});
  EXPECT_EQ(type(member), TYPE_UNKNOWN_STRING);
  // An undeclared family makes pattern and member numeric.
  const Pointer m = locate({{"w", 0}, {nullptr, U}, {"left", 0}});
  EXPECT_EQ(type(m), TYPE_NUMERIC);
  // The lookup of w1.left above already made this pattern node and set it numeric.
  EXPECT_EQ(type(locate({{"w", 0}, {"[]", 0}, {"left", 0}})), TYPE_NUMERIC);
}

TEST_F(VariablesTest, NamesPrintBackAsWritten) {
  // The expected texts cover a number between symbols, two adjacent symbols joined by a dot, and a
  // negative subscript in brackets.
  EXPECT_EQ(printed_name(locate({{"stem", 0}, {nullptr, 2 * U}, {"left", 0}})), "stem2left");
  EXPECT_EQ(printed_name(locate({{"stem", 0}, {"left", 0}})), "stem.left");
  EXPECT_EQ(printed_name(locate({{"stem", 0}})), "stem");
  EXPECT_EQ(printed_name(locate({{"stem", 0}, {nullptr, -U}})), "stem[-1]");
  const Pointer z = locate({{"z", 0}});
  // The type must be set before the big node is made, since it decides between 4 and 12 words.
  set_type(z, TYPE_PAIR);
  make_big_node(z);
  // Two words into the big node lies the y part: 2 * (6 - 5) = 2.
  EXPECT_EQ(printed_name(value(z) + 2), "y_of z");
  EXPECT_GT(serial_number(value(z)), serial_number(value(z) + 2));   // x part made last
}

TEST_F(VariablesTest, ReleasingAVariableReturnsItsMemory) {
  // Both counters are needed: variable nodes take variable-size words, while symbol tokens sit in
  // one-word cells.
  const int32_t words = memory.allocator.variable_words_used,
                cells = memory.allocator.one_word_cells_used;
  // Builds structure on several levels: subscripts under the root and under an attribute, a second
  // attribute, and a negative subscript. Releasing must reach them all.
  locate({{"v", 0}, {nullptr, U}, {"a", 0}, {nullptr, 2 * U}});
  locate({{"v", 0}, {"b", 0}});
  locate({{"v", 0}, {nullptr, -U}});
  // Resetting the symbol gives up its whole tree, as the counts below show.
  reset_symbol(symbol("v"), false);
  EXPECT_EQ(memory.allocator.variable_words_used, words);
  EXPECT_EQ(memory.allocator.one_word_cells_used, cells);
  EXPECT_EQ(meaning(symbol("v")), NULL_POINTER);
}

TEST_F(VariablesTest, SerialNumbersStopBeforeTheyWrap) {
  // The counter starts at 2147483520, a multiple of 64. One step gives 2147483584, which is above
  // the limit of 2147483583, so the second call must stop.
  variables.serial_counter = INT32_MAX - 64 - 63;
  const int32_t s = next_serial_number();
  EXPECT_EQ(s % 64, 0);
  // The stopping call runs in a child process, so the exit does not end the test run.
  EXPECT_EXIT(next_serial_number(), ::testing::ExitedWithCode(1), "");
}

TEST_F(VariablesTest, RestoringUndoesSavesInReverseOrder) {
  // Taken before x has a root, so the final count also covers the saved root and the save entries.
  const int32_t words = memory.allocator.variable_words_used;
  const int32_t x = symbol("x");
  locate({{"x", 0}});
  const Pointer old_root = meaning(x);
  // The internal goes 1, 2, 3 with a save before each change, so the group holds two entries for
  // it, 1 and then 2.
  internals.internal_value[INT_GRANULARITY] = 1 * U;
  begin_save_group();
  save_internal_value(INT_GRANULARITY);
  internals.internal_value[INT_GRANULARITY] = 2 * U;
  save_internal_value(INT_GRANULARITY);
  internals.internal_value[INT_GRANULARITY] = 3 * U;
  save_symbol(x);
  // Saving detaches the old root and marks it as saved instead of freeing it, so it can come back
  // as the same node.
  EXPECT_EQ(meaning(x), NULL_POINTER);
  EXPECT_EQ(name_kind(old_root), NAME_SAVED_ROOT);
  // Gives the restore something to discard: the inner x has a structure of its own.
  locate({{"x", 0}, {nullptr, U}});   // a new x inside the block
  // Switched on just before restoring, so that each restore step is written to the captured text.
  internals.internal_value[INT_TRACE_RESTORES] = U;
  const std::string trace = testing::printed([] { restore_group(); });
  // The value 2 is put back first and then overwritten by 1.
  EXPECT_EQ(internals.internal_value[INT_GRANULARITY], 1 * U);  // the oldest value wins
  EXPECT_EQ(meaning(x), old_root);
  EXPECT_EQ(name_kind(old_root), NAME_ROOT);
  EXPECT_EQ(save_stack.top, NULL_POINTER);
  // Restored newest first: the symbol, then the internal twice.
  const size_t sym = trace.find("{restoring x}");
  const size_t second = trace.find("{restoring round_grain=2}");
  const size_t first = trace.find("{restoring round_grain=1}");
  EXPECT_NE(sym, std::string::npos) << trace;
  EXPECT_LT(sym, second);
  EXPECT_LT(second, first);
  // The restored root is still allocated; it has to go before the counts can match.
  reset_symbol(x, false);
  EXPECT_EQ(memory.allocator.variable_words_used, words);
}

TEST_F(VariablesTest, SavingOutsideABlockClearsForGood) {
  const int32_t x = symbol("x");
  locate({{"x", 0}});
  // No group is open, so nothing is stacked for a later restore, yet the symbol still loses its
  // meaning.
  save_symbol(x);
  save_internal_value(INT_GRANULARITY);
  EXPECT_EQ(save_stack.top, NULL_POINTER);
  EXPECT_EQ(meaning(x), NULL_POINTER);
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

TEST_F(VariablesTest, ReleasingAFamilyDropsItsMembers) {
  const int32_t x = symbol("x");
  // One plain member and one with a suffix, since release_variable treats the two differently: x2
  // must first lose its substructure before its node can be unlinked.
  locate({{"x", 0}, {nullptr, U}});
  locate({{"x", 0}, {nullptr, 2 * U}, {"left", 0}});
  const Pointer root = meaning(x);
  // Taken after the members exist, so a lower count later shows that their nodes were really
  // freed.
  const int32_t words_before_members = memory.allocator.variable_words_used;
  // The list starts below the root, as release_variable expects: suffixes only, without the
  // variable's symbol.
  const Pointer t = name({{"[]", 0}});
  release_variable(root, t, true);
  release_token_list(t);
  EXPECT_TRUE(subscripts("x").empty());
  EXPECT_LT(memory.allocator.variable_words_used, words_before_members);
  // Later members of the family are made afresh.
  EXPECT_EQ(type(locate({{"x", 0}, {nullptr, 2 * U}})), TYPE_NUMERIC);
}

TEST_F(VariablesTest, ReleasingIndependentPartsGivesBackTheirWords) {
  // A pair variable's big node holds two independent parts; releasing the variable and an
  // independent capsule returns every word and leaves them undefined.
  const Pointer z = locate({{"z", 0}});
  // Counted after z has its root but before the big node, so only the pair's four words and the
  // capsule are measured.
  const int32_t words = memory.allocator.variable_words_used;
  set_type(z, TYPE_PAIR);
  make_big_node(z);
  const Pointer big = value(z);
  EXPECT_EQ(type(big_node_part(big, NAME_X_PART)), TYPE_INDEPENDENT);
  EXPECT_EQ(type(big_node_part(big, NAME_Y_PART)), TYPE_INDEPENDENT);
  EXPECT_NE(serial_number(big_node_part(big, NAME_X_PART)),
            serial_number(big_node_part(big, NAME_Y_PART)));
  const Pointer q = new_value_node(VALUE_NODE_SIZE, TYPE_INDEPENDENT, NAME_CAPSULE);
  // An independent value needs its serial number before it is released through the dependency
  // layer.
  set_serial_number(q, next_serial_number());
  release_value(z);
  release_value(q);
  EXPECT_EQ(type(z), TYPE_UNDEFINED);
  EXPECT_EQ(type(q), TYPE_UNDEFINED);
  // Releasing the value leaves the capsule's own node allocated, so it is returned separately.
  release_node(q, VALUE_NODE_SIZE);
  EXPECT_EQ(memory.allocator.variable_words_used, words);
}

TEST_F(VariablesTest, ReleasingNibAndImageValuesGivesBackTheirMemory) {
  // An image value owns its rows and weight nodes; a nib value owns one reference, and the
  // nib goes only with its last reference.
  const int32_t words = memory.allocator.variable_words_used;
  const int32_t cells = memory.allocator.one_word_cells_used;
  const Pointer image = new_value_node(VALUE_NODE_SIZE, TYPE_PICTURE, NAME_CAPSULE);
  set_value(image, new_picture());
  // The line's edges are added to the current picture, so the new one is made current first.
  edges.cur_picture = value(image);
  add_line_edges(0, 0, 0, 3 * U);
  // Makes sure the picture really took cells; otherwise the equal counts below would prove
  // nothing.
  EXPECT_GT(memory.allocator.one_word_cells_used, cells);
  release_value(image);
  EXPECT_EQ(type(image), TYPE_UNDEFINED);
  release_node(image, VALUE_NODE_SIZE);
  EXPECT_EQ(memory.allocator.variable_words_used, words);
  EXPECT_EQ(memory.allocator.one_word_cells_used, cells);

  const Pointer square = ellipse_polygon(4 * U, 4 * U, 0);
  const Pointer pen = pen_from_cycle(square);
  // The pen outlives the path it was made from, and freeing the path here keeps it out of the
  // counts.
  release_path(square);
  // A second reference, one for each of the two nib values in the loop.
  add_pen_reference(pen);
  const int32_t with_pen = memory.allocator.variable_words_used;
  for (int k = 0; k < 2; ++k) {
    const Pointer nib = new_value_node(VALUE_NODE_SIZE, TYPE_PEN, NAME_CAPSULE);
    set_value(nib, pen);
    release_value(nib);
    release_node(nib, VALUE_NODE_SIZE);
    // After the first release only the nib node has come and gone; the pen is still held by the
    // other reference.
    if (k == 0) {
      EXPECT_EQ(memory.allocator.variable_words_used, with_pen);
    }
  }
  EXPECT_EQ(memory.allocator.variable_words_used, words);
}

TEST_F(VariablesTest, TheIdentityTransformIsKnown) {
  const Pointer m = make_identity_transform();
  const Pointer q = value(m);
  const Fixed16 expected[] = {0, 0, U, 0, 0, U};   // x, y, xx, xy, yx, yy
  // Parts are two words apart in name kind order, so k = 2 reads xx and k = 5 reads yy, the two
  // that hold one unit.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(type(q + 2 * k), TYPE_KNOWN);
    EXPECT_EQ(value(q + 2 * k), expected[k]) << k;
  }
  // The big node points back to the capsule that owns it.
  EXPECT_EQ(link(q), m);
}

TEST_F(VariablesTest, UnknownTypes) {
  // One node is retyped for each case, which works because unknown_type_of reads only the type and
  // never the value.
  const Pointer p = new_value_node(2, TYPE_PENDING_PEN, NAME_CAPSULE);
  EXPECT_EQ(unknown_type_of(p), TYPE_UNKNOWN_PEN);
  set_type(p, TYPE_INDEPENDENT);
  EXPECT_EQ(unknown_type_of(p), TYPE_NUMERIC);
  set_type(p, TYPE_NO_VALUE);
  EXPECT_EQ(unknown_type_of(p), TYPE_UNDEFINED);
  set_type(p, TYPE_PAIR);
  EXPECT_EQ(unknown_type_of(p), TYPE_PAIR);
}

}  // namespace
}  // namespace vl
