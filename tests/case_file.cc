/*
 * Turns the text of a case file into Case records, and compares or rewrites the texts those cases
 * expect. The parser walks the lines once, gives each new case a copy of the file's defaults, and
 * checks the whole list at the end. Comparison and rewriting cut both texts with split_lines, so a
 * final line feed counts as an empty last line, and both judge single lines with line_matches.
 * Matching substitutes nothing itself, so its caller passes text with the variables already filled
 * in, while the rewriter is handed the substitution and keeps the raw lines. No state is shared
 * between calls.
 */
#include "tests/case_file.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

// Unlike split_lines below, a closing line feed leaves no empty last element here: "a\nb\n" and
// "a\nb" both give two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  // compare cuts the range to the length of s, so a string shorter than the prefix is unequal and
  // nothing throws.
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Matches one line with "@*@" wildcards.
bool line_matches(const std::string& pattern, const std::string& line) {
  size_t star = pattern.find("@*@");
  if (star == std::string::npos) return pattern == line;
  std::string head = pattern.substr(0, star);
  std::string rest = pattern.substr(star + 3);
  if (!starts_with(line, head)) return false;
  // Tries every length for the wildcard, from nothing up to the whole remainder; later marks in
  // rest are handled by the recursion. For "x@*@z" against "xz", k = 1 already leaves "z" for "z".
  for (size_t k = head.size(); k <= line.size(); ++k)
    if (line_matches(rest, line.substr(k))) return true;
  return false;
}

}  // namespace

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // in_word is kept apart from word being non-empty, so that '' yields an empty word while a run
  // of blanks yields none.
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '\'') quoted = false;
      else word += c;
    } else if (c == '\'') {
      // A quote does not start a new word: a'b c'd is the single word "ab cd".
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
    // The length test stands before the reads of text[k + 2] to text[k + 4]. A sequence that fails
    // any test is copied out character by character.
    if (text.compare(k, 2, "@x") == 0 && k + 5 <= text.size() && text[k + 4] == '@' &&
        std::isxdigit(static_cast<unsigned char>(text[k + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[k + 3]))) {
      out += static_cast<char>(std::stoi(text.substr(k + 2, 2), nullptr, 16));
      // Four, not five: the loop's own ++k steps over the closing '@'.
      k += 4;
      continue;
    }
    // c is exactly one character, so it may itself be ':' or '@'. In "@REPEAT:3:z@" the colon is
    // at 9, 'z' at 10 and the closing '@' at 11, where k is left.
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
  // Variables go in key order over the finished output, so a value holding a later key has that
  // replaced too. The search resumes behind the inserted value, so a value that contains its own
  // key cannot loop.
  for (const auto& [key, value] : vars) {
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
      out.replace(at, key.size(), value);
  }
  return out;
}

namespace {

// Splits a text into lines; a text ending in a line feed has an empty last element, so that
// the final line feed is compared like any other character.
std::vector<std::string> split_lines(const std::string& t) {
  std::vector<std::string> v;
  size_t start = 0;
  // k runs one past the end so that the last piece is pushed as well; an empty text therefore
  // gives one empty line.
  for (size_t k = 0; k <= t.size(); ++k) {
    if (k == t.size() || t[k] == '\n') {
      v.push_back(t.substr(start, k - start));
      start = k + 1;
    }
  }
  return v;
}

const char SKIP_LINE[] = "@SKIP@";

}  // namespace

bool text_matches(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> e = split_lines(expected), a = split_lines(actual);
  // can[j]: expected lines from i on match actual lines from j on; filled from the end.
  std::vector<char> can(a.size() + 1, 0), next(a.size() + 1, 0);
  next[a.size()] = 1;  // no expected lines left matches no actual lines left
  for (size_t i = e.size(); i-- > 0;) {
    const bool skip = e[i] == SKIP_LINE;
    // j must fall: a skip reads can[j + 1] of the same row, which has to be filled already.
    for (size_t j = a.size() + 1; j-- > 0;) {
      // A skip either ends before line j (next[j]) or takes line j and goes on (can[j + 1]). An
      // ordinary line uses up exactly one actual line.
      if (skip) can[j] = next[j] || (j < a.size() && can[j + 1]);
      else can[j] = j < a.size() && next[j + 1] && line_matches(e[i], a[j]);
    }
    std::swap(can, next);
  }
  return next[0] != 0;
}

std::string updated_expectation(const std::string& raw, const std::string& actual,
                                const std::function<std::string(const std::string&)>& sub,
                                const std::function<std::string(const std::string&)>& escape,
                                int* patterns_lost) {
  const std::vector<std::string> e = split_lines(raw), a = split_lines(actual);
  const size_t n = e.size(), m = a.size();
  // An alignment of the old lines with the new ones, scored so that a kept line (or a kept skip,
  // however many lines it covers) is worth 2 and an old line replaced in place by a new one 1.
  // best[i][j] scores old lines from i on against new lines from j on; run[i][j] is the best with
  // old line i, a skip, covering new line j and maybe more.
  std::vector<std::vector<int>> best(n + 1, std::vector<int>(m + 1, 0)), run = best;
  std::vector<char> is_skip(n);
  std::vector<std::vector<char>> same(n, std::vector<char>(m, 0));
  for (size_t i = 0; i < n; ++i) {
    // Decided on the raw line, before substitution. The row of a skip in same stays all zero.
    is_skip[i] = e[i] == SKIP_LINE;
    const std::string pattern = sub(e[i]);
    for (size_t j = 0; j < m && !is_skip[i]; ++j) same[i][j] = line_matches(pattern, a[j]);
  }
  // Both loops run from the end, because a cell needs row i + 1 and column j + 1.
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m + 1; j-- > 0;) {
      int score = best[i + 1][j];                             // the old line goes
      if (j < m) score = std::max(score, best[i][j + 1]);     // the new line is added
      if (is_skip[i]) {
        // The 2 is counted where the skip ends; stretching it over one more line takes run[i][j +
        // 1], which holds that 2 already.
        run[i][j] = 2 + best[i + 1][j];
        if (j < m) run[i][j] = std::max(run[i][j], run[i][j + 1]);
        score = std::max(score, run[i][j]);
      } else if (j < m) {
        score = std::max(score, (same[i][j] ? 2 : 1) + best[i + 1][j + 1]);
      }
      best[i][j] = score;
    }
  }
  std::vector<std::string> out;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    // Tested first, so on a tie the skip stays, even when it covers nothing. With "@SKIP@\nB\n"
    // against "noise 1\nnoise 2\nC\n" the score stays 5 up to "C" and would drop to 4 beyond it,
    // so the skip covers both noise lines.
    if (i < n && is_skip[i] && run[i][j] == best[i][j]) {
      // Keep the skip; it covers new lines for as long as that keeps the best score.
      out.push_back(e[i]);
      while (j < m && run[i][j + 1] == run[i][j]) ++j;
      ++i;
    } else if (i < n && j < m && !is_skip[i] && best[i][j] == (same[i][j] ? 2 : 1) + best[i + 1][j + 1]) {
      // A matching line goes out as written in the block, not as substituted, which keeps its
      // variables and wildcards.
      out.push_back(same[i][j] ? e[i] : escape(a[j]));
      if (!same[i][j] && patterns_lost != nullptr && e[i].find("@*@") != std::string::npos) ++*patterns_lost;
      ++i;
      ++j;
    } else if (i < n && best[i][j] == best[i + 1][j]) {
      ++i;
    } else {
      // Only reached with j < m: once the new lines have run out, a skip takes the first branch
      // and any other old line the one above.
      out.push_back(escape(a[j]));
      ++j;
    }
  }
  std::string text;
  // Line feeds go only between elements; a final one comes from an empty last element.
  for (size_t k = 0; k < out.size(); ++k) text += (k > 0 ? "\n" : "") + out[k];
  return text;
}

