/*
 * Gathers character dimensions, the ligature/kern program, recipes, header bytes and parameters in
 * mtr_output during the run, then turns them into the metric file. init_mtr_output must come
 * first, because the empty state is not all zeros. At the end finish_metrics has the dimensions
 * merged into tables and the design size and check sum settled, then finish_program fixes the
 * program and its labels, and write_metric_bytes writes the result. The writer relies on
 * program_head and the tag values left by finish_program, so that order is fixed. The raster
 * file's postamble uses the same widths, design size and check sum.
 */
#include "fontengine/mtr_output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fontengine/errors.h"
#include "fontengine/gf_output.h"
#include "fontengine/internals.h"
#include "fontengine/print.h"
#include "fontengine/strings/mtr_output.h"
#include "fontengine/transcript.h"
#include "runtime/output_file.h"
#include "runtime/terminal_lines.h"

namespace vl {

namespace mtr = runtime::mtr;

MtrOutputState mtr_output;

void init_mtr_output() {
  mtr_output = MtrOutputState{};
  // Zero is a real step index and a real byte value, so unset entries need marks of their own:
  // NO_LABEL here and -1 for the header bytes.
  for (int32_t& s : mtr_output.skip_chain) s = NO_LABEL;
  for (int32_t j = 0; j <= HEADER_BYTE_SIZE; ++j) mtr_output.header_byte[j] = -1;
}

namespace {

constexpr Fixed16 METRIC_LIMIT = 2048 * FIXED_ONE;  // dimensions stay below this magnitude
constexpr Fixed16 DEFAULT_DESIGN_SIZE = 128 * FIXED_ONE;
// Has to stay above mtr::SKIP_STOP: by that test cancel_unsound passes over such steps and drops
// labels that start on one.
constexpr int32_t STEP_ILLEGAL_SKIP = 129;

// Widening to 64 bits first lets the most negative 32-bit value be negated without overflow.
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

void put_code(int32_t c) {
  if (c >= 33 && c <= 126) {
    put_char(c);
  } else {
    put_string(msg::TAG_CODE);
    put_integer(c);
  }
}

// A value out of range is reported and then replaced by the nearest one inside the limit with the
// same sign, so the stored magnitude stays below METRIC_LIMIT.
Fixed16 checked_metric(int k) {
  const Fixed16 v = internal(k);
  if (abs64(v) < METRIC_LIMIT) return v;
  print_error_head(msg::METRIC_TOO_BIG);
  put_string(internals.internal_name[k]);
  put_string(msg::METRIC_TOO_BIG_TAIL);
  set_help(help::METRIC_TOO_BIG);
  report_error();
  return v > 0 ? METRIC_LIMIT - 1 : -(METRIC_LIMIT - 1);
}

// Callers store the step at lig_count first and count it here. Setting step_in_statement is what
// lets lig_skip_to accept a skip and lig_table_end add a stop.
void count_step() {
  MtrOutputState& m = mtr_output;
  if (m.lig_count >= LIG_TABLE_SIZE) stop_capacity(msg::CAP_LIG_TABLE, LIG_TABLE_SIZE);
  ++m.lig_count;
  m.step_in_statement = true;
}

// Turns the chain of waiting steps that ends at `latest` into stops.
void cancel_skip_chain(int32_t latest) {
  MtrOutputState& m = mtr_output;
  int32_t p = latest;
  while (p != NO_LABEL && p >= 0) {
    // A waiting step's skip holds the distance back to the older one, so it is read before the
    // stop overwrites it. With steps 5 and 9 waiting, steps[9].skip is 4 and steps[5].skip is 0,
    // which ends the walk.
    const int32_t back = m.steps[p].skip;
    m.steps[p].skip = mtr::SKIP_STOP;
    if (back == 0) break;
    p = p - back;  // the older waiting step
  }
}

// Values: collecting the distinct values of one table in increasing order.
struct ValueList {
  // There are 256 codes, so at most 256 distinct values, and the shifting in find_or_insert stays
  // inside the array.
  Fixed16 v[257];
  int32_t n = 0;
  int32_t find_or_insert(Fixed16 x) {
    int32_t k = 0;
    while (k < n && v[k] < x) ++k;
    if (k < n && v[k] == x) return k;
    for (int32_t j = n; j > k; --j) v[j] = v[j - 1];
    v[k] = x;
    ++n;
    return k;
  }
  int32_t index_of(Fixed16 x) const {
    for (int32_t k = 0; k < n; ++k)
      if (v[k] == x) return k;
    return -1;
  }
};

// The number of groups when each takes the values within d of its first; max_shift gets the
// least distance from a group's first value to the first value after it.
int32_t count_groups(const Fixed16* v, int32_t n, int64_t d, int64_t& max_shift) {
  int32_t groups = 0;
  max_shift = int64_t{1} << 40;
  int32_t k = 0;
  while (k < n) {
    // With values 0, 3, 10 and d = 3 the groups are {0, 3} and {10}, and max_shift becomes 10, the
    // smallest d at which a group would take in one more value.
    const int64_t l = v[k];
    ++groups;
    while (k < n && v[k] <= l + d) ++k;
    // The last group has no value after it; 2^30 serves as a distant one, so that its distance
    // does not hide a real gap.
    const int64_t next = k < n ? int64_t{v[k]} : int64_t{1} << 30;
    if (next - l < max_shift) max_shift = next - l;
  }
  return groups;
}

void adjustment_warning(int k, int32_t perturbation) {
  if (perturbation < 4096) return;
  put_new_line();
  put_string(msg::ADJUST_OPEN);
  put_string(internals.internal_name[k]);
  put_string(msg::ADJUST_MID);
  put_fixed(perturbation);
  put_string(msg::ADJUST_CLOSE);
}

// Builds one table from the shipped codes' values: index[c] and table[0 .. count-1].
int32_t build_table(const Fixed16* values, bool zero_is_zero, int32_t limit, int32_t* index, Fixed16* table,
                    int internal_k) {
  MtrOutputState& m = mtr_output;
  ValueList list;
  // Zero heights, depths and italic corrections stay out of the list and use entry 0. Widths come
  // with zero_is_zero false, so even a zero width gets an index of 1 or more and stays distinct
  // from the zero word written for a code not shipped.
  for (int32_t c = m.low_code; c <= m.high_code; ++c)
    if (m.char_shipped[c] && !(zero_is_zero && values[c] == 0)) list.find_or_insert(values[c]);
  int32_t group[257];
  int32_t perturbation = 0;
  // merge_values numbers groups from 1 but stores group g at merged[g - 1]; passing table + 1 puts
  // it at table[g] and leaves entry 0 for the zero.
  const int32_t groups = merge_values(list.v, list.n, limit, group, table + 1, &perturbation);
  table[0] = 0;
  for (int32_t c = m.low_code; c <= m.high_code; ++c) {
    if (!m.char_shipped[c]) continue;
    if (zero_is_zero && values[c] == 0) {
      index[c] = 0;
    } else {
      index[c] = group[list.index_of(values[c])];
    }
  }
  adjustment_warning(internal_k, perturbation);
  return groups + 1;
}

bool shipped(int32_t c) { return c >= 0 && c <= 255 && mtr_output.char_shipped[c]; }

// Makes the state safe for the typesetter's reader: steps, recipes and chains that name
// characters not shipped are cancelled with a note, and so are labels whose program starts
// with a step that stops without acting.
void cancel_unsound(int32_t bchar) {
  MtrOutputState& m = mtr_output;
  for (int32_t j = 0; j < m.lig_count; ++j) {
    mtr::LigKernStep& s = m.steps[j];
    if (s.skip > mtr::SKIP_STOP) continue;
    // The boundary character may be matched without being shipped. When there is none, bchar is
    // -1, which no stored character byte equals.
    const bool match_ok = shipped(s.next_char) || s.next_char == bchar;
    const bool lig_ok = mtr::is_kern(s) || shipped(s.remainder);
    if (match_ok && lig_ok) continue;
    put_new_line();
    put_string(msg::STEP_CANCELLED);
    put_integer(j);
    put_string(msg::STEP_CANCELLED_TAIL);
    // Overwriting in place keeps the step count, so labels and skip distances that reach past this
    // step stay right.
    s = {STEP_ILLEGAL_SKIP, 0, 0, 0};
  }
  for (int32_t c = 0; c < 256; ++c) {
    if (m.char_tag_kind[c] != mtr::TAG_LIGKERN) continue;
    const int32_t step = m.char_tag_value[c];
    // A label may stand after the last step with no program behind it; the first test also keeps
    // the index within the compiled steps.
    if (step < m.lig_count && m.steps[step].skip <= mtr::SKIP_STOP) continue;
    if (m.char_shipped[c]) {
      put_new_line();
      put_string(msg::LABEL_CANCELLED);
      put_code(c);
      put_string(msg::LABEL_CANCELLED_TAIL);
    }
    m.char_tag_kind[c] = mtr::TAG_NONE;
  }
  if (m.boundary_label != NO_LABEL &&
      (m.boundary_label >= m.lig_count || m.steps[m.boundary_label].skip > mtr::SKIP_STOP))
    m.boundary_label = NO_LABEL;
  // Recipes with a piece not shipped go, and the later ones move down.
  int32_t kept = 0;
  // Maps old recipe numbers to new ones, with -1 for a dropped recipe: if recipe 1 of 0, 1, 2 is
  // unsound it holds 0, -1, 1. kept never passes j, so the move overwrites no recipe still to be
  // read.
  int32_t new_index[EXT_TABLE_SIZE];
  for (int32_t j = 0; j < m.ext_count; ++j) {
    const mtr::ExtRecipe& r = m.recipes[j];
    // A zero top, middle or bottom means that the piece is absent; the repeated piece has no such
    // exemption.
    const bool ok = (r.top == 0 || shipped(r.top)) && (r.middle == 0 || shipped(r.middle)) &&
                    (r.bottom == 0 || shipped(r.bottom)) && shipped(r.repeat);
    new_index[j] = ok ? kept : -1;
    if (ok) m.recipes[kept++] = r;
  }
  for (int32_t c = 0; c < 256; ++c) {
    if (m.char_tag_kind[c] != mtr::TAG_EXTENSIBLE) continue;
    const int32_t k = new_index[m.char_tag_value[c]];
    if (k >= 0) {
      m.char_tag_value[c] = k;
      continue;
    }
    if (m.char_shipped[c]) {
      put_new_line();
      put_string(msg::RECIPE_CANCELLED);
      put_code(c);
      put_string(msg::RECIPE_CANCELLED_TAIL);
    }
    m.char_tag_kind[c] = mtr::TAG_NONE;
  }
  m.ext_count = kept;
  // Chains must stay among the shipped characters and never come back.
  for (int32_t c = 0; c < 256; ++c) {
    if (m.char_tag_kind[c] != mtr::TAG_CHAIN) continue;
    bool ok = shipped(m.char_tag_value[c]);
    int32_t d = m.char_tag_value[c];
    // The bound ends walks that enter a loop not containing c. For 65 -> 66 -> 67 -> 66, code 65
    // keeps its tag; 66 loses its own when its turn comes, which breaks the loop, so 67 keeps its
    // tag too.
    for (int32_t steps = 0; ok && steps < 257; ++steps) {
      if (d == c) ok = false;
      if (!shipped(d) || m.char_tag_kind[d] != mtr::TAG_CHAIN) break;
      d = m.char_tag_value[d];
    }
    if (ok) continue;
    if (m.char_shipped[c]) {
      put_new_line();
      put_string(msg::CHAIN_CANCELLED);
      put_code(c);
      put_string(msg::CHAIN_CANCELLED_TAIL);
    }
    m.char_tag_kind[c] = mtr::TAG_NONE;
  }
}

// What write_metric_bytes needs besides the state: the program's head.
struct ProgramHead {
  int32_t bchar = -1;
  // The number of steps written in front of the compiled ones, and so the shift between an index
  // in steps and one in the file.
  int32_t offset = 0;
  bool redirected = false;
  int32_t label_top = 0;  // labels left for the redirection steps
};
ProgramHead program_head;

}  // namespace

void record_char_metrics(int32_t c) {
  MtrOutputState& m = mtr_output;
  // Codes wrap modulo 256, so 321 is recorded as 65 and the array indexes below stay in range.
  c &= 255;
  if (c < m.low_code) m.low_code = c;
  if (c > m.high_code) m.high_code = c;
  m.char_shipped[c] = true;
  gf_output.char_esc_x[c] = internal(INT_CHAR_DX);
  gf_output.char_esc_y[c] = internal(INT_CHAR_DY);
  m.metric_width[c] = checked_metric(INT_CHAR_WIDTH);
  m.metric_height[c] = checked_metric(INT_CHAR_HEIGHT);
  m.metric_depth[c] = checked_metric(INT_CHAR_DEPTH);
  m.metric_italic[c] = checked_metric(INT_CHAR_ITALIC);
}

void set_char_tag(int32_t c, mtr::Tag tag, int32_t arg) {
  MtrOutputState& m = mtr_output;
  if (m.char_tag_kind[c] != mtr::TAG_NONE) {
    print_error_head(msg::TAG_CHAR);
    put_code(c);
    put_string(msg::TAG_ALREADY);
    const int k = m.char_tag_kind[c];
    put_string(k == mtr::TAG_LIGKERN ? msg::TAG_IN_LIGTABLE : k == mtr::TAG_CHAIN ? msg::TAG_IN_LIST : msg::TAG_EXTENSIBLE);
    set_help(help::TAG_CONFLICT);
    report_error();
    return;
  }
  m.char_tag_kind[c] = tag;
  m.char_tag_value[c] = arg;
  if (tag == mtr::TAG_LIGKERN) {
    // lig_label passes the current lig_count, so labels are pushed in step order, which
    // finish_program relies on. A code is tagged once, so 256 entries after entry 0 are enough.
    ++m.label_top;
    m.labels[m.label_top] = {arg, c};
  }
}

void lig_table_begin() { mtr_output.step_in_statement = false; }

void lig_label(int32_t c) {
  MtrOutputState& m = mtr_output;
  if (c == BOUNDARY_CODE) {
    // A later boundary label replaces an earlier one without an error, unlike a second tag on a
    // character.
    m.boundary_label = m.lig_count;
  } else {
    set_char_tag(c, mtr::TAG_LIGKERN, m.lig_count);
  }
}

void lig_local_label(int32_t c) {
  MtrOutputState& m = mtr_output;
  if (m.skip_chain[c] == NO_LABEL) return;
  int32_t p = m.skip_chain[c];
  m.skip_chain[c] = NO_LABEL;
  // Walk the chain back through the old skips; each step gets its distance to here.
  for (;;) {
    const int32_t back = m.steps[p].skip;
    // With step 5 waiting and 8 steps compiled the distance is 2: steps 6 and 7 are passed over.
    const int32_t distance = m.lig_count - p - 1;
    // Older steps of the chain are farther away still, so the rest of the chain is cancelled with
    // this one; newer steps already have their distances and keep them.
    if (distance >= 128) {
      print_error_head(msg::SKIP_TOO_FAR);
      set_help(help::SKIP_TOO_FAR);
      report_error();
      m.steps[p].skip = back;
      cancel_skip_chain(p);
      return;
    }
    m.steps[p].skip = static_cast<uint8_t>(distance);
    if (back == 0) return;
    p -= back;
  }
}

bool lig_skip_to(int32_t c) {
  MtrOutputState& m = mtr_output;
  if (!m.step_in_statement || m.lig_count == 0) return false;
  // A waiting step more than 128 back cannot reach even a label placed right here. With 200 steps
  // compiled, step 72 would get distance 127, but step 71 would get 128, which lig_local_label
  // refuses.
  if (m.skip_chain[c] != NO_LABEL && m.lig_count - m.skip_chain[c] > 128) {
    print_error_head(msg::SKIP_TOO_FAR);
    set_help(help::SKIP_TOO_FAR);
    report_error();
    cancel_skip_chain(m.skip_chain[c]);
    m.skip_chain[c] = NO_LABEL;
  }
  // The last step's skip holds, until the label comes, the distance back to the older
  // waiting step of the same chain (0: none).
  const int32_t last = m.lig_count - 1;
  m.steps[last].skip = static_cast<uint8_t>(m.skip_chain[c] == NO_LABEL ? 0 : last - m.skip_chain[c]);
  m.skip_chain[c] = last;
  m.step_in_statement = false;  // the statement ends here, with no stop added
  return true;
}

void lig_ligature_step(int32_t match, int32_t op, int32_t ligature) {
  MtrOutputState& m = mtr_output;
  // The array has one entry beyond LIG_TABLE_SIZE, but finish_program needs it for the boundary
  // program's step, so compiled steps stop short of it.
  if (m.lig_count >= LIG_TABLE_SIZE) stop_capacity(msg::CAP_LIG_TABLE, LIG_TABLE_SIZE);
  m.steps[m.lig_count] = {0, static_cast<uint8_t>(match), static_cast<uint8_t>(op), static_cast<uint8_t>(ligature)};
  count_step();
}

void lig_kern_step(int32_t match, Fixed16 amount) {
  MtrOutputState& m = mtr_output;
  int32_t k = 0;
  while (k < m.kern_count && m.kerns[k] != amount) ++k;
  // Equal amounts share one entry. The step refers to it by its index k, so reordering kerns would
  // break steps already compiled.
  if (k == m.kern_count) {
    if (m.kern_count >= KERN_TABLE_SIZE) stop_capacity(msg::CAP_KERNS, KERN_TABLE_SIZE);
    m.kerns[m.kern_count++] = amount;
  }
  if (m.lig_count >= LIG_TABLE_SIZE) stop_capacity(msg::CAP_LIG_TABLE, LIG_TABLE_SIZE);
  m.steps[m.lig_count] = mtr::kern_step(0, static_cast<uint8_t>(match), k);
  count_step();
}

void lig_illegal_step() {
  MtrOutputState& m = mtr_output;
  if (m.lig_count >= LIG_TABLE_SIZE) stop_capacity(msg::CAP_LIG_TABLE, LIG_TABLE_SIZE);
  m.steps[m.lig_count] = {STEP_ILLEGAL_SKIP, 0, 0, 0};
  count_step();
}

void lig_table_end() {
  MtrOutputState& m = mtr_output;
  // lig_skip_to clears the flag, or the stop would overwrite the chain distance kept in that
  // step's skip. An illegal step is above SKIP_STOP and keeps its value, and a statement of labels
  // alone leaves the step before it untouched.
  if (m.step_in_statement && m.lig_count > 0 && m.steps[m.lig_count - 1].skip < mtr::SKIP_STOP)
    m.steps[m.lig_count - 1].skip = mtr::SKIP_STOP;
  m.step_in_statement = false;
}

void add_extensible(int32_t c, int32_t top, int32_t middle, int32_t bottom, int32_t repeat) {
  MtrOutputState& m = mtr_output;
  if (m.ext_count >= EXT_TABLE_SIZE) stop_capacity(msg::CAP_EXTENSIBLES, EXT_TABLE_SIZE);
  // The tag stores the recipe's index, so it is set before ext_count moves on.
  set_char_tag(c, mtr::TAG_EXTENSIBLE, m.ext_count);
  m.recipes[m.ext_count++] = {static_cast<uint8_t>(top), static_cast<uint8_t>(middle), static_cast<uint8_t>(bottom),
                              static_cast<uint8_t>(repeat)};
}

void set_header_byte(int32_t j, int32_t b) {
  if (j > HEADER_BYTE_SIZE) stop_capacity(msg::CAP_HEADER_BYTES, HEADER_BYTE_SIZE);
  // An index below 1 is ignored, and the mask keeps a stored byte apart from the -1 of an unset
  // one.
  if (j >= 1) mtr_output.header_byte[j] = b & 255;
}

void set_font_param(int32_t j, Fixed16 v) {
  MtrOutputState& m = mtr_output;
  if (j > PARAM_TABLE_SIZE) stop_capacity(msg::CAP_PARAMS, PARAM_TABLE_SIZE);
  // Setting parameter 5 when 2 exist first makes 3, 4 and 5 zero, so gaps are written as 0;
  // setting a lower one leaves param_count alone.
  if (j < 1) return;
  while (m.param_count < j) m.params[++m.param_count] = 0;
  m.params[j] = v;
}

int32_t merge_values(const Fixed16* v, int32_t n, int32_t m, int32_t* group, Fixed16* merged,
                     int32_t* perturbation) {
  int64_t max_shift = 0;
  // The number of values that must join a neighbour's group. At zero or less d stays 0 and nothing
  // is merged.
  int64_t excess = count_groups(v, n, 0, max_shift) - m;
  int64_t d = 0;
  if (excess > 0) {
    do {
      // The first loop raises d until 2 * d is enough, the second from there until d itself is.
      // With 0, 3, 10, 20 and m = 2, d starts at 3; 2 * d = 6 gives three groups and max_shift 10,
      // so d becomes 10, which already gives the two groups {0, 3, 10} and {20}.
      d = max_shift;
    } while (count_groups(v, n, 2 * d, max_shift) > m);
    while (count_groups(v, n, d, max_shift) > m) d = max_shift;
  }
  int64_t worst = 0;
  int32_t number = 0;
  int32_t k = 0;
  while (k < n) {
    const int64_t l = v[k];
    const int32_t first = k;
    ++number;
    group[k++] = number;
    // Merging ends once excess is used up. For 0, 1, 10, 11 and m = 3, d is 1: 0 and 1 join, but
    // 10 and 11 stay apart, leaving exactly three groups.
    while (k < n && excess > 0 && v[k] <= l + d) {
      group[k++] = number;
      --excess;
    }
    const int64_t last = v[k - 1];
    // The midpoint keeps the largest move small. The division rounds down, so the top value moves
    // at least as far as the lowest: 0 and 3 merge to 1, with moves of 1 and 2, and worst takes
    // the 2.
    const int64_t value = l + (last - l) / 2;
    merged[number - 1] = static_cast<Fixed16>(value);
    if (last - value > worst) worst = last - value;
    (void)first;
  }
  *perturbation = static_cast<int32_t>(worst);
  return number;
}

int32_t scale_dimension(Fixed16 x) {
  MtrOutputState& m = mtr_output;
  // Needs design_size and metric_dimen_limit, which build_metric_tables sets before its first call
  // here.
  if (abs64(x) <= m.metric_dimen_limit) return div_to_fixed(16 * x, m.design_size);
  ++m.changed_dimensions;
  return x > 0 ? CHANGED_DIMEN_LIMIT : -CHANGED_DIMEN_LIMIT;
}

namespace {

// The tables, the design size and the check sum: steps 1 to 4 of the end of the run.
void build_metric_tables(bool write) {
  MtrOutputState& m = mtr_output;
  // Built even when no metric file is due, because the check sum and the raster file need the
  // widths. The limit of 255 and the zero entry together fill the range of a one-byte index.
  m.width_count = build_table(m.metric_width, false, 255, m.width_index, m.width_table, INT_CHAR_WIDTH);
  // The design size, corrected and stored back, so that nothing divides by 0.
  Fixed16 d = internal(INT_DESIGN_SIZE);
  if (d < FIXED_ONE || d >= METRIC_LIMIT) {
    if (d != 0) {
      put_new_line();
      put_string(msg::DESIGN_CHANGED);
    }
    d = DEFAULT_DESIGN_SIZE;
    internals.internal_value[INT_DESIGN_SIZE] = d;
  }
  m.design_size = d;
  const bool any58 = m.header_byte[5] >= 0 || m.header_byte[6] >= 0 || m.header_byte[7] >= 0 || m.header_byte[8] >= 0;
  const bool all58 = m.header_byte[5] >= 0 && m.header_byte[6] >= 0 && m.header_byte[7] >= 0 && m.header_byte[8] >= 0;
  if (!any58) {
    // These are the four bytes of 16 * d, highest first: d = 655360 gives 0, 160, 0, 0, which is
    // 10485760.
    m.header_byte[5] = d / (1 << 20);
    m.header_byte[6] = (d / (1 << 12)) % 256;
    m.header_byte[7] = (d / (1 << 4)) % 256;
    m.header_byte[8] = (d % 16) * 16;
  } else if (!all58) {
    put_new_line();
    put_string(msg::HEADER_PARTIAL);
  }
  int64_t limit = 16 * int64_t{d} - d / (1 << 21) - 1;
  // Without this cap, 16 * x in scale_dimension could pass the 32-bit range; 16 * (2^27 - 1) is
  // 2^31 - 16.
  if (limit > (int64_t{1} << 27) - 1) limit = (int64_t{1} << 27) - 1;
  m.metric_dimen_limit = static_cast<int32_t>(limit);
  // The check sum, from the merged widths.
  m.changed_dimensions = 0;
  if (m.header_byte[1] < 0 && m.header_byte[2] < 0 && m.header_byte[3] < 0 && m.header_byte[4] < 0) {
    int64_t b1 = m.low_code, b2 = m.high_code, b3 = m.low_code, b4 = m.high_code;
    for (int32_t k = m.low_code; k <= m.high_code; ++k) {
      if (!m.char_shipped[k]) continue;
      // The code term is at least 4 * 2^22 = 16777216, one more than CHANGED_DIMEN_LIMIT, so x is
      // positive even for the most negative width and the remainders below never turn negative.
      const int64_t x = int64_t{scale_dimension(m.width_table[m.width_index[k]])} + (int64_t{k} + 4) * (1 << 22);
      b1 = (2 * b1 + x) % 255;
      b2 = (2 * b2 + x) % 253;
      b3 = (2 * b3 + x) % 251;
      b4 = (2 * b4 + x) % 247;
    }
    m.header_byte[1] = static_cast<int32_t>(b1);
    m.header_byte[2] = static_cast<int32_t>(b2);
    m.header_byte[3] = static_cast<int32_t>(b3);
    m.header_byte[4] = static_cast<int32_t>(b4);
  } else {
    for (int j = 1; j <= 4; ++j)
      if (m.header_byte[j] < 0) m.header_byte[j] = 0;
  }
  if (!write) return;
  m.height_count = build_table(m.metric_height, true, 15, m.height_index, m.height_table, INT_CHAR_HEIGHT);
  m.depth_count = build_table(m.metric_depth, true, 15, m.depth_index, m.depth_table, INT_CHAR_DEPTH);
  m.italic_count = build_table(m.metric_italic, true, 63, m.italic_index, m.italic_table, INT_CHAR_ITALIC);
}

// The program's final form: missing local labels, unsound steps, the boundary character, the
// redirection of labels beyond step 255 and the boundary program's step.
void finish_program() {
  MtrOutputState& m = mtr_output;
  // Has to run before cancel_unsound: the skip of a step still waiting is a distance back along
  // its chain, not a real skip.
  for (int32_t c = 0; c < 256; ++c) {
    if (m.skip_chain[c] == NO_LABEL) continue;
    put_new_line();
    put_string(msg::LOCAL_MISSING_OPEN);
    put_code(c);
    put_string(msg::LOCAL_MISSING_CLOSE);
    cancel_skip_chain(m.skip_chain[c]);
    m.skip_chain[c] = NO_LABEL;
  }
  ProgramHead& h = program_head;
  h = ProgramHead{};
  const int32_t b = round_fixed(internal(INT_BOUNDARY_CHAR));
  h.bchar = b >= 0 && b <= 255 ? b : -1;
  cancel_unsound(h.bchar);
  h.offset = h.bchar >= 0 ? 1 : 0;
  // Labels of cancelled tags need no redirection.
  int32_t top = 0;
  for (int32_t k = 1; k <= m.label_top; ++k)
    if (m.char_tag_kind[m.labels[k].code] == mtr::TAG_LIGKERN) m.labels[++top] = m.labels[k];
  m.label_top = top;
  int32_t k = m.label_top;
  // A tag value is written as one byte, so a program starting beyond 255 must be reached through a
  // step near the front. Labels are in step order, so testing the last one is enough.
  if (k > 0 && m.labels[k].step + h.offset > 255) {
    h.redirected = true;
    // The redirection steps carry the boundary character themselves, so the separate head step is
    // given up.
    h.offset = 0;
    // At least one redirection, then more until the rest can be reached directly.
    do {
      const int32_t step = m.labels[k].step;
      // Labels on the same step share one redirection. Without a boundary character, labels at 10,
      // 300, 300 and 400 give the value 0 to the one at 400 and 1 to both at 300; offset ends at
      // 2, and the label at 10 becomes 12 below.
      while (k > 0 && m.labels[k].step == step) {
        m.char_tag_value[m.labels[k].code] = h.offset;
        --k;
      }
      ++h.offset;
    } while (k > 0 && h.offset + m.labels[k].step > 255);
  }
  h.label_top = m.label_top;
  for (int32_t j = 1; j <= k; ++j) m.char_tag_value[m.labels[j].code] += h.offset;
  if (m.boundary_label != NO_LABEL) {
    const int32_t target = m.boundary_label + h.offset;
    // Uses the spare entry after the compiled steps without counting it in lig_count; the writer
    // adds it. The target needs the final offset, so this comes after the redirections. A target
    // of 700 is stored as 2 and 188.
    m.steps[m.lig_count] = {mtr::SKIP_BOUNDARY, 0, static_cast<uint8_t>(target / 256), static_cast<uint8_t>(target % 256)};
  }
}

void put_word(runtime::ByteWriter& out, int32_t v) { out.put_unsigned(static_cast<uint32_t>(v), 4); }

}  // namespace

void write_metric_bytes(runtime::ByteWriter& out) {
  MtrOutputState& m = mtr_output;
  const ProgramHead& h = program_head;
  int32_t top_byte = 0;
  for (int32_t j = 1; j <= HEADER_BYTE_SIZE; ++j)
    if (m.header_byte[j] >= 0) top_byte = j;
  // Rounds up to whole words: if byte 18 is the last one set, 5 words are written, with bytes 19
  // and 20 as 0.
  m.header_words = (top_byte + 3) / 4;
  // With nothing shipped the codes are still 255 and 0, which would make the character count -254;
  // 1 and 0 make it 0.
  if (m.high_code < m.low_code) m.low_code = 1, m.high_code = 0;
  const int32_t lig_written = m.lig_count + (m.boundary_label != NO_LABEL ? 1 : 0) + h.offset;
  // The leading 6 is the room taken by the twelve two-byte sizes themselves, counted in four-byte
  // words.
  const int32_t sizes[12] = {6 + m.header_words + (m.high_code - m.low_code + 1) + m.width_count + m.height_count +
                                 m.depth_count + m.italic_count + lig_written + m.kern_count + m.ext_count + m.param_count,
                             m.header_words, m.low_code, m.high_code, m.width_count, m.height_count, m.depth_count,
                             m.italic_count, lig_written, m.kern_count, m.ext_count, m.param_count};
  for (int32_t s : sizes) out.put_unsigned(static_cast<uint32_t>(s), 2);
  for (int32_t j = 1; j <= 4 * m.header_words; ++j) out.put_byte(static_cast<uint8_t>(m.header_byte[j] < 0 ? 0 : m.header_byte[j]));
  for (int32_t c = m.low_code; c <= m.high_code; ++c) {
    if (!m.char_shipped[c]) {
      put_word(out, 0);
      continue;
    }
    mtr::CharInfo ci;
    ci.width_index = static_cast<uint8_t>(m.width_index[c]);
    ci.height_index = static_cast<uint8_t>(m.height_index[c]);
    ci.depth_index = static_cast<uint8_t>(m.depth_index[c]);
    ci.italic_index = static_cast<uint8_t>(m.italic_index[c]);
    ci.tag = static_cast<mtr::Tag>(m.char_tag_kind[c]);
    // finish_program has brought program starts down to 255 or less, so the cast loses nothing for
    // them.
    ci.tag_arg = static_cast<uint8_t>(ci.tag == mtr::TAG_NONE ? 0 : m.char_tag_value[c]);
    for (uint8_t byte : mtr::pack_char_info(ci)) out.put_byte(byte);
  }
  const Fixed16* tables[4] = {m.width_table, m.height_table, m.depth_table, m.italic_table};
  const int32_t counts[4] = {m.width_count, m.height_count, m.depth_count, m.italic_count};
  for (int t = 0; t < 4; ++t) {
    put_word(out, 0);
    for (int32_t j = 1; j < counts[t]; ++j) put_word(out, scale_dimension(tables[t][j]));
  }
  // The program: the head, then the compiled steps.
  if (h.offset > 0 && !h.redirected) {
    for (uint8_t byte : mtr::pack_step({mtr::SKIP_BOUNDARY, static_cast<uint8_t>(h.bchar), 0, 0})) out.put_byte(byte);
  } else if (h.redirected) {
    // Walks the labels from the top with the same grouping as finish_program, so the step written
    // for r is the one that characters with tag value r refer to. The label steps themselves were
    // left unshifted, hence the added offset.
    int32_t k = h.label_top;
    for (int32_t r = 0; r < h.offset; ++r) {
      const int32_t step = m.labels[k].step;
      const int32_t target = step + h.offset;
      const mtr::LigKernStep s = {static_cast<uint8_t>(h.bchar < 0 ? 254 : 255),
                                  static_cast<uint8_t>(h.bchar < 0 ? 0 : h.bchar),
                                  static_cast<uint8_t>(target / 256), static_cast<uint8_t>(target % 256)};
      for (uint8_t byte : mtr::pack_step(s)) out.put_byte(byte);
      while (k > 0 && m.labels[k].step == step) --k;
    }
  }
  const int32_t steps = m.lig_count + (m.boundary_label != NO_LABEL ? 1 : 0);
  for (int32_t j = 0; j < steps; ++j)
    for (uint8_t byte : mtr::pack_step(m.steps[j])) out.put_byte(byte);
  for (int32_t j = 0; j < m.kern_count; ++j) put_word(out, scale_dimension(m.kerns[j]));
  for (int32_t j = 0; j < m.ext_count; ++j)
    for (uint8_t byte : mtr::pack_recipe(m.recipes[j])) out.put_byte(byte);
  for (int32_t j = 1; j <= m.param_count; ++j) {
    // Parameter 1 is written as a plain number, not scaled by the design size as the others are.
    if (j == 1) {
      const Fixed16 v = m.params[1];
      if (abs64(v) < METRIC_LIMIT) {
        put_word(out, 16 * v);
      } else {
        ++m.changed_dimensions;
        put_word(out, v > 0 ? 0x7FFFFFFF : static_cast<int32_t>(0x80000001u));
      }
    } else {
      put_word(out, scale_dimension(m.params[j]));
    }
  }
}

void finish_metrics() {
  MtrOutputState& m = mtr_output;
  if (m.finishing) return;
  // Set before any work, so a second entry, even one made during this call, returns at once.
  m.finishing = true;
  const bool raster = gf_output.raster_file_name != 0;
  const bool write = internal(INT_WRITE_METRICS) > 0;
  if (!raster && !write) return;
  build_metric_tables(write);
  if (write) {
    internals.internal_value[INT_WRITE_METRICS] = 0;
    finish_program();
    // The output name is built from the job name, so that has to exist first.
    if (transcript.job_name == 0) open_transcript();
    const std::string ext = string_text(msg::METRIC_EXT);
    set_tried_name(string_text(transcript.job_name), ext);
    runtime::OpenedOutput file;
    while ((file = runtime::open_output_file(last_tried_name(), "w+b")).file == nullptr)
      ask_for_file_name(msg::METRIC_FILE_NAME, msg::METRIC_EXT);
    m.metric_file_name = make_string(file.name.c_str());
    runtime::FileSink sink(file.file);
    runtime::ByteWriter out(sink);
    write_metric_bytes(out);
    const bool ok = out.flush();
    if (m.changed_dimensions > 0) {
      put_new_line();
      if (m.changed_dimensions == 1) {
        put_string(msg::DECREASED_ONE);
      } else {
        put_char('(');
        put_integer(m.changed_dimensions);
        put_string(msg::DECREASED_MANY);
      }
      put_string(msg::DECREASED_TAIL);
    }
    if (internal(INT_TRACE_STATS) > 0 && runtime::transcript_file != nullptr) {
      std::fprintf(runtime::transcript_file, "%c\n", ' ');
      std::fprintf(runtime::transcript_file, "%s%ld%s%ld%s%ld%s%ld%s%ld%s%ld%s%ld%s%ld%s\n", "(You used ",
                   long{m.width_count}, "w,", long{m.height_count}, "h,", long{m.depth_count}, "d,",
                   long{m.italic_count}, "i,", long{m.lig_count}, "l,", long{m.kern_count}, "k,", long{m.ext_count},
                   "e,", long{m.param_count}, "p metric file positions");
      std::fprintf(runtime::transcript_file, "%s%s%ld%s%ld%s%ld%s\n", "  out of ", "256w,16h,16d,64i,",
                   long{LIG_TABLE_SIZE}, "l,", long{KERN_TABLE_SIZE}, "k,256e,", long{PARAM_TABLE_SIZE}, "p)");
    }
    put_new_line();
    put_string(msg::METRIC_WRITTEN);
    put_string(m.metric_file_name);
    put_char('.');
    // A failed write or close ends the program with status 1, before the raster file is finished.
    if (!ok) {
      std::perror("mtr file");
      std::exit(1);
    }
    if (!runtime::close_output(file.file, file.name.c_str())) std::exit(1);
  }
  if (raster) {
    RasterPostamble post;
    post.design_size = m.design_size;
    // build_metric_tables has filled these four bytes in either case, so no -1 reaches the cast.
    // The widths below are the merged ones, which keeps both files in agreement.
    for (int j = 0; j < 4; ++j) post.check_sum[j] = static_cast<uint8_t>(m.header_byte[j + 1]);
    for (int32_t c = 0; c < 256; ++c)
      if (m.char_shipped[c]) post.width[c] = gf_width_word(m.width_table[m.width_index[c]], m.design_size);
    finish_raster_file(post);
  }
}

}  // namespace vl
