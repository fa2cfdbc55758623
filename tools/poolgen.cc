// poolgen: turns an engine's string tables into its pool file, the C++ constants that name
// every string, the table of built-in commands and the vocabulary reference page.
//
// String table lines:     NAME "text"            (\" and \\ escape; '#' starts a comment line)
// Primitive table lines:  name | command | modifier | role | arguments | example
//                         @include path/to/header.h    (headers the generated table needs)
// A one-character primitive name makes no pool string: it is registered by its character.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Str {
  std::string ident;
  std::string text;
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

void read_strings(const std::string& path, std::vector<Str>& out) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string where = path + ":" + std::to_string(n);
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t sp = t.find_first_of(" \t");
    if (sp == std::string::npos) fail(where + ": expected NAME \"text\"");
    Str s{t.substr(0, sp), "", where};
    if (!is_ident(s.ident)) fail(where + ": bad name '" + s.ident + "'");
    std::string rest = trim(t.substr(sp));
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
      fail(where + ": text must be in double quotes");
    for (size_t i = 1; i + 1 < rest.size(); ++i) {
      char c = rest[i];
      if (c == '\\') {
        if (i + 2 >= rest.size()) fail(where + ": dangling backslash");
        c = rest[++i];
        if (c != '"' && c != '\\') fail(where + ": only \\\" and \\\\ are escapes");
      } else if (c == '"') {
        fail(where + ": unescaped quote inside the text");
      }
      s.text += c;
    }
    out.push_back(std::move(s));
  }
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
    if (trim(line).empty() || trim(line)[0] == '#') continue;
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

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string engine, ns, pool_path, header_path, table_path, doc_path;
  std::vector<std::string> string_files;
  std::string primitive_file;
  long budget = 0;
  bool constants_only = false;  // only the msg:: constants, for a table shared by engines
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + a);
      return argv[++i];
    };
    if (a == "--engine") engine = value();
    else if (a == "--namespace") ns = value();
    else if (a == "--pool") pool_path = value();
    else if (a == "--header") header_path = value();
    else if (a == "--table") table_path = value();
    else if (a == "--doc") doc_path = value();
    else if (a == "--primitives") primitive_file = value();
    else if (a == "--budget") budget = std::stol(value());
    else if (a == "--constants-only") constants_only = true;
    else if (a == "--strings") {
      while (i + 1 < argc && argv[i + 1][0] != '-') string_files.push_back(argv[++i]);
    } else fail("unknown option " + a);
  }
  if (constants_only && !ns.empty() && !header_path.empty()) {
    std::vector<Str> strings;
    for (const auto& f : string_files) read_strings(f, strings);
    std::ostringstream h;
    h << "// Generated by poolgen from a shared string table; do not edit.\n#pragma once\n"
      << "#include <cstdint>\n\nnamespace " << ns << "::msg {\n\n";
    int32_t number = 256;
    for (const auto& s : strings) h << "constexpr int32_t " << s.ident << " = " << number++ << ";\n";
    h << "constexpr int32_t FIRST = 256;\nconstexpr int32_t END = " << number << ";\n\n}  // namespace "
      << ns << "::msg\n";
    write_file(header_path, h.str());
    return 0;
  }
  if (ns.empty() || pool_path.empty() || header_path.empty() || table_path.empty())
    fail("usage: poolgen --engine E --namespace N --strings F... [--primitives P] --pool F "
         "--header H --table T [--doc D] [--budget CHARS]");

  std::vector<Str> strings;
  for (const auto& f : string_files) read_strings(f, strings);
  std::vector<Primitive> prims;
  std::vector<std::string> includes;
  if (!primitive_file.empty()) read_primitives(primitive_file, prims, includes);

  // String numbers: 0..255 are the character strings; the file's strings follow in order,
  // first the messages, then the multi-character primitive names.
  std::map<std::string, std::string> seen;
  for (const auto& s : strings) {
    if (s.text.size() > 99) fail(s.where + ": a pool string holds at most 99 characters");
    if (!seen.emplace(s.ident, s.where).second) fail(s.where + ": " + s.ident + " defined twice");
  }
  std::map<std::string, std::string> seen_prims, seen_idents;
  for (const auto& p : prims) {
    if (p.name.size() > 99) fail(p.where + ": name too long");
    if (!seen_prims.emplace(p.name, p.where).second) fail(p.where + ": primitive " + p.name + " twice");
    if (p.name.size() > 1 && !seen_idents.emplace(ident_of_name(p.name), p.where).second)
      fail(p.where + ": the constant " + ident_of_name(p.name) + " names two primitives");
  }

  std::string pool;
  uint64_t hash = 1469598103934665603ull;
  long chars = 0;
  auto add = [&](const std::string& text) {
    char len[3];
    std::snprintf(len, sizeof len, "%02zu", text.size());
    pool += len;
    pool += text;
    pool += '\n';
    chars += static_cast<long>(text.size());
    for (unsigned char c : std::string(len) + text) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  };
  for (const auto& s : strings) add(s.text);
  for (const auto& p : prims)
    if (p.name.size() > 1) add(p.name);
  for (const auto& p : prims) {  // the table's meaning is part of what a dump file depends on
    for (unsigned char c : p.command + "/" + p.modifier) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
  }
  if (budget > 0 && chars > budget)
    fail("the pool holds " + std::to_string(chars) + " characters, more than the budget of " +
         std::to_string(budget));
  const long check_sum = 100000000L + static_cast<long>(hash % 900000000ull);
  pool += "*" + std::to_string(check_sum) + "\n";
  write_file(pool_path, pool);

  std::ostringstream h;
  h << "// Generated by poolgen from the " << engine << " string tables; do not edit.\n"
    << "#pragma once\n#include <cstdint>\n\nnamespace " << ns << " {\n\n"
    << "// The nine-digit check sum shared by the pool file and every dump file of this build.\n"
    << "constexpr int32_t POOL_CHECK_SUM = " << check_sum << ";\n"
    << "// Number of strings and characters the pool file brings.\n"
    << "constexpr int32_t POOL_FILE_STRINGS = "
    << strings.size() + [&] { size_t k = 0; for (auto& p : prims) k += p.name.size() > 1; return k; }()
    << ";\nconstexpr int32_t POOL_FILE_CHARS = " << chars << ";\n\n"
    << "namespace msg {\n";
  int32_t number = 256;
  for (const auto& s : strings) h << "constexpr int32_t " << s.ident << " = " << number++ << ";\n";
  h << "}  // namespace msg\n\nnamespace prim {\n";
  for (const auto& p : prims)
    if (p.name.size() > 1) h << "constexpr int32_t " << ident_of_name(p.name) << " = " << number++ << ";\n";
  h << "}  // namespace prim\n\n"
    << "// One built-in command: its name (a pool string, or the character code of a one-character\n"
    << "// name), its command code and its modifier.\n"
    << "struct PrimitiveDef {\n  int32_t name;\n  bool single_character;\n  int32_t command;\n"
    << "  int32_t modifier;\n  const char* spelling;\n};\n"
    << "extern const PrimitiveDef PRIMITIVE_TABLE[];\nextern const int PRIMITIVE_COUNT;\n\n}  // namespace "
    << ns << "\n";
  write_file(header_path, h.str());

  std::ostringstream t;
  t << "// Generated by poolgen from the " << engine << " primitive table; do not edit.\n";
  for (const auto& inc : includes) t << "#include \"" << inc << "\"\n";
  std::string hdr = header_path.substr(header_path.rfind('/', header_path.rfind('/') - 1) + 1);
  t << "#include \"" << hdr << "\"\n\nnamespace " << ns << " {\n\n"
    << "const PrimitiveDef PRIMITIVE_TABLE[] = {\n";
  number = 256 + static_cast<int32_t>(strings.size());
  for (const auto& p : prims) {
    if (p.name.size() > 1)
      t << "  {" << number++ << ", false, " << p.command << ", " << p.modifier << ", "
        << cxx_quote(p.name) << "},\n";
    else
      t << "  {" << static_cast<int>(static_cast<unsigned char>(p.name[0])) << ", true, " << p.command
        << ", " << p.modifier << ", " << cxx_quote(p.name) << "},\n";
  }
  if (prims.empty()) t << "  {0, false, 0, 0, \"\"},  // no built-in commands yet\n";
  t << "};\nconst int PRIMITIVE_COUNT = " << prims.size() << ";\n\n}  // namespace " << ns << "\n";
  write_file(table_path, t.str());

  if (!doc_path.empty()) {
    std::ostringstream d;
    d << "| name | role | arguments | example |\n|---|---|---|---|\n";
    for (const auto& p : prims)
      d << "| `" << (p.name == " " ? "(blank)" : md_cell(p.name)) << "` | " << md_cell(p.role) << " | "
        << md_cell(p.arguments) << " | " << (p.example.empty() ? "" : "`" + md_cell(p.example) + "`")
        << " |\n";
    write_file(doc_path, d.str());
  }
  return 0;
}