BlockLines block_lines(const std::string& text) {
  BlockLines b;
  if (text.empty()) return b;
  b.lines = split_lines(text);
  // The empty last element stands for the final line feed and is no body line, so "\n" gives one
  // empty line.
  if (b.lines.back().empty()) b.lines.pop_back();
  else b.no_final_newline = true;
  return b;
}

std::string header_with_newline_flag(const std::string& header, bool no_final_newline) {
  // The header must contain " <<", since substr throws on the position find returns when there is
  // none.
  size_t heredoc = header.find(" <<");
  std::string head = header.substr(0, heredoc), tail = header.substr(heredoc);
  // An old flag is taken off first, so setting it twice does not double it.
  if (head.size() > 3 && head.compare(head.size() - 3, 3, " -n") == 0) head.resize(head.size() - 3);
  return head + (no_final_newline ? " -n" : "") + tail;
}

std::string test_name(const std::string& title) {
  std::string n;
  // Different titles can meet here: "one-two" and "one two" both become "one_two", which
  // check_unique_names reports.
  for (char c : title) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

void check_unique_names(const std::vector<Case>& cases) {
  std::map<std::string, const Case*> seen;
  for (const Case& c : cases) {
    // emplace leaves an existing entry alone, so `it` still points to the earlier case for the
    // message.
    auto [it, fresh] = seen.emplace(c.suite + "." + c.name, &c);
    if (!fresh)
      throw std::runtime_error(c.source + ": the case '" + c.title + "' gets the same test name " +
                               c.suite + "." + c.name + " as the case '" + it->second->title + "' at " +
                               it->second->source + "; give one of them another title");
  }
}

std::vector<Case> parse_cases(const std::string& path, const std::string& text) {
  std::vector<Case> cases;
  std::vector<std::string> lines = lines_of(text);
  auto fail = [&](size_t n, const std::string& why) {
    throw std::runtime_error(path + ":" + std::to_string(n + 1) + ": " + why);
  };
  // Without a '/', find_last_of gives npos and adding 1 wraps to 0, which takes the whole path.
  std::string stem = path.substr(path.find_last_of('/') + 1);
  if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".case") == 0) stem.resize(stem.size() - 5);
  Case defaults;  // what the lines before the first case set
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    // Applies outside blocks only; the block loop below consumes its own lines, so empty lines and
    // '#' lines in a body are kept.
    if (line.empty() || line[0] == '#') continue;
    if (starts_with(line, "=== ")) {
      cases.push_back(defaults);
      Case& c = cases.back();
      c.title = line.substr(4);
      c.source = path + ":" + std::to_string(n + 1);
      c.suite = test_name(stem);
      c.name = test_name(c.title);
      continue;
    }
    // Fetched anew for each line, because push_back may move the cases.
    Case& c = cases.empty() ? defaults : cases.back();
    const bool in_defaults = cases.empty();
    // Looked for before the plain settings, so a line with " <<" anywhere in it is read as a block
    // header.
    size_t heredoc = line.find(" <<");
    if (heredoc != std::string::npos) {
      if (in_defaults) fail(n, "blocks belong to a case: start one with '=== title'");
      std::string head = line.substr(0, heredoc);
      std::string tag = line.substr(heredoc + 3);
      bool no_newline = false;
      if (head.size() > 3 && head.compare(head.size() - 3, 3, " -n") == 0) {
        no_newline = true;
        head = head.substr(0, head.size() - 3);
      }
      std::string body;
      size_t m = n + 1;
      // The closing line must equal the tag exactly; blanks are not trimmed.
      for (; m < lines.size() && lines[m] != tag; ++m) body += lines[m] + "\n";
      if (m == lines.size()) fail(n, "block not closed by '" + tag + "'");
      if (no_newline && !body.empty()) body.pop_back();
      const Expected expected{body, line, tag};
      std::vector<std::string> words = split_words(head);
      if (head == "stdin") c.stdin_text = body;
      else if (head == "stdout") c.expect_stdout = expected;
      else if (head == "stderr") c.expect_stderr = expected;
      else if (starts_with(head, "file ")) c.setup.push_back({head.substr(5), body, "", false, ""});
      else if (starts_with(head, "expect-file ")) c.expect_files.push_back({head.substr(12), expected, {}});
      else if (words.size() >= 3 && words[0] == "expect-dump")
        c.expect_files.push_back({words[1], expected, {words.begin() + 2, words.end()}});
      else if (words.size() < 3 && !words.empty() && words[0] == "expect-dump")
        fail(n, "expect-dump needs a file and a tool: expect-dump NAME TOOL [ARGS] <<END");
      else fail(n, "unknown block '" + head + "'");
      // Leaves n on the closing line, and the loop's ++n moves past it.
      n = m;
      continue;
    }
    std::vector<std::string> words = split_words(line);
    if (starts_with(line, "program: ")) c.program = line.substr(9);
    else if (starts_with(line, "args:")) c.args = split_words(line.substr(5));
    else if (starts_with(line, "env: ")) {
      std::string kv = line.substr(5);
      size_t eq = kv.find('=');
      if (eq == std::string::npos) fail(n, "env needs NAME=value");
      const std::string name = kv.substr(0, eq);
      // Erasing and appending replaces an inherited value and moves the name to the end of the
      // list.
      std::erase_if(c.env, [&](const auto& e) { return e.first == name; });
      c.env.emplace_back(name, kv.substr(eq + 1));
    } else if (starts_with(line, "status: ")) {
      c.expect_status = std::stoi(line.substr(8));
      c.own_status = !in_defaults;
    } else if (in_defaults) fail(n, "before the first case only program:, args:, env: and status: may stand");
    else if (words.size() == 3 && words[0] == "copy") c.setup.push_back({words[1], "", words[2], false, ""});
    else if (words.size() == 3 && words[0] == "link") c.setup.push_back({words[1], "", "", false, words[2]});
    else if (words.size() == 2 && words[0] == "mkdir") c.setup.push_back({words[1], "", "", true, ""});
    else if (words.size() == 2 && words[0] == "no-file") c.absent_files.push_back(words[1]);
    else fail(n, "cannot read this line");
  }
  // Waits until all lines are read, since program: may stand anywhere within a case.
  for (const Case& c : cases)
    if (c.program.empty()) throw std::runtime_error(c.source + ": case has no program");
  check_unique_names(cases);
  return cases;
}

}  // namespace e2e
