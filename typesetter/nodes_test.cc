/*
 * Checks the node memory by building small lists by hand, copying or releasing them, and comparing
 * the allocator's two usage counts with those taken at set-up. Reference counts are followed as
 * well: a count of NULL_POINTER means one owner, and each further owner adds one. A copy must have
 * nodes of its own while sharing glue specs and mark tokens with the original. One test nests
 * boxes so deeply that copying and releasing on a small thread stack works only without native
 * recursion. The death tests expect unknown node types to end the process with an inconsistency
 * report.
 */
#include "typesetter/nodes.h"

#include <pthread.h>

#include "typesetter/equivalents.h"
#include "typesetter/memory_check.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

class NodesTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    // Read after the base class has set up, so whatever that allocates belongs to the baseline and
    // is not taken for a leak.
    vars_ = memory.allocator.variable_words_used;
    cells_ = memory.allocator.one_word_cells_used;
  }
  // Every node made since SetUp has been given back.
  void expect_all_released() {
    EXPECT_EQ(memory.allocator.variable_words_used, vars_);
    EXPECT_EQ(memory.allocator.one_word_cells_used, cells_);
  }
  static Pointer char_node(int font, int c) {
    const Pointer p = alloc_word();
    set_char_font(p, font);
    set_char_code(p, c);
    return p;
  }
  // Joins the nodes in the order given and returns the first, or NULL_POINTER for no nodes. The
  // last node's link is not written, so it must already end the list.
  static Pointer chain(std::initializer_list<Pointer> nodes) {
    Pointer head = NULL_POINTER, tail = NULL_POINTER;
    for (Pointer p : nodes) {
      if (head == NULL_POINTER) head = p; else set_link(tail, p);
      tail = p;
    }
    return head;
  }
  static Pointer token_list(int n) {  // reference cell and n tokens
    const Pointer ref = alloc_word();
    // NULL_POINTER is the count for a single owner. With n = 3 the cells after this one hold 865,
    // 866 and 867.
    set_token_ref_count(ref, NULL_POINTER);
    Pointer tail = ref;
    for (int k = 0; k < n; ++k) {
      const Pointer c = alloc_word();
      set_info(c, 3 * 256 + 'a' + k);
      set_link(tail, c);
      tail = c;
    }
    return ref;
  }
  int32_t vars_ = 0, cells_ = 0;
};

// Compares two lists node by node, word by word except for the pointers they own.
void expect_same_list(Pointer a, Pointer b) {
  // The loop ends with the shorter list; the two checks after it then fail if the other still has
  // nodes. The ASSERT macros return only from the current call, so a caller higher up in the
  // recursion carries on after a failure.
  while (a != NULL_POINTER && b != NULL_POINTER) {
    ASSERT_NE(a, b);
    // Asked before the type is read, because a character node is a single word holding font and
    // code and has no type field.
    if (is_char_node(a)) {
      ASSERT_TRUE(is_char_node(b));
      EXPECT_EQ(char_font(a), char_font(b));
      EXPECT_EQ(char_code(a), char_code(b));
    } else {
      ASSERT_EQ(zav::type(a), zav::type(b));
      EXPECT_EQ(subtype(a), subtype(b));
      switch (zav::type(a)) {
        case NODE_HBOX:
        case NODE_VBOX:
          EXPECT_EQ(width(a), width(b));
          EXPECT_EQ(height(a), height(b));
          EXPECT_EQ(glue_ratio(a), glue_ratio(b));
          expect_same_list(list(a), list(b));
          break;
        case NODE_GLUE:
          EXPECT_EQ(glue_spec(a), glue_spec(b));  // shared
          expect_same_list(leader_box(a), leader_box(b));
          break;
        case NODE_DISCRETIONARY:
          expect_same_list(before_break(a), before_break(b));
          expect_same_list(after_break(a), after_break(b));
          break;
        case NODE_LIGATURE:
          EXPECT_EQ(char_code(lig_char(a)), char_code(lig_char(b)));
          expect_same_list(lig_list(a), lig_list(b));
          break;
        case NODE_MARK:
          EXPECT_EQ(mark_tokens(a), mark_tokens(b));  // shared
          break;
        case NODE_KERN:
        case NODE_RULE:
          EXPECT_EQ(width(a), width(b));
          break;
        // The remaining types, penalties among them, are compared by type and subtype alone.
        default:
          break;
      }
    }
    a = link(a);
    b = link(b);
  }
  EXPECT_EQ(a, NULL_POINTER);
  EXPECT_EQ(b, NULL_POINTER);
}

