// poolgen: turns an engine's string tables into its pool file, the C++ constants that name
// every string, the table of built-in commands and the vocabulary reference page.
//
// String table lines:
//   NAME "text"            one string (\" and \\ escape); code names it msg::NAME
//   @section name          the strings that follow are declared in the header of that module
//   HELP NAME              a help text: the lines up to END, one help line each, taken as they
//   ...                    stand (blanks at the ends dropped); code names it help::NAME, the
//   END                    string numbers of its lines in reading order
//   # comment              (blank lines are ignored too)
// Identical texts share one string number. The strings of the first table (the error
// routine's, common to every pool) are numbered first, so their numbers depend on nothing
// else: their constants are constexpr. The others are declared extern in the section headers
// and defined in one generated .cc, so a new string rebuilds only the modules that use its
// section.
//
// Primitive table lines:  name | command | modifier | role | arguments | example
//                         @include path/to/header.h    (headers the generated table needs)
// A one-character primitive name makes no pool string: it is registered by its character.
//
// Generated files are written only when their content changes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/pool_file.h"
#include "tools/check_sum.h"

namespace {

constexpr size_t MAX_STRING_LENGTH = 99;  // two decimal digits give the length
constexpr size_t MAX_HELP_LINES = 6;      // the error routine holds six help lines
constexpr size_t MAX_HELP_WIDTH = 72;     // a help line fits a terminal line with room to spare

struct Entry {
  bool is_help = false;
  std::string ident;
  std::vector<std::string> texts;  // one for a string, the lines of a help text
  std::vector<int32_t> numbers;
  std::string section;
  size_t table = 0;  // index of the string table it came from
  std::string where;
};

struct Primitive {
  std::string name, command, modifier, role, arguments, example;
  std::string where;
};

[[noreturn]] void fail(const std::string& msg) {
  std::cerr << "poolgen: " << msg << "\n";
  std::exit(1);
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool is_ident(const std::string& s) {
  if (s.empty() || !(std::isupper(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (unsigned char c : s)
    if (!(std::isupper(c) || std::isdigit(c) || c == '_')) return false;
  return true;
}

bool is_section_name(const std::string& s) {
  if (s.empty() || !std::islower(static_cast<unsigned char>(s[0]))) return false;
  for (unsigned char c : s)
    if (!(std::islower(c) || std::isdigit(c) || c == '_')) return false;
  return s != "pool" && s != "prim";  // the names of the generated pool and primitive headers
}

std::string unquote(const std::string& rest, const std::string& where) {
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
    fail(where + ": text must be in double quotes");
  std::string text;
  for (size_t i = 1; i + 1 < rest.size(); ++i) {
    char c = rest[i];
    if (c == '\\') {
      if (i + 2 >= rest.size()) fail(where + ": dangling backslash");
      c = rest[++i];
      if (c != '"' && c != '\\') fail(where + ": only \\\" and \\\\ are escapes");
    } else if (c == '"') {
      fail(where + ": unescaped quote inside the text");
    }
    text += c;
  }
  return text;
}

void read_strings(const std::string& path, size_t table, std::vector<Entry>& out) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::string line, section;
  int n = 0;
  Entry* help = nullptr;
  while (std::getline(in, line)) {
    ++n;
    std::string where = path + ":" + std::to_string(n);
    std::string t = trim(line);
    if (help != nullptr) {
      if (t == "END") {
        if (help->texts.empty()) fail(help->where + ": help " + help->ident + " has no lines");
        help = nullptr;
        continue;
      }
      if (t.empty()) fail(where + ": empty help line (END closes a help text)");
      if (help->texts.size() == MAX_HELP_LINES)
        fail(where + ": help " + help->ident + " has more than " + std::to_string(MAX_HELP_LINES) +
             " lines");
      if (t.size() > MAX_HELP_WIDTH)
        fail(where + ": help line of " + std::to_string(t.size()) + " characters, more than " +
             std::to_string(MAX_HELP_WIDTH));
      help->texts.push_back(t);
      continue;
    }
    if (t.empty() || t[0] == '#') continue;
    size_t sp = t.find_first_of(" \t");
    std::string head = t.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : trim(t.substr(sp));
    if (head == "@section") {
      if (!is_section_name(rest)) fail(where + ": bad section name '" + rest + "'");
      section = rest;
      continue;
    }
    if (sp == std::string::npos) fail(where + ": expected NAME \"text\"");
    if (section.empty()) fail(where + ": string before the first @section line");
    if (head == "HELP") {
      if (!is_ident(rest)) fail(where + ": bad help name '" + rest + "'");
      out.push_back({true, rest, {}, {}, section, table, where});
      help = &out.back();
      continue;
    }
    if (!is_ident(head)) fail(where + ": bad name '" + head + "'");
    out.push_back({false, head, {unquote(rest, where)}, {}, section, table, where});
  }
  if (help != nullptr) fail(help->where + ": help " + help->ident + " is not closed by END");
}

// Fields are separated by a bar with a blank before it and a blank (or the end of the line)
// after it, so an empty field is "| |" and names such as "||:" keep their bars.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> f;
  size_t start = 0;
  for (size_t k = 1; k < line.size() && f.size() < 5; ++k) {
    if (line[k] == '|' && line[k - 1] == ' ' && (k + 1 == line.size() || line[k + 1] == ' ')) {
      f.push_back(trim(line.substr(start, k - 1 - start)));
      start = k + 1;
    }
  }
  f.push_back(trim(line.substr(start)));
  return f;
}

void read_primitives(const std::string& path, std::vector<Primitive>& out,
                     std::vector<std::string>& includes) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string where = path + ":" + std::to_string(n);
    // A comment is "#" alone or followed by a blank, so a built-in may be spelled with "#".
    const std::string t = trim(line);
    if (t.empty() || (t[0] == '#' && (t.size() == 1 || t[1] == ' '))) continue;
    if (line.rfind("@include ", 0) == 0) {
      includes.push_back(trim(line.substr(9)));
      continue;
    }
    std::vector<std::string> f = split_fields(line);
    if (f.size() < 3) fail(where + ": expected name | command | modifier | role | arguments | example");
    f.resize(6);
    // The name field keeps its exact characters: a lone blank names the control space.
    std::string name = line.substr(0, line.find(" | "));
    if (name.size() > 1) name = trim(name);
    if (name.empty()) fail(where + ": empty name");
    out.push_back({name, f[1], f[2], f[3], f[4], f[5], where});
  }
}

// The constant that names a built-in: letters and digits in capitals, every other character
// spelled out, so that names made of symbols get distinct constants too.
std::string ident_of_name(const std::string& name) {
  static const std::map<char, const char*> spelled = {
      {':', "COLON"}, {'=', "EQUALS"}, {'<', "LESS"}, {'>', "GREATER"}, {'|', "BAR"},
      {'#', "HASH"}, {'@', "AT"}, {'&', "AMPERSAND"}, {'+', "PLUS"}, {'-', "MINUS"},
      {'*', "STAR"}, {'/', "SLASH"}, {'.', "DOT"}, {',', "COMMA"}, {';', "SEMICOLON"},
      {'!', "BANG"}, {'?', "QUESTION"}, {'~', "TILDE"}, {'^', "CARET"}, {'\\', "BACKSLASH"},
      {'$', "DOLLAR"}, {'%', "PERCENT"}, {'\'', "QUOTE"}, {'`', "BACKQUOTE"}, {'"', "DQUOTE"},
      {'(', "LPAREN"}, {')', "RPAREN"}, {'[', "LBRACKET"}, {']', "RBRACKET"}, {'{', "LBRACE"},
      {'}', "RBRACE"}, {' ', "BLANK"}};
  std::string id;
  bool last_spelled = false;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '_') {
      if (last_spelled) id += '_';
      id += static_cast<char>(std::toupper(c));
      last_spelled = false;
    } else {
      auto it = spelled.find(static_cast<char>(c));
      if (!id.empty()) id += '_';
      id += it != spelled.end() ? it->second : "CHAR" + std::to_string(c);
      last_spelled = true;
    }
  }
  return id;
}

