// Pages built from nodes, shipped into a page file in memory and read back with dvidump's
// decoder (written apart from the writer).
#include "typesetter/dvi_output.h"

#include <string>
#include <vector>

#include "tools/dvidump_decode.h"
#include "typesetter/equivalents.h"
#include "typesetter/nodes.h"
#include "typesetter/test_support.h"

namespace zav {
namespace {

// One point is 65536 scaled units, so 5 * PT appears as 327680 in the decoded lines below.
constexpr Fixed16 PT = FIXED_ONE;

// Fixture for tests that build a node list by hand, ship it, then finish the file and compare its
// decoded text. GoogleTest makes a new fixture object for each test, so `sink_` starts empty each
// time; a test that ships several files must reset the writer and the sink itself.
class DviTest : public TypesetterTest {
 protected:
  void SetUp() override {
    TypesetterTest::SetUp();
    // The date and time end up in the preamble comment, so they are pinned to keep the bytes
    // reproducible. Time is in minutes since midnight: 3 * 60 + 4 = 184 is printed as 0304.
    set_int_par(IPAR_DATE_YEAR, 2026);
    set_int_par(IPAR_DATE_MONTH, 1);
    set_int_par(IPAR_DATE_DAY, 2);
    set_int_par(IPAR_TIME_MINUTES, 3 * 60 + 4);
    attach_dvi_sink(&sink_, make_string("page.dvi"));
  }
  static void define_font(int f) {
    // The checksum 0x01020304 is what the decoder prints as 16909060, and 10 * PT as 655360. 'A'
    // is the only character given metrics.
    define_test_font(f, 0x01020304u, 10 * PT, 10 * PT, "f" + std::to_string(f), {{'A', 5 * PT, 0, 0}});
  }
  static Pointer chr(int f, int c) {
    const Pointer p = alloc_word();
    set_char_font(p, f);
    set_char_code(p, c);
    set_link(p, NULL_POINTER);
    return p;
  }
  static Pointer rule(Fixed16 h, Fixed16 d, Fixed16 w) {
    const Pointer r = make_rule();
    set_height(r, h);
    set_depth(r, d);
    set_width(r, w);
    return r;
  }
  // Joins lists, not just single nodes: after each element the inner loop walks to that element's
  // last node, so the next one is linked behind the whole run. Elements must not be null, because
  // the link of each is read.
  static Pointer chain(std::initializer_list<Pointer> nodes) {
    Pointer head = NULL_POINTER, tail = NULL_POINTER;
    for (Pointer p : nodes) {
      if (head == NULL_POINTER) head = p; else set_link(tail, p);
      tail = p;
      while (link(tail) != NULL_POINTER) tail = link(tail);
    }
    return head;
  }
  // The sizes are taken as given and not computed from `items`; a test sets only those that matter
  // to the positions it checks. Shipping the box frees it together with its contents, so a box can
  // be shipped once.
  static Pointer hbox(Pointer items, Fixed16 w = 0, Fixed16 h = 0, Fixed16 d = 0) {
    const Pointer b = make_empty_box();
    set_list(b, items);
    set_width(b, w);
    set_height(b, h);
    set_depth(b, d);
    return b;
  }
  // A token list with its reference cell: `n` copies of the other character c.
  static Pointer tokens(int n, int c) {
    const Pointer ref = alloc_word();
    set_token_ref_count(ref, 0);
    Pointer tail = ref;
    for (int k = 0; k < n; ++k) {
      const Pointer t = alloc_word();
      // A token is category * 256 + character code, with category 12 for "other": 'a' (97) becomes
      // 3072 + 97 = 3169.
      set_info(t, 256 * 12 + c);
      set_link(tail, t);
      tail = t;
    }
    set_link(tail, NULL_POINTER);
    return ref;
  }
  static Pointer extension(int kind, int32_t stream, Pointer toks) {
    // Specials and writes share this node size here; a special is given stream 0, as only its
    // tokens matter.
    const Pointer p = alloc_node(NODE_WRITE_SIZE);
    set_type(p, NODE_EXTENSION);
    set_subtype(p, kind);
    set_link(p, NULL_POINTER);
    set_ext_stream(p, stream);
    set_ext_tokens(p, toks);
    return p;
  }
  // Finishes the file and decodes it; the lines between the first bop and its eop.
  std::string page_lines() {
    // Finishing comes first because the postamble must be in the sink before the decoder will
    // accept the file. Call this once per file, after the last page is shipped.
    finish_dvi();
    const dvidump::Decoded d = dvidump::decode(sink_.bytes);
    EXPECT_TRUE(d.ok) << d.fault << "\n" << d.text;
    const size_t from = d.text.find(": bop");
    const size_t line_end = d.text.find('\n', from) + 1;
    // `to` is the start of the eop line. For a page without commands it equals `line_end`, so the
    // loop is skipped and the result is empty.
    const size_t to = d.text.rfind('\n', d.text.find(": eop", from)) + 1;
    std::string lines;
    for (size_t k = line_end; k < to;) {  // drop the offsets
      const size_t e = d.text.find('\n', k);
      const std::string one = d.text.substr(k, e - k);
      lines += one.substr(one.find(": ") + 2) + "\n";
      k = e + 1;
    }
    return lines;
  }
  runtime::MemorySink sink_;
};

TEST_F(DviTest, EmptyPageExactBytes) {
  // Count register 0 supplies both the "[1]" on the terminal and the first of the ten counts in
  // the bop command.
  set_entry_word(EQ_COUNT_REGISTERS, 1);
  ship_page(hbox(NULL_POINTER));
  // terminal() hands back only what was printed since its last call, which is why the closing
  // message is later compared without "[1]".
  EXPECT_EQ(terminal(), "[1]");
  finish_dvi();
  // Preamble: opcode 247, identification 2, then three big-endian numbers: 25400000 (1, 131, 146,
  // 192), 473628672 (28, 59, 0, 0) and magnification 1000 (3 * 256 + 232).
  std::vector<uint8_t> want = {247, 2, 1, 131, 146, 192, 28, 59, 0, 0, 0, 0, 3, 232};
  const std::string comment = " Zav output 2026.01.02:0304";
  want.push_back(static_cast<uint8_t>(comment.size()));
  want.insert(want.end(), comment.begin(), comment.end());
  // The comment has 27 bytes, so bop lies at 14 + 1 + 27 = 42. Offsets this small fit one byte,
  // which lets the pointers below be written as three zeros and a byte.
  const uint8_t bop = static_cast<uint8_t>(want.size());
  want.push_back(139);
  want.insert(want.end(), {0, 0, 0, 1});
  // Nine more counts of four bytes each, all zero; the next four bytes are -1, as there is no
  // earlier page to point back to.
  want.insert(want.end(), 36, 0);
  want.insert(want.end(), {255, 255, 255, 255, 140});
  const uint8_t post = static_cast<uint8_t>(want.size());
  want.insert(want.end(), {248, 0, 0, 0, bop, 1, 131, 146, 192, 28, 59, 0, 0, 0, 0, 3, 232});
  // Two four-byte page sizes, a two-byte stack depth and a two-byte page count of 1, followed by
  // post_post with the offset of the postamble (88) and the identification byte.
  want.insert(want.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 249, 0, 0, 0, post, 2});
  // Four to seven bytes 223 make the length a multiple of four.
  want.insert(want.end(), 4 + (4 - want.size() % 4) % 4, 223);
  // The content ends at 123 bytes, so the padding is 4 + 1 = 5 bytes and the file is 128 bytes
  // long.
  EXPECT_EQ(sink_.bytes, want);
  EXPECT_EQ(terminal(), "\nOutput written on page.dvi (1 page, " + std::to_string(want.size()) + " bytes).");
}

TEST_F(DviTest, PageCountersShowTheCountsUpToTheLastNonZero) {
  struct Case {
    std::vector<int32_t> counts;
    const char* shown;
  } cases[] = {{{1, 0, 0, 0, 5}, "[1.0.0.0.5]"}, {{-2}, " [-2]"}, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, " [0.0.0.0.0.0.0.0.0.7]"}};
  for (const Case& c : cases) {
    // All ten registers are set for each case, so that nothing is left over from the case before.
    for (int k = 0; k < 10; ++k)
      set_entry_word(EQ_COUNT_REGISTERS + k, k < static_cast<int>(c.counts.size()) ? c.counts[k] : 0);
    ship_page(hbox(NULL_POINTER));
    EXPECT_EQ(terminal(), c.shown);
  }
  // The comma operator makes finish_dvi run before the sink is decoded. The bop holds all ten
  // counts, even though the terminal showed only -2.
  const std::string all = (finish_dvi(), dvidump::decode(sink_.bytes).text);
  EXPECT_NE(all.find(": bop -2 0 0 0 0 0 0 0 0 0 prev="), std::string::npos) << all;
}