TEST_F(NodesTest, ConstructorsFillTheirFields) {
  const Pointer box = make_empty_box();
  EXPECT_EQ(zav::type(box), NODE_HBOX);
  // The bitwise OR is zero only if all four dimensions are zero, so one check covers them.
  EXPECT_EQ(width(box) | depth(box) | height(box) | shift(box), 0);
  EXPECT_EQ(list(box), NULL_POINTER);
  EXPECT_EQ(glue_sign(box), SET_SIGN_NONE);
  EXPECT_EQ(glue_ratio(box), GlueRatio(0, 65536));
  const Pointer rule = make_rule();
  // The literal, -1073741824, pins the stored value itself, where the next two checks go by the
  // constant's name.
  EXPECT_EQ(width(rule), -(1 << 30));
  EXPECT_EQ(depth(rule), RUNNING_DIMEN);
  EXPECT_EQ(height(rule), RUNNING_DIMEN);
  const Pointer kern = make_kern(-65536);
  EXPECT_EQ(subtype(kern), NODE_KERN_FONT);
  EXPECT_EQ(width(kern), -65536);
  const Pointer pen = make_penalty(-10000);
  EXPECT_EQ(penalty(pen), -10000);
  const Pointer shift_node = make_math_shift(3, NODE_MATH_AFTER);
  EXPECT_EQ(subtype(shift_node), NODE_MATH_AFTER);
  EXPECT_EQ(width(shift_node), 3);
  const Pointer lig = make_ligature(7, 'f', NULL_POINTER);
  EXPECT_EQ(char_font(lig_char(lig)), 7);
  EXPECT_EQ(char_code(lig_char(lig)), 'f');
  // Checked before chain() joins the nodes, since joining overwrites five of these six links.
  for (Pointer p : {box, rule, kern, pen, shift_node, lig}) EXPECT_EQ(link(p), NULL_POINTER);
  release_node_list(chain({box, rule, kern, pen, shift_node, lig}));
  expect_all_released();
}

TEST_F(NodesTest, ParameterGlueSharesOrCopiesTheParameter) {
  const Pointer spec = copy_glue_spec(LOC_GLUE_INF1);
  set_width(spec, 5 * 65536);
  // The entry takes over the test's own reference without raising the count, which is why one glue
  // node brings it to 1 below.
  set_entry_value(EQ_GLUE_PARAMS + GPAR_BASELINE, spec);
  const Pointer shared = make_param_glue(GPAR_BASELINE);
  // The subtype is the parameter number plus one, so glue from parameter 0 still differs from a
  // subtype of 0.
  EXPECT_EQ(subtype(shared), GPAR_BASELINE + 1);
  EXPECT_EQ(glue_spec(shared), spec);
  EXPECT_EQ(glue_ref_count(spec), 1);
  const Pointer own = make_private_param_glue(GPAR_BASELINE);
  EXPECT_NE(glue_spec(own), spec);
  // The new spec is also left in memory.scratch_pointer; append_with_interline depends on this to
  // set the width of the glue it has just made.
  EXPECT_EQ(glue_spec(own), memory.scratch_pointer);
  EXPECT_EQ(glue_ref_count(memory.scratch_pointer), NULL_POINTER);
  EXPECT_EQ(width(memory.scratch_pointer), 5 * 65536);
  EXPECT_EQ(stretch_order(memory.scratch_pointer), ORDER_FIL);
  EXPECT_EQ(glue_ref_count(spec), 1);
  // Frees the private spec with its node but only lowers the count of the shared one, which the
  // test still owns.
  release_node_list(chain({shared, own}));
  EXPECT_EQ(glue_ref_count(spec), NULL_POINTER);
  glue_spec_release(spec);
  expect_all_released();
}

TEST_F(NodesTest, GlueSpecReleasedWhenItsLastReferenceGoes) {
  // With 0 extra references the first release frees the spec; with 2, the first two must leave it
  // alone and the third frees it.
  for (int refs : {0, 2}) {
    const Pointer spec = copy_glue_spec(LOC_GLUE_ZERO);
    for (int k = 0; k < refs; ++k) glue_spec_add_ref(spec);
    for (int k = 0; k < refs; ++k) {
      glue_spec_release(spec);
      EXPECT_FALSE(is_free_block(spec));
    }
    glue_spec_release(spec);
    EXPECT_TRUE(is_free_block(spec)) << refs;
  }
  expect_all_released();
}

