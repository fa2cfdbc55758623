// Font metric output: the metrics of the shipped characters and of the metric statements,
// gathered during the run, and at its end the MTR file. Where more distinct dimensions are
// used than a table holds (255 widths, 15 heights and depths, 63 italic corrections besides
// each table's leading zero), nearby values are merged with the least perturbation.
//
// The statements fill the state through the routines below; finish_metrics writes the file
// through runtime/mtr_format.h and its checked close.
#pragma once
#include <cstdint>

#include "fontengine/arithmetic.h"
#include "fontengine/string_pool.h"
#include "runtime/byte_io.h"
#include "runtime/mtr_format.h"

namespace vl {

constexpr int32_t LIG_TABLE_SIZE = 15000;  // ligature/kern steps (one more may be appended)
constexpr int32_t KERN_TABLE_SIZE = 2500;
constexpr int32_t EXT_TABLE_SIZE = 256;
constexpr int32_t HEADER_BYTE_SIZE = 100;
constexpr int32_t PARAM_TABLE_SIZE = 50;
constexpr int32_t NO_LABEL = 15000;       // no step waits / no boundary program
constexpr int32_t BOUNDARY_CODE = 256;    // the code of the left boundary in labels
constexpr int32_t CHANGED_DIMEN_LIMIT = 16777215;  // the largest fix word written

// A label: a step index and the character whose program starts there.
struct MetricLabel {
  int32_t step = -1;
  int32_t code = 0;
};

struct MtrOutputState {
  bool char_shipped[256] = {};      // shipped at least once
  Fixed16 metric_width[256] = {};   // the dimensions of the last shipping, in points
  Fixed16 metric_height[256] = {};
  Fixed16 metric_depth[256] = {};
  Fixed16 metric_italic[256] = {};
  uint8_t char_tag_kind[256] = {};  // runtime::mtr::Tag
  int32_t char_tag_value[256] = {};  // the tag's argument (a step index for a program)
  int32_t skip_chain[256] = {};     // the latest step waiting for a local label; NO_LABEL
  int32_t low_code = 255;           // smallest and largest shipped code
  int32_t high_code = 0;
  runtime::mtr::LigKernStep steps[LIG_TABLE_SIZE + 1];  // the ligature/kern program
  int32_t lig_count = 0;            // steps compiled
  bool step_in_statement = false;   // a step was compiled in the current ligtable statement
  Fixed16 kerns[KERN_TABLE_SIZE] = {};  // the distinct kern amounts, in points
  int32_t kern_count = 0;
  runtime::mtr::ExtRecipe recipes[EXT_TABLE_SIZE];  // extensible recipes
  int32_t ext_count = 0;
  int32_t header_byte[HEADER_BYTE_SIZE + 1] = {};  // bytes 1 .. 100; -1 while unset
  Fixed16 params[PARAM_TABLE_SIZE + 1] = {};        // parameters 1 .. 50
  int32_t param_count = 0;
  MetricLabel labels[257];          // entries 1 .. label_top; entry 0 has step -1
  int32_t label_top = 0;
  int32_t boundary_label = NO_LABEL;  // step index of the left boundary program
  // End of the run.
  bool finishing = false;           // finish_metrics has been entered
  Fixed16 design_size = 0;          // the design size written (never 0)
  int32_t metric_dimen_limit = 0;   // the largest dimension scale_dimension writes exactly
  int32_t changed_dimensions = 0;   // dimensions written as the largest fix word
  int32_t width_count = 0, height_count = 0, depth_count = 0, italic_count = 0;
  int32_t width_index[256] = {};    // each code's entries in the four tables
  int32_t height_index[256] = {};
  int32_t depth_index[256] = {};
  int32_t italic_index[256] = {};
  Fixed16 width_table[257] = {};    // the merged values, entry 0 zero
  Fixed16 height_table[257] = {};
  Fixed16 depth_table[257] = {};
  Fixed16 italic_table[257] = {};
  int32_t header_words = 0;
  StrNumber metric_file_name = 0;   // the file written, 0 before
};
extern MtrOutputState mtr_output;

void init_mtr_output();

// A character shipped with code c: its dimensions from the internals (char_wd, char_ht,
// char_dp, char_ic); a magnitude of 2048pt or more is an error and is reduced.
void record_char_metrics(int32_t c);

// Gives c a tag unless it has one (an error naming the character and its tag). For a
// ligature/kern tag arg is the step index, and the label is pushed.
void set_char_tag(int32_t c, runtime::mtr::Tag tag, int32_t arg);

// The ligtable statement, item by item: a label of code c (BOUNDARY_CODE for the left
// boundary), a local label c::, a skip to the local label of c (which ends the statement, with
// no stop added; false, and nothing done, when no step was compiled in this statement yet, so
// that the statement can treat it as an illegal item), a ligature step (op 0 .. 11 and its
// character), a kern step, an illegal item (a step that stops its program), and the
// statement's end (a last step that does not stop gets the stop).
void lig_table_begin();
void lig_label(int32_t c);
void lig_local_label(int32_t c);
bool lig_skip_to(int32_t c);
void lig_ligature_step(int32_t match, int32_t op, int32_t ligature);
void lig_kern_step(int32_t match, Fixed16 amount);
void lig_illegal_step();
void lig_table_end();

// An extensible recipe for c.
void add_extensible(int32_t c, int32_t top, int32_t middle, int32_t bottom, int32_t repeat);
// Header byte j (1 .. 100) and parameter j (1 .. 50); beyond either is a capacity stop.
void set_header_byte(int32_t j, int32_t b);
void set_font_param(int32_t j, Fixed16 v);

// The merging of sorted distinct values, exposed for tests: values v[0 .. n-1] in increasing
// order are merged into at most m groups; group[k] receives the 1-based group of v[k] and
// merged[g] the value of group g. Returns the number of groups; *perturbation gets the
// largest distance a value moved.
int32_t merge_values(const Fixed16* v, int32_t n, int32_t m, int32_t* group, Fixed16* merged,
                     int32_t* perturbation);

// A dimension in points as a fix word of the design size (the largest fix word, counted in
// changed_dimensions, when it is too large).
int32_t scale_dimension(Fixed16 x);

// End of the run, once: corrects the design size (storing it back in its internal), makes the
// check sum, writes the MTR file when write_metrics is positive, and finishes the raster file.
void finish_metrics();

// The MTR file's bytes for the state as finish_metrics leaves it (the tables built), on any
// byte writer; used by finish_metrics and by tests.
void write_metric_bytes(runtime::ByteWriter& out);

}  // namespace vl
