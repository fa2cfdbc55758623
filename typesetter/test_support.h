// A typesetter with its pool loaded and its terminal captured, for unit tests of the layers
// that print.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "pathsearch/path_search.h"
#include "runtime/line_input.h"
#include "runtime/process_entry.h"
#include "typesetter/engine_traits.h"
#include "typesetter/errors.h"
#include "typesetter/font_metrics.h"
#include "typesetter/main_body.h"
#include "typesetter/name_table.h"
#include "typesetter/pool_strings.h"
#include "typesetter/print.h"
#include "typesetter/transcript.h"

namespace zav {

// A glyph of a font a test defines directly in the font store.
struct TestGlyph {
  int code;
  Fixed16 width, height, depth;
};

// Puts font f into the font store with these glyphs and no ligature/kern program, each glyph
// with dimension entries of its own (at most 15 glyphs). The name is its file name.
inline void define_test_font(int f, uint32_t checksum, Fixed16 size, Fixed16 design_size,
                             const std::string& name, std::initializer_list<TestGlyph> glyphs) {
  FontRecord& r = font_store.fonts[f];
  r = FontRecord{};
  r.checksum = checksum;
  r.size = size;
  r.design_size = design_size;
  r.file_name = make_string(name);
  r.file_area = make_string("");
  name_table.text[EQ_FONT_NAMES + f] = r.file_name;  // the identifier shows the file name
  r.low_char = 0;
  r.high_char = 255;
  int32_t& next = font_store.next_free_word;
  r.info_origin = next;
  next += 256;
  for (int32_t* origin : {&r.width_origin, &r.height_origin, &r.depth_origin}) {
    *origin = next;
    next += 16;
  }
  r.italic_origin = next++;
  r.param_origin = next;
  next += 8;
  for (int32_t k = r.info_origin; k < next; ++k) font_store.words[k] = FontWord{};
  int k = 1;
  for (const TestGlyph& g : glyphs) {
    const auto index = static_cast<uint8_t>(k);
    font_store.words[r.info_origin + g.code] =
        FontWord::of_bytes({index, static_cast<uint8_t>(index << 4 | index), 0, 0});
    font_store.words[r.width_origin + k] = FontWord::of_fixed(g.width);
    font_store.words[r.height_origin + k] = FontWord::of_fixed(g.height);
    font_store.words[r.depth_origin + k] = FontWord::of_fixed(g.depth);
    ++k;
  }
  if (f > font_store.last_font) font_store.last_font = f;
}

class TypesetterTest : public testing::Test {
 protected:
  void SetUp() override {
    static char arg0[] = "inizav";
    static char* argv[] = {arg0, nullptr};
    runtime::record_process(TRAITS, 1, argv);
    pathsearch::reset_search_state();
    pathsearch::init_search_paths(pathsearch::ZAV_KIND_BITS);
    initialize_tables();
    ASSERT_TRUE(load_pool());
    terminal_ = std::tmpfile();
    runtime::terminal_out = terminal_;
    printer.output_target = OUT_TERMINAL;
    terminal_column = log_column = 0;
    runtime::buffer_first = 1;
    transcript.job_name = msg_job_name();
    transcript.transcript_open = false;
    run_history = HISTORY_CLEAN;
  }
  void TearDown() override {
    runtime::terminal_out = stdout;
    runtime::terminal_in = stdin;
    std::fclose(terminal_);
    if (input_ != nullptr) std::fclose(input_);
    if (transcript_file != nullptr) std::fclose(transcript_file);
    transcript_file = nullptr;
  }
  // The job name is taken as known, so that errors do not open a transcript file.
  static StrNumber msg_job_name() { return msg::DEFAULT_JOB_NAME; }

  // Everything shown on the terminal since the last call.
  std::string terminal() { return drain(terminal_, terminal_seen_); }
  std::string transcript_written() { return drain(transcript_file, transcript_seen_); }

  // Answers typed at the terminal, one per line.
  void type(const std::string& lines) {
    input_ = std::tmpfile();
    std::fputs(lines.c_str(), input_);
    std::rewind(input_);
    runtime::terminal_in = input_;
  }

  // A transcript kept in a temporary file; output goes to both.
  void open_test_transcript() {
    transcript_file = std::tmpfile();
    transcript.transcript_open = true;
    printer.output_target = OUT_BOTH;
  }

 private:
  static std::string drain(std::FILE* f, long& seen) {
    std::fflush(f);
    long end = std::ftell(f);
    std::string text(static_cast<size_t>(end - seen), '\0');
    std::fseek(f, seen, SEEK_SET);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fseek(f, end, SEEK_SET);
    seen = end;
    return text;
  }
  long terminal_seen_ = 0, transcript_seen_ = 0;
  std::FILE* terminal_ = nullptr;
  std::FILE* input_ = nullptr;
};

}  // namespace zav