TEST_F(NodesTest, CopyOfABoxIsDeepAndSharesGlueAndMarks) {
  const Pointer spec = copy_glue_spec(LOC_GLUE_INF1);
  const Pointer marks = token_list(3);
  const Pointer inner = make_empty_box();
  set_type(inner, NODE_VBOX);
  set_list(inner, chain({char_node(1, 'x'), make_kern(9)}));
  const Pointer disc = make_discretionary();
  set_before_break(disc, char_node(1, '-'));
  set_after_break(disc, char_node(2, 'k'));
  const Pointer mark = alloc_node(NODE_SMALL_SIZE);
  set_type(mark, NODE_MARK);
  set_subtype(mark, 0);
  // The mark node becomes the only owner of the tokens, so releasing the outer box must free them
  // too.
  set_mark_tokens(mark, marks);
  const Pointer leaders = make_glue(spec);
  set_subtype(leaders, NODE_GLUE_CENTERED_LEADERS);
  set_leader_box(leaders, make_rule());
  const Pointer outer = make_empty_box();
  set_width(outer, 100);
  set_glue_ratio(outer, GlueRatio(1, 3));
  set_list(outer, chain({char_node(1, 'a'), make_glue(spec), inner, disc, mark, leaders,
                         make_ligature(1, 'f', chain({char_node(1, 'f'), char_node(1, 'i')})),
                         make_penalty(50)}));
  EXPECT_EQ(glue_ref_count(spec), 2);  // the test and two glue nodes own it
  // Taken while the original is still alive, so releasing the copy must bring the counts back to
  // exactly these values.
  const int32_t vars = memory.allocator.variable_words_used, cells = memory.allocator.one_word_cells_used;

  const Pointer copy = duplicate_node_list(outer);
  expect_same_list(outer, copy);
  // The copy has two more glue nodes on the same spec, 2 + 2 = 4, and one more mark on the same
  // tokens, which raises their count from NULL_POINTER to 1.
  EXPECT_EQ(glue_ref_count(spec), 4);
  EXPECT_EQ(token_ref_count(marks), 1);

  release_node_list(copy);
  EXPECT_EQ(memory.allocator.variable_words_used, vars);
  EXPECT_EQ(memory.allocator.one_word_cells_used, cells);
  EXPECT_EQ(glue_ref_count(spec), 2);
  EXPECT_EQ(token_ref_count(marks), NULL_POINTER);
  // Guards against a copy whose release damages nodes of the original.
  EXPECT_EQ(char_code(list(outer)), 'a');
  EXPECT_EQ(width(outer), 100);

  release_node_list(outer);
  EXPECT_EQ(glue_ref_count(spec), NULL_POINTER);
  glue_spec_release(spec);
  expect_all_released();
}

