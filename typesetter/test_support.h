// A typesetter with its pool loaded and its terminal captured, for unit tests of the layers
// that print.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "pathsearch/path_search.h"
#include "runtime/line_input.h"
#include "runtime/process_entry.h"
#include "typesetter/engine_traits.h"
#include "typesetter/errors.h"
#include "typesetter/main_body.h"
#include "typesetter/pool_strings.h"
#include "typesetter/print.h"
#include "typesetter/transcript.h"

namespace zav {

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