// The horizontal movement lines of a page: each kern in `kerns` is followed by a rule of width
// 1sp, so that every kern needs a movement of its own.
std::string right_moves_of(const std::string& lines) {
  std::string moves;
  for (size_t k = 0; k < lines.size();) {
    const size_t e = lines.find('\n', k);
    const std::string one = lines.substr(k, e - k);
    // An xxx line would also match the test for 'x', so pages passed through here must hold no
    // specials.
    if (one.rfind("right", 0) == 0 || one[0] == 'w' || one[0] == 'x') moves += one + "\n";
    k = e + 1;
  }
  return moves;
}

// A plain movement is rewritten as w or x once its distance recurs. With 5, 7, 5, 7 the second 5
// claims w; the 7 lying between the two must leave w alone and so becomes x. With 5, 7, 7 the 5 is
// not repeated and stays right3.
TEST_F(DviTest, RepeatedMovementsUseTheRegisters) {
  struct Case {
    std::vector<Fixed16> kerns;
    std::vector<std::string> moves;
  } cases[] = {
      {{5 * PT, 5 * PT, 5 * PT}, {"w3 327680", "w0 (327680)", "w0 (327680)"}},
      {{5 * PT, 7 * PT, 5 * PT, 7 * PT}, {"w3 327680", "x3 458752", "w0 (327680)", "x0 (458752)"}},
      {{5 * PT, 7 * PT, 7 * PT}, {"right3 327680", "w3 458752", "w0 (458752)"}},
  };
  for (const Case& c : cases) {
    // page_lines has finished the previous file, so each case needs a new writer state. The sink
    // is attached after the reset, since the reset leaves no file open.
    init_dvi_output();
    sink_.bytes.clear();
    attach_dvi_sink(&sink_, make_string("page.dvi"));
    Pointer items = NULL_POINTER;
    // Built from the last kern to the first, because each pair is put in front of the list so far.
    for (auto k = c.kerns.rbegin(); k != c.kerns.rend(); ++k) {
      const Pointer kern = make_kern(*k);
      set_link(kern, rule(PT, 0, 1));
      set_link(link(kern), items);
      items = kern;
    }
    ship_page(hbox(items, 0, PT));
    const std::string moves = right_moves_of(page_lines());
    std::string want;
    int64_t h = 0;
    for (size_t k = 0; k < c.moves.size(); ++k) {
      h += c.kerns[k];
      // The first horizontal move precedes the move down to the baseline, hence v=0 only there;
      // the box height of 1pt gives 65536 afterwards. The rule adds 1 to h: two 5pt kerns end at
      // 327680 + 1 + 327680 = 655361.
      want += c.moves[k] + "  h=" + std::to_string(h) + (k == 0 ? " v=0\n" : " v=65536\n");
      h += 1;
    }
    EXPECT_EQ(moves, want);
  }
}

