#include "tests/case_file.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Matches one line with "@*@" wildcards.
bool line_matches(const std::string& pattern, const std::string& line) {
  size_t star = pattern.find("@*@");
  if (star == std::string::npos) return pattern == line;
  std::string head = pattern.substr(0, star);
  std::string rest = pattern.substr(star + 3);
  if (!starts_with(line, head)) return false;
  for (size_t k = head.size(); k <= line.size(); ++k)
    if (line_matches(rest, line.substr(k))) return true;
  return false;
}

}  // namespace

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '\'') quoted = false;
      else word += c;
    } else if (c == '\'') {
      quoted = in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) throw std::runtime_error("unbalanced quote in: " + line);
  if (in_word) words.push_back(word);
  return words;
}

std::string substitute(const std::string& text, const std::map<std::string, std::string>& vars) {
  std::string out;
  // @xNN@ is the byte with hexadecimal code NN; @REPEAT:n:c@ is n copies of character c.
  for (size_t k = 0; k < text.size(); ++k) {
    if (text.compare(k, 2, "@x") == 0 && k + 5 <= text.size() && text[k + 4] == '@' &&
        std::isxdigit(static_cast<unsigned char>(text[k + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[k + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(k + 2, 2), nullptr, 16));
      k += 4;
      continue;
    }
    if (text.compare(k, 8, "@REPEAT:") == 0) {
      size_t colon = text.find(':', k + 8);
      if (colon != std::string::npos && colon + 2 < text.size() && text[colon + 2] == '@') {
        out += std::string(std::stoul(text.substr(k + 8, colon - k - 8)), text[colon + 1]);
        k = colon + 2;
        continue;
      }
    }
    out += text[k];
  }
  for (const auto& [key, value] : vars) {
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
      out.replace(at, key.size(), value);
  }
  return out;
}

bool text_matches(const std::string& expected, const std::string& actual) {
  // Compare line by line, keeping track of whether each text ends in a line feed.
  auto split = [](const std::string& t) {
    std::vector<std::string> v;
    size_t start = 0;
    for (size_t k = 0; k <= t.size(); ++k) {
      if (k == t.size() || t[k] == '\n') {
        v.push_back(t.substr(start, k - start));
        start = k + 1;
      }
    }
    return v;
  };
  std::vector<std::string> e = split(expected), a = split(actual);
  if (e.size() != a.size()) return false;
  for (size_t k = 0; k < e.size(); ++k)
    if (!line_matches(e[k], a[k])) return false;
  return true;
}

std::vector<Case> parse_cases(const std::string& path, const std::string& text) {
  std::vector<Case> cases;
  std::vector<std::string> lines = lines_of(text);
  auto fail = [&](size_t n, const std::string& why) {
    throw std::runtime_error(path + ":" + std::to_string(n + 1) + ": " + why);
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.empty() || line[0] == '#') continue;
    if (starts_with(line, "=== ")) {
      cases.push_back(Case{});
      cases.back().title = line.substr(4);
      cases.back().source = path + ":" + std::to_string(n + 1);
      continue;
    }
    if (cases.empty()) fail(n, "a case must start with '=== title'");
    Case& c = cases.back();
    size_t heredoc = line.find(" <<");
    if (heredoc != std::string::npos) {
      std::string head = line.substr(0, heredoc);
      std::string tag = line.substr(heredoc + 3);
      bool no_newline = false;
      if (head.size() > 3 && head.compare(head.size() - 3, 3, " -n") == 0) {
        no_newline = true;
        head = head.substr(0, head.size() - 3);
      }
      std::string body;
      size_t m = n + 1;
      for (; m < lines.size() && lines[m] != tag; ++m) body += lines[m] + "\n";
      if (m == lines.size()) fail(n, "block not closed by '" + tag + "'");
      if (no_newline && !body.empty()) body.pop_back();
      n = m;
      if (head == "stdin") c.stdin_text = body;
      else if (head == "stdout") c.expect_stdout = body;
      else if (head == "stderr") c.expect_stderr = body;
      else if (starts_with(head, "file ")) c.setup.push_back({head.substr(5), body, "", false, ""});
      else if (starts_with(head, "expect-file ")) c.expect_files.push_back({head.substr(12), body, "", false, ""});
      else fail(n, "unknown block '" + head + "'");
      continue;
    }
    std::vector<std::string> words = split_words(line);
    if (starts_with(line, "program: ")) c.program = line.substr(9);
    else if (starts_with(line, "args:")) c.args = split_words(line.substr(5));
    else if (starts_with(line, "env: ")) {
      std::string kv = line.substr(5);
      size_t eq = kv.find('=');
      if (eq == std::string::npos) fail(n, "env needs NAME=value");
      c.env.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (starts_with(line, "status: ")) c.expect_status = std::stoi(line.substr(8));
    else if (words.size() == 3 && words[0] == "copy") c.setup.push_back({words[1], "", words[2], false, ""});
    else if (words.size() == 3 && words[0] == "link") c.setup.push_back({words[1], "", "", false, words[2]});
    else if (words.size() == 2 && words[0] == "mkdir") c.setup.push_back({words[1], "", "", true, ""});
    else if (words.size() == 2 && words[0] == "no-file") c.absent_files.push_back(words[1]);
    else fail(n, "cannot read this line");
  }
  for (const Case& c : cases)
    if (c.program.empty()) throw std::runtime_error(c.source + ": case has no program");
  return cases;
}

}  // namespace e2e
