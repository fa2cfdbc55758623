// The input buffer shared by every open input level, and the routines that fill it: the command
// line, one line of a text file or of the terminal, and the first line of a run.
#pragma once
#include <cstdint>
#include <cstdio>

namespace runtime {

constexpr int INPUT_BUFFER_SIZE = 3000;

extern uint8_t input_buffer[INPUT_BUFFER_SIZE + 1];
extern int buffer_first;      // first free position; the next line is read from here
extern int buffer_last;       // one past the last character of the line just read
extern int max_buffer_used;   // largest buffer_last seen (statistics)
extern int first_line_start;  // where scanning of the first line begins

// Terminal streams; tests may point them at other files.
extern std::FILE* terminal_in;
extern std::FILE* terminal_out;

// A text file being read, with the name that a read failure reports.
struct TextFile {
  std::FILE* stream = nullptr;
  const char* name = "";
};

// Appends the command-line arguments (each followed by a blank, trailing white space removed)
// at buffer_first; only the first call adds anything.
void copy_command_line();

// Reads one line into the buffer at buffer_first. False only at end of file with nothing read.
// A line that does not fit and a read error end the process with status 1.
bool read_line(const TextFile& file);

// The first non-blank line: from the command line, or by prompting with "**". False at end of
// file on the terminal.
bool get_first_line();

}  // namespace runtime