TEST_F(DviTest, MovementWidthsAtTheByteBoundaries) {
  // The ranges are symmetric: one byte serves up to 127 either way, so -128 takes two bytes
  // although a signed byte could hold it. The same holds for -32768 and -8388608. No distance
  // occurs twice, which keeps the registers out of play.
  const int32_t amounts[] = {127, 128, -127, -128, 32767, 32768, -32768, 8388607, 8388608, -8388608};
  const char* names[] = {"right1", "right2", "right1", "right2", "right2", "right3", "right3", "right3", "right4", "right4"};
  Pointer items = NULL_POINTER;
  for (int k = 9; k >= 0; --k) {
    const Pointer kern = make_kern(amounts[k]);
    set_link(kern, rule(PT, 0, 1));
    set_link(link(kern), items);
    items = kern;
  }
  ship_page(hbox(items, 0, PT));
  std::string want;
  int64_t h = 0;
  for (int k = 0; k < 10; ++k) {
    h += amounts[k];
    want += std::string(names[k]) + " " + std::to_string(amounts[k]) + "  h=" + std::to_string(h) +
            (k == 0 ? " v=0\n" : " v=65536\n");
    h += 1;
  }
  EXPECT_EQ(right_moves_of(page_lines()), want);
}

TEST_F(DviTest, FontsSixtyFourAndSixtyFiveTakeTheirOpcodes) {
  define_font(64);
  define_font(65);
  // The file numbers fonts from zero, so font 64 is 63, the last with a one-byte selection opcode,
  // and font 65 needs fnt1. Returning to font 64 selects it without a second definition. Code 200
  // is above 127 and therefore needs set1.
  ship_page(hbox(chain({chr(64, 'A'), chr(65, 'A'), chr(64, 200)}), 0, PT));
  const std::string lines = page_lines();
  EXPECT_NE(lines.find("fnt_def1 63 check=16909060 size=655360 design=655360 \"f64\"\nfnt_num_63\nset_char 65"), std::string::npos) << lines;
  EXPECT_NE(lines.find("fnt_def1 64 check=16909060 size=655360 design=655360 \"f65\"\nfnt1 64\nset_char 65"), std::string::npos) << lines;
  EXPECT_NE(lines.find("fnt_num_63\nset1 200"), std::string::npos) << lines;
  // Both definitions again in the postamble, the last font first.
  const std::string all = dvidump::decode(sink_.bytes).text;
  // Searching from the postamble onwards skips the definitions made within the page.
  const size_t post = all.find(": post ");
  EXPECT_LT(all.find("fnt_def1 64", post), all.find("fnt_def1 63", post));
}

