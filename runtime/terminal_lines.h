// The terminal and the transcript as the engines print to them: lines of at most 79
// characters, each with its own column, broken independently.
#pragma once
#include <cstdint>
#include <cstdio>

namespace runtime {

constexpr int PRINT_LINE_WIDTH = 79;

// Where a character goes, in the order both engines number their first four targets.
constexpr int LINES_NONE = 0;
constexpr int LINES_TERMINAL = 1;
constexpr int LINES_LOG = 2;
constexpr int LINES_BOTH = 3;

extern int terminal_column;          // characters on the current terminal line
extern int log_column;               // characters on the current transcript line
extern std::FILE* transcript_file;   // null while no transcript is open

// Ends the current line of the destinations.
void lines_end(int dest);

// Writes one byte; a line that reaches PRINT_LINE_WIDTH characters is ended.
void lines_put(int dest, uint8_t byte);

}  // namespace runtime