std::string cxx_quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') { q += '\\'; q += static_cast<char>(c); }
    else if (c < 32 || c >= 127) { char b[8]; std::snprintf(b, sizeof b, "\\%03o", c); q += b; }
    else q += static_cast<char>(c);
  }
  return q + "\"";
}

std::string md_cell(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '|') r += "\\|";
    else r += c;
  }
  return r;
}

// Writes the file unless it already holds exactly this text, so that an unchanged header keeps
// its time stamp and nothing that includes it is rebuilt.
void write_file(const std::string& path, const std::string& text) {
  {
    std::ifstream old(path, std::ios::binary);
    if (old) {
      std::ostringstream have;
      have << old.rdbuf();
      if (have.str() == text) return;
    }
  }
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) fail("cannot write " + path);
}

std::string join_numbers(const std::vector<int32_t>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s;
}

// The string numbers: 0..255 are the character strings; the texts follow in the order they are
// first met, the tables' strings and help lines, then the multi-character primitive names. A
// text met again gets the number it already has.
class Numbering {
 public:
  int32_t number_of(const std::string& text, bool* fresh = nullptr) {
    auto [it, added] = numbers_.emplace(text, next_);
    if (added) {
      texts_.push_back(text);
      ++next_;
    }
    if (fresh != nullptr) *fresh = added;
    return it->second;
  }
  const std::vector<std::string>& texts() const { return texts_; }
  int32_t next() const { return next_; }