// Runs f on a thread whose stack is far too small for one native call per nesting level.
void on_small_stack(void (*f)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // Only a lambda without captures converts to the plain function pointer passed here, so callers
  // hand their lists over in globals. The join below makes the results visible before this
  // function returns.
  ASSERT_EQ(pthread_create(&thread, &attr, [](void* g) -> void* {
    reinterpret_cast<void (*)()>(g)();
    return nullptr;
  }, reinterpret_cast<void*>(f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A stack of 262144 bytes leaves about 21 bytes for each of 12000 levels, less than a native call
// needs.
constexpr int NESTING = 12000;
Pointer nested_boxes;
Pointer nested_copy;

TEST_F(NodesTest, BoxesNestedWithoutLimitAreCopiedAndReleasedWithoutNativeRecursion) {
  // Each box holds a character and the next box, with a discretionary beside the innermost.
  Pointer inner = make_discretionary();
  set_before_break(inner, char_node(1, '-'));
  for (int k = 0; k < NESTING; ++k) {
    const Pointer box = make_empty_box();
    // Width and character identify the level: the innermost box has width 0 and 'a', the outermost
    // 11999 and 'n', as 11999 % 26 is 13.
    set_width(box, k);
    set_list(box, chain({char_node(1, 'a' + k % 26), inner}));
    inner = box;
  }
  nested_boxes = inner;
  on_small_stack([] { nested_copy = duplicate_node_list(nested_boxes); });
  Pointer p = nested_boxes, q = nested_copy;
  // Walks from the outermost box inwards in a loop, since expect_same_list would call itself once
  // per level. Each box's list starts with its character, whose link leads to the next box, and
  // after the last step both pointers stand at the discretionaries.
  for (int k = NESTING - 1; k >= 0; --k) {
    ASSERT_NE(p, q);
    ASSERT_EQ(zav::type(q), NODE_HBOX);
    ASSERT_EQ(width(q), k);
    ASSERT_EQ(char_code(list(q)), 'a' + k % 26);
    p = link(list(p));
    q = link(list(q));
  }
  ASSERT_EQ(zav::type(q), NODE_DISCRETIONARY);
  EXPECT_EQ(char_code(before_break(q)), '-');
  EXPECT_NE(before_break(q), before_break(p));
  on_small_stack([] {
    release_node_list(nested_copy);
    release_node_list(nested_boxes);
  });
  expect_all_released();
}

TEST_F(NodesTest, AtomsReleaseOnlyTheFieldsThatHoldLists) {
  const Pointer atom = alloc_node(NODE_ATOM_SIZE);
  set_type(atom, ATOM_ORD);
  set_subtype(atom, 0);
  // A math text character: family 1 and character 'a' occupy the bytes of `info`.
  mem_word(nucleus(atom)) = MemoryWord{};
  // The kind tells release that this word holds no list. If it were ignored, the family and
  // character would be followed as a pointer.
  set_field_kind(nucleus(atom), FIELD_MATH_TEXT_CHAR);
  set_field_family(nucleus(atom), 1);
  set_field_char(nucleus(atom), 'a');
  mem_word(superscript(atom)) = MemoryWord{};
  set_field_kind(superscript(atom), FIELD_SUB_LIST);
  set_field_list(superscript(atom), char_node(1, '2'));
  mem_word(subscript(atom)) = MemoryWord{};
  set_field_kind(subscript(atom), FIELD_SUB_BOX);
  set_field_list(subscript(atom), make_empty_box());
  const Pointer accent = alloc_node(NODE_ACCENT_SIZE);
  // Cleared before the type is set, since clearing afterwards would erase it. Fields the test does
  // not fill stay zero.
  for (int k = 0; k < NODE_ACCENT_SIZE; ++k) mem_word(accent + k) = MemoryWord{};
  set_type(accent, ATOM_ACCENT);
  set_field_kind(accent_field(accent), FIELD_MATH_CHAR);
  set_field_family(accent_field(accent), 2);
  set_field_char(accent_field(accent), 'b');
  set_link(atom, accent);
  release_node_list(atom);
  expect_all_released();
}

class NodesDeathTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    interaction_mode = INTERACT_SCROLL;
  }
};

TEST_F(NodesDeathTest, UnknownExtensionsAndMathNodesStopTheRun) {
  const Pointer ext = alloc_node(NODE_WRITE_SIZE);
  set_type(ext, NODE_EXTENSION);
  set_subtype(ext, 9);
  set_link(ext, NULL_POINTER);
  auto release_it = [ext] {
    // EXPECT_EXIT matches its pattern against the standard error stream only, so the report has to
    // be sent there.
    runtime::terminal_out = stderr;
    release_node_list(ext);
  };
  // The statement runs in a child process, so the parent's node is untouched and can serve for the
  // copying check too.
  EXPECT_EXIT(release_it(), testing::ExitedWithCode(1), "inconsistency.*\\(releasing a list\\)");
  auto copy_it = [ext] {
    runtime::terminal_out = stderr;
    duplicate_node_list(ext);
  };
  EXPECT_EXIT(copy_it(), testing::ExitedWithCode(1), "inconsistency.*\\(copying a list\\)");
  const Pointer style = alloc_node(NODE_STYLE_SIZE);
  set_type(style, NODE_STYLE);
  set_link(style, NULL_POINTER);
  auto copy_style = [style] {
    runtime::terminal_out = stderr;
    duplicate_node_list(style);
  };
  EXPECT_EXIT(copy_style(), testing::ExitedWithCode(1), "\\(copying a list\\)");
  // The same node is retyped, so that release meets a type it does not know.
  set_type(style, 40);
  auto release_unknown = [style] {
    runtime::terminal_out = stderr;
    release_node_list(style);
  };
  EXPECT_EXIT(release_unknown(), testing::ExitedWithCode(1), "\\(releasing a list\\)");
}

}  // namespace
}  // namespace zav