TEST_F(DviTest, SpecialsOf255And256Characters) {
  // The length of xxx1 is a single byte, so 255 is the longest special it can carry; one character
  // more switches to xxx4 with its four-byte length.
  ship_page(hbox(chain({extension(NODE_EXT_SPECIAL, 0, tokens(255, 'a')),
                        extension(NODE_EXT_SPECIAL, 0, tokens(256, 'b'))})));
  const std::string lines = page_lines();
  EXPECT_NE(lines.find("xxx1 255 \"" + std::string(255, 'a') + "\""), std::string::npos);
  EXPECT_NE(lines.find("xxx4 256 \"" + std::string(256, 'b') + "\""), std::string::npos);
}

TEST_F(DviTest, WritesAreCarriedOutAtShippingButNeverInsideLeaders) {
  // A leader box holding a write to the terminal, repeated three times over 100pt; and a write
  // of the page itself.
  const Pointer leader = hbox(chain({rule(PT, 0, 30 * PT), extension(NODE_EXT_WRITE, 17, tokens(3, 'x'))}), 30 * PT, PT);
  const Pointer spec = copy_glue_spec(LOC_GLUE_ZERO);
  // 100pt holds three boxes of 30pt, with 10pt left over.
  set_width(spec, 100 * PT);
  const Pointer g = make_glue(spec);
  glue_spec_release(spec);
  set_subtype(g, NODE_GLUE_ALIGNED_LEADERS);
  set_leader_box(g, leader);
  ship_page(hbox(chain({g, extension(NODE_EXT_WRITE, 17, tokens(2, 'y'))}), 100 * PT, PT));
  // The y line falls between the brackets because the write runs while the page is being output.
  // No x appears, although the leader box is output three times.
  EXPECT_EQ(terminal(), "[0\nyy\n]");
  const std::string lines = page_lines();
  size_t rules = 0;
  for (size_t at = lines.find("set_rule"); at != std::string::npos; at = lines.find("set_rule", at + 1)) ++rules;
  EXPECT_EQ(rules, 3u) << lines;
  // The three boxes start at 0, 30 and 60pt.
  EXPECT_NE(lines.find("push  h=0 "), std::string::npos) << lines;
  EXPECT_NE(lines.find("push  h=1966080 "), std::string::npos) << lines;
  EXPECT_NE(lines.find("push  h=3932160 "), std::string::npos) << lines;
}