 private:
  std::map<std::string, int32_t> numbers_;
  std::vector<std::string> texts_;
  int32_t next_ = 256;
};

struct Options {
  std::string engine, ns, pool_path, out_dir, subdir, header_path, table_path, doc_path;
  std::vector<std::string> string_files;
  std::string primitive_file;
  long budget = 0;
  uint64_t layout_sum = 0;
  bool constants_only = false;  // only the constants, for a table shared by engines
};

uint64_t parse_sum(const std::string& text, const std::string& what) {
  std::string t = trim(text);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 20)
    fail(what + ": expected a decimal number, found '" + t + "'");
  return std::stoull(t);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + a);
      return argv[++i];
    };
    if (a == "--engine") o.engine = value();
    else if (a == "--namespace") o.ns = value();
    else if (a == "--pool") o.pool_path = value();
    else if (a == "--out-dir") o.out_dir = value();
    else if (a == "--subdir") o.subdir = value();
    else if (a == "--header") o.header_path = value();
    else if (a == "--table") o.table_path = value();
    else if (a == "--doc") o.doc_path = value();
    else if (a == "--primitives") o.primitive_file = value();
    else if (a == "--budget") o.budget = static_cast<long>(parse_sum(value(), "--budget"));
    else if (a == "--layout-sum") o.layout_sum = parse_sum(value(), "--layout-sum");
    else if (a == "--layout-sum-file") {
      std::string path = value();
      std::ifstream in(path);
      std::string line;
      if (!in || !std::getline(in, line)) fail("cannot read " + path);
      o.layout_sum = parse_sum(line, path);
    } else if (a == "--constants-only") o.constants_only = true;
    else if (a == "--strings") {
      while (i + 1 < argc && argv[i + 1][0] != '-') o.string_files.push_back(argv[++i]);
    } else fail("unknown option " + a);
  }
  return o;
}

void check_names(const std::vector<Entry>& entries) {
  std::map<std::string, std::string> seen_msg, seen_help;
  for (const auto& e : entries) {
    auto& seen = e.is_help ? seen_help : seen_msg;
    if (!seen.emplace(e.ident, e.where).second)
      fail(e.where + ": " + (e.is_help ? "help " : "") + e.ident + " defined twice (first at " +
           seen[e.ident] + ")");
    for (const auto& t : e.texts)
      if (t.size() > MAX_STRING_LENGTH)
        fail(e.where + ": a pool string holds at most " + std::to_string(MAX_STRING_LENGTH) +
             " characters");
  }
}

