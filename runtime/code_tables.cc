/*
 * Builds two 256-entry tables that map character codes on input and output, then lets an optional
 * code-page file change them. init_code_tables() sets every entry, so it has to run before
 * load_code_page() or it would erase the file's changes. The file is split into tokens by
 * CodePageReader, and apply_lines() checks each line before storing its effect. Lines already
 * applied stay in force if a later one is defective.
 */
#include "runtime/code_tables.h"

#include <cstdio>
#include <optional>
#include <string>

#include "pathsearch/path_search.h"

namespace runtime {

uint8_t input_code[256];
uint8_t output_code[256];

void init_code_tables() {
  for (int c = 0; c < 256; ++c) {
    // Code 127 is treated unevenly: it maps to itself on input but to '?' on output.
    bool control = c < 32 || c == 127;
    bool kept = c == '\t' || c == '\n' || c == '\f' || c == '\r';
    input_code[c] = static_cast<uint8_t>(c < 32 && !kept ? INVALID_CODE : c);
    output_code[c] = static_cast<uint8_t>(control ? '?' : c);
  }
}

namespace {

constexpr const char* CODE_PAGE_FILE = "qzcodep.age";

// Tokens of the code-page file: a code 0..255, the end of a line, or the end of the data.
constexpr int TOKEN_END_OF_LINE = 256;
// Both markers lie above 255, so they cannot be mistaken for a code and is_code() rejects them.
constexpr int TOKEN_END_OF_DATA = 257;

class CodePageReader {
 public:
  explicit CodePageReader(std::FILE* f) : file_(f) {}

  int next() {
    int c = skip_blanks();
    if (c == EOF) return TOKEN_END_OF_DATA;
    // A "\r\n" pair gives two end-of-line tokens; apply_lines() skips the second as an empty line.
    if (c == '\n' || c == '\r') return TOKEN_END_OF_LINE;
    if (c != '^') return c;
    int d = skip_blanks();
    if (d != '^') return '^';  // a lone caret; the character after it is consumed
    int hi = hex_digit(skip_blanks());
    if (hi < 0) return TOKEN_END_OF_DATA;
    int lo = hex_digit(skip_blanks());
    if (lo < 0) return TOKEN_END_OF_DATA;
    // "^^1b" gives 1 * 16 + 11 = 27. Hex digits must be lower case; anything else ends as
    // TOKEN_END_OF_DATA, which makes the line defective.
    return hi * 16 + lo;
  }

 private:
  int skip_blanks() {
    int c;
    do c = std::getc(file_);
    while (c == ' ' || c == '\t');
    return c;
  }
  static int hex_digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }
  std::FILE* file_;
};

bool in_control_range(int x) { return (x >= 1 && x <= 31) || (x >= 127 && x <= 255); }
bool is_code(int t) { return t >= 0 && t <= 255; }

// Applies the lines of the table; false when a line is defective or "<<" never comes.
bool apply_lines(CodePageReader& in) {
  for (;;) {
    int first = in.next();
    if (first == TOKEN_END_OF_LINE) continue;
    if (first == '<') {
      int z = in.next();
      if (z == '<') return true;  // end of table
      // Only codes from 128 up can have their output replaced by '?' this way.
      if (!is_code(z) || z < 128) return false;
      if (in.next() != TOKEN_END_OF_LINE) return false;
      output_code[z] = '?';
      continue;
    }
    if (!is_code(first) || !in_control_range(first)) return false;
    int op = in.next();
    int y = in.next();
    if ((op != '=' && op != '>') || !is_code(y)) return false;
    if (in.next() != TOKEN_END_OF_LINE) return false;
    if (op == '=') {
      // The '=' form also writes output_code[y], so y may not be 0, a line feed, a carriage return
      // or printable ASCII.
      bool y_ok = y != 0 && y != 10 && y != 13 && !(y >= 32 && y <= 126);
      if (first == 26 || !y_ok) return false;
      // "^^80=^^e4" sets input_code[128] to 228 and output_code[228] to 128, so the pair maps both
      // ways.
      input_code[first] = static_cast<uint8_t>(y);
      output_code[y] = static_cast<uint8_t>(first);
    } else {
      // The '>' form changes input only, so y may be any code.
      input_code[first] = static_cast<uint8_t>(y);
    }
  }
}

}  // namespace

bool apply_code_page(std::FILE* file) {
  CodePageReader reader(file);
  return apply_lines(reader);
}

bool load_code_page() {
  std::optional<std::string> path = pathsearch::find_file(CODE_PAGE_FILE, pathsearch::FILE_KIND_ZAV_POOL);
  // The file is optional: if it is not found or cannot be opened, the tables stay as they are and
  // the call succeeds.
  if (!path) return true;
  std::FILE* f = std::fopen(path->c_str(), "rb");
  if (f == nullptr) return true;
  bool ok = apply_code_page(f);
  std::fclose(f);
  if (!ok) std::puts("! Defective codep.age file!");
  return ok;
}

}  // namespace runtime