TEST_F(DviTest, VoidBoxAndVoidLeadersDoNothing) {
  // A null box writes not even a preamble or bop, so the page shipped below is the first in the
  // file.
  ship_page(NULL_POINTER);
  EXPECT_EQ(terminal(), "");
  EXPECT_EQ(dvi.pages_written, 0);
  // Leaders without a box are plain glue.
  const Pointer g = make_glue(LOC_GLUE_INF1);
  set_subtype(g, NODE_GLUE_CENTERED_LEADERS);
  ship_page(hbox(chain({g, rule(PT, 0, PT)})));
  // The rule starts at h=0 with no movement before it: this glue adds no width in a box whose glue
  // has not been stretched.
  EXPECT_EQ(page_lines(), "set_rule height=65536 width=65536  h=65536 v=0\n");
}

TEST_F(DviTest, DeeplyNestedBoxesAreOutput) {
  Pointer b = hbox(rule(PT, 0, PT), PT, PT);
  // The page box is at level 0, so 30000 wrappers put the innermost box at level 30000. The depth
  // exercises the explicit frame stack, and it still fits the two-byte field of the postamble.
  for (int k = 0; k < 30000; ++k) b = hbox(b, PT, PT);
  ship_page(b);
  finish_dvi();
  const dvidump::Decoded d = dvidump::decode(sink_.bytes);
  EXPECT_TRUE(d.ok) << d.fault;
  EXPECT_EQ(dvi.max_push_level, 30000);
}

TEST_F(DviTest, AFailedWriteOfThePageFileEndsTheRun) {
  // The block runs in a child process, so its exit and the replaced sink do not affect this one.
  // The second string is matched against the child's error output.
  EXPECT_EXIT(
      {
        runtime::FaultySink faulty(100);
        attach_dvi_sink(&faulty, make_string("page.dvi"));
        ship_page(hbox(NULL_POINTER));
        finish_dvi();
      },
      testing::ExitedWithCode(1), "dvi file");
}

TEST_F(DviTest, DvidumpRefusesMalformedFiles) {
  ship_page(hbox(chain({make_kern(PT), rule(PT, 0, PT)}), 0, PT));
  finish_dvi();
  const std::vector<uint8_t> good = sink_.bytes;
  // The damaged copies prove something only if the file they come from is accepted.
  ASSERT_TRUE(dvidump::decode(good).ok);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* fault;
  };
  // The bop starts at 42 and is 45 bytes long, so 50 bytes end inside it.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 50);
  std::vector<uint8_t> bad_id = good;
  bad_id[1] = 3;
  // Taking four bytes off a padding of four to seven leaves at most three.
  std::vector<uint8_t> no_pad(good.begin(), good.end() - 4);
  std::vector<uint8_t> undefined_op = good;
  // Byte 14 is the length of the preamble comment, so the bop follows at 15 plus that length; its
  // 45 bytes are an opcode, ten counts and the back pointer.
  const size_t bop = 15 + good[14];
  undefined_op[bop + 45] = 250;  // the first command of the page
  std::vector<uint8_t> stray_pop = good;
  stray_pop[bop + 45] = 142;
  const Case cases[] = {
      {"cut short", cut, "the file ends inside a command"},
      {"identification", bad_id, "identification byte 3 is not 2"},
      {"padding", no_pad, "padded with four to seven 223 bytes"},
      {"undefined command", undefined_op, "command 250 cannot occur inside a page"},
      {"pop without push", stray_pop, "pop without push"},
  };
  for (const Case& c : cases) {
    const dvidump::Decoded d = dvidump::decode(c.bytes);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_NE(d.fault.find(c.fault), std::string::npos) << c.what << ": " << d.fault;
  }
}

}  // namespace
}  // namespace zav