void number_entries(std::vector<Entry>& entries, Numbering& numbering) {
  for (auto& e : entries)
    for (const auto& t : e.texts) e.numbers.push_back(numbering.number_of(t));
}

// The header of the first table, shared by engines: plain constants.
int write_constants_only(Options& o) {
  std::vector<Entry> entries;
  for (size_t k = 0; k < o.string_files.size(); ++k) read_strings(o.string_files[k], k, entries);
  check_names(entries);
  Numbering numbering;
  number_entries(entries, numbering);
  std::ostringstream h;
  h << "// Generated by poolgen from a shared string table; do not edit.\n#pragma once\n"
    << "#include <cstdint>\n\nnamespace " << o.ns << "::msg {\n\n";
  for (const auto& e : entries)
    if (!e.is_help) h << "constexpr int32_t " << e.ident << " = " << e.numbers[0] << ";\n";
  h << "constexpr int32_t FIRST = 256;\nconstexpr int32_t END = " << numbering.next()
    << ";\n\n}  // namespace " << o.ns << "::msg\n\nnamespace " << o.ns << "::help {\n";
  for (const auto& e : entries)
    if (e.is_help)
      h << "inline constexpr int32_t " << e.ident << "[] = {" << join_numbers(e.numbers) << "};\n";
  h << "}  // namespace " << o.ns << "::help\n";
  write_file(o.header_path, h.str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  if (o.constants_only && !o.ns.empty() && !o.header_path.empty()) return write_constants_only(o);
  if (o.ns.empty() || o.pool_path.empty() || o.out_dir.empty() || o.subdir.empty() ||
      o.table_path.empty() || o.string_files.empty())
    fail("usage: poolgen --engine E --namespace N --strings F... [--primitives P] --pool F "
         "--out-dir D --subdir S --table T [--doc D] [--budget CHARS] [--layout-sum N | "
         "--layout-sum-file F]");

  std::vector<Entry> entries;
  for (size_t k = 0; k < o.string_files.size(); ++k) read_strings(o.string_files[k], k, entries);
  check_names(entries);
  std::vector<Primitive> prims;
  std::vector<std::string> includes;
  if (!o.primitive_file.empty()) read_primitives(o.primitive_file, prims, includes);
  std::map<std::string, std::string> seen_prims, seen_idents;
  for (const auto& p : prims) {
    if (p.name.size() > MAX_STRING_LENGTH) fail(p.where + ": name too long");
    if (!seen_prims.emplace(p.name, p.where).second) fail(p.where + ": primitive " + p.name + " twice");
    if (p.name.size() > 1 && !seen_idents.emplace(ident_of_name(p.name), p.where).second)
      fail(p.where + ": the constant " + ident_of_name(p.name) + " names two primitives");
  }

  // Number every text, counting each table's share of the pool as its new texts come in.
  struct Share { std::string name; long chars = 0, strings = 0, reused = 0; };
  std::vector<Share> shares;
  for (const auto& f : o.string_files) shares.push_back({f});
  shares.push_back({o.primitive_file.empty() ? "primitives" : o.primitive_file});
  Numbering numbering;
  for (auto& e : entries) {
    for (const auto& t : e.texts) {
      bool fresh = false;
      e.numbers.push_back(numbering.number_of(t, &fresh));
      Share& s = shares[e.table];
      if (fresh) { s.chars += static_cast<long>(t.size()); ++s.strings; }
      else ++s.reused;
    }
  }
  std::vector<int32_t> prim_numbers;
  for (const auto& p : prims) {
    if (p.name.size() <= 1) { prim_numbers.push_back(static_cast<unsigned char>(p.name[0])); continue; }
    bool fresh = false;
    prim_numbers.push_back(numbering.number_of(p.name, &fresh));
    Share& s = shares.back();
    if (fresh) { s.chars += static_cast<long>(p.name.size()); ++s.strings; }
    else ++s.reused;
  }

  // The pool file, its text hash and the sum over the tables.
  std::string pool;
  uint64_t table_sum = poolgen::FNV64_START;
  uint32_t text_hash = runtime::POOL_TEXT_HASH_START;
  long chars = 0;
  for (const auto& text : numbering.texts()) {
    char len[3];
    std::snprintf(len, sizeof len, "%02zu", text.size());
    std::string line = std::string(len) + text + "\n";
    pool += line;
    chars += static_cast<long>(text.size());
    for (unsigned char c : line) {
      table_sum = poolgen::fnv64_step(table_sum, c);
      text_hash = runtime::pool_text_hash_step(text_hash, c);
    }
  }
  for (const auto& p : prims)  // the table's meaning is part of what a dump file depends on
    for (unsigned char c : p.command + "/" + p.modifier) table_sum = poolgen::fnv64_step(table_sum, c);
  const int32_t check_sum = poolgen::check_sum_of(table_sum, o.layout_sum);
  const int32_t string_count = numbering.next() - 256;

  // The build log shows how the budget is spent.
  for (const auto& s : shares)
    if (s.strings + s.reused > 0)
      std::printf("poolgen: %s pool: %6ld characters in %4ld strings (%ld reused) from %s\n",
                  o.engine.c_str(), s.chars, s.strings, s.reused, s.name.c_str());
  if (o.budget > 0) {
    std::printf("poolgen: %s pool: %6ld characters in %4d strings, budget %ld (%ld left)\n",
                o.engine.c_str(), chars, string_count, o.budget, o.budget - chars);
    if (chars > o.budget)
      fail("the " + o.engine + " pool holds " + std::to_string(chars) +
           " characters, more than the budget of " + std::to_string(o.budget));
  }
  std::fflush(stdout);

  pool += '*';
  pool += std::to_string(check_sum);
  pool += '\n';
  write_file(o.pool_path, pool);

  // One header per section; the first table's constants are constexpr, the rest extern.
  const std::string gen_note = "// Generated by poolgen from the " + o.engine + " string tables; do not edit.\n";
  const std::string sub = o.out_dir + "/" + o.subdir;
  std::vector<std::string> sections;
  for (const auto& e : entries)
    if (std::find(sections.begin(), sections.end(), e.section) == sections.end())
      sections.push_back(e.section);
  std::ostringstream values;
  values << gen_note << "#include \"" << o.subdir << "/pool_strings.h\"\n\nnamespace " << o.ns << " {\n";
  for (const auto& sec : sections) {
    std::ostringstream h;
    h << gen_note << "#pragma once\n#include <cstdint>\n#include <span>\n\n";
    std::ostringstream m, hp;
    for (const auto& e : entries) {
      if (e.section != sec) continue;
      const bool shared = e.table == 0;
      if (!e.is_help) {
        if (shared) m << "constexpr int32_t " << e.ident << " = " << e.numbers[0] << ";\n";
        else {
          m << "extern const int32_t " << e.ident << ";\n";
          values << "const int32_t msg::" << e.ident << " = " << e.numbers[0] << ";\n";
        }
      } else if (shared) {
        hp << "inline constexpr int32_t " << e.ident << "[] = {" << join_numbers(e.numbers) << "};\n";
      } else {
        hp << "extern const std::span<const int32_t> " << e.ident << ";\n";
        values << "static const int32_t help_" << e.ident << "[] = {" << join_numbers(e.numbers)
               << "};\nconst std::span<const int32_t> help::" << e.ident << " = help_" << e.ident << ";\n";
      }
    }
    h << "namespace " << o.ns << "::msg {\n" << m.str() << "}  // namespace " << o.ns << "::msg\n";
    if (!hp.str().empty())
      h << "\nnamespace " << o.ns << "::help {\n" << hp.str() << "}  // namespace " << o.ns << "::help\n";
    write_file(sub + "/strings/" + sec + ".h", h.str());
  }

  std::ostringstream ph;
  ph << gen_note << "#pragma once\n#include <cstdint>\n\nnamespace " << o.ns << " {\n\n"
     << "// The nine-digit check sum shared by the pool file and every dump file of this build: the\n"
     << "// sum over the tables (POOL_TABLE_SUM) with the hash of the layout values mixed in.\n"
     << "constexpr int32_t POOL_CHECK_SUM = " << check_sum << ";\n"
     << "constexpr uint64_t POOL_TABLE_SUM = " << table_sum << "u;\n"
     << "constexpr uint64_t POOL_LAYOUT_SUM = " << o.layout_sum << "u;\n"
     << "// What the pool file brings: its strings, their characters and the hash of its text.\n"
     << "constexpr int32_t POOL_FILE_STRINGS = " << string_count << ";\n"
     << "constexpr int32_t POOL_FILE_CHARS = " << chars << ";\n"
     << "constexpr uint32_t POOL_TEXT_HASH = " << text_hash << "u;\n\n}  // namespace " << o.ns << "\n";
  write_file(sub + "/strings/pool.h", ph.str());

  std::ostringstream rh;
  rh << gen_note << "#pragma once\n#include <cstdint>\n\nnamespace " << o.ns << "::prim {\n";
  for (size_t k = 0; k < prims.size(); ++k)
    if (prims[k].name.size() > 1) {
      rh << "extern const int32_t " << ident_of_name(prims[k].name) << ";\n";
      values << "const int32_t prim::" << ident_of_name(prims[k].name) << " = " << prim_numbers[k] << ";\n";
    }
  rh << "}  // namespace " << o.ns << "::prim\n\nnamespace " << o.ns << " {\n\n"
     << "// One built-in command: its name (a pool string, or the character code of a one-character\n"
     << "// name), its command code and its modifier.\n"
     << "struct PrimitiveDef {\n  int32_t name;\n  bool single_character;\n  int32_t command;\n"
     << "  int32_t modifier;\n  const char* spelling;\n};\n"
     << "extern const PrimitiveDef PRIMITIVE_TABLE[];\nextern const int PRIMITIVE_COUNT;\n\n}  // namespace "
     << o.ns << "\n";
  write_file(sub + "/strings/prim.h", rh.str());
  values << "\n}  // namespace " << o.ns << "\n";
  write_file(sub + "/pool_strings.cc", values.str());

  std::ostringstream u;
  u << gen_note << "// Every section of the string tables, for code (and tests) that need them all.\n"
    << "#pragma once\n";
  for (const auto& sec : sections) u << "#include \"" << o.subdir << "/strings/" << sec << ".h\"\n";
  u << "#include \"" << o.subdir << "/strings/pool.h\"\n#include \"" << o.subdir << "/strings/prim.h\"\n";
  write_file(sub + "/pool_strings.h", u.str());

  std::ostringstream t;
  t << "// Generated by poolgen from the " << o.engine << " primitive table; do not edit.\n";
  for (const auto& inc : includes) t << "#include \"" << inc << "\"\n";
  t << "#include \"" << o.subdir << "/strings/prim.h\"\n\nnamespace " << o.ns << " {\n\n"
    << "const PrimitiveDef PRIMITIVE_TABLE[] = {\n";
  for (size_t k = 0; k < prims.size(); ++k)
    t << "  {" << prim_numbers[k] << ", " << (prims[k].name.size() > 1 ? "false" : "true") << ", "
      << prims[k].command << ", " << prims[k].modifier << ", " << cxx_quote(prims[k].name) << "},\n";
  if (prims.empty()) t << "  {0, false, 0, 0, \"\"},  // no built-in commands yet\n";
  t << "};\nconst int PRIMITIVE_COUNT = " << prims.size() << ";\n\n}  // namespace " << o.ns << "\n";
  write_file(o.table_path, t.str());

  if (!o.doc_path.empty()) {
    std::ostringstream d;
    d << "| name | role | arguments | example |\n|---|---|---|---|\n";
    for (const auto& p : prims)
      d << "| `" << (p.name == " " ? "(blank)" : md_cell(p.name)) << "` | " << md_cell(p.role) << " | "
        << md_cell(p.arguments) << " | " << (p.example.empty() ? std::string() : std::string("`").append(md_cell(p.example)).append("`"))
        << " |\n";
    write_file(o.doc_path, d.str());
  }
  return 0;
}
