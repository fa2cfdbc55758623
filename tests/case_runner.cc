/*
 * Builds a scratch directory for one case, runs the program there as a child process, and compares
 * its exit status, output streams and files with the expectations. Setup entries, arguments,
 * environment and expected texts all go through the same table of @NAME@ values before use. Each
 * mismatch in status or text yields a failure message and also a rewrite, which carries the
 * expectation with the names put back in place of this run's paths. Those rewrites can later be
 * passed to the last function here, which finds each block again by its text and edits the case
 * file in place under a lock.
 */
#include "tests/case_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "runtime/version.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, so callers that must tell missing from empty
// check for existence first.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

struct RunResult {
  int status = -1;  // -2: killed for running too long; 127: could not be started
  std::string out, err;
};

// Runs argv in `dir` with `env`, feeding `input`; kills the program after a generous limit so
// that a hanging program fails its case instead of the whole suite.
RunResult run(const fs::path& dir, const std::vector<std::string>& argv,
              const std::vector<std::string>& env, const std::string& input) {
  const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
  write_file(in, input);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
        fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fi < 0 || fo < 0 || fe < 0) _exit(126);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    // The pointers borrow from argv and env, which outlive the call; both arrays must end in a
    // null pointer. execve returns only when it fails, so reaching the next line means the program
    // was not started.
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  RunResult r;
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    // With WNOHANG the call returns 0 while the child is still running, which lets this loop watch
    // the deadline as well.
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, so that no zombie is left behind and nothing still writes to
      // the output files read below.
      waitpid(pid, &wstatus, 0);
      r.status = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A signal death is reported the way a shell does it: exit code 3 gives 3, signal 11 gives 139.
  // The -2 is left alone, as the SIGKILL sent above would otherwise turn it into 137.
  if (r.status != -2) r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out);
  r.err = read_file(err);
  // The stream files go away before the caller looks at the directory, and the next run in the
  // same directory starts with new ones.
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

bool is_executable(const fs::path& p) {
  return fs::is_regular_file(p) && access(p.c_str(), X_OK) == 0;
}

// The words of a case that substitution sees, to find variables with no meaning for it.
std::string all_text(const Case& c) {
  std::string t = c.stdin_text;
  for (const auto& a : c.args) t += a;
  for (const auto& [k, v] : c.env) t += v;
  for (const auto& f : c.setup) t += f.name + f.content + f.fixture + f.link_target;
  if (c.expect_stdout) t += c.expect_stdout->text;
  if (c.expect_stderr) t += c.expect_stderr->text;
  for (const auto& f : c.expect_files) {
    t += f.name + f.expected.text;
    for (const auto& w : f.dump) t += w;
  }
  return t;
}

}  // namespace

std::string banner_of(const std::string& program) {
  if (program == "zav" || program == "inizav")
    return std::string("This is Zav, Version 3.1415") + runtime::build_tag();
  if (program == "vl" || program == "inivl")
    return std::string("This is VORALINE, Version 2.71") + runtime::build_tag();
  return "";
}

Outcome run_case(const Case& c, const Places& places) {
  Outcome o;
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char templ[] = "/tmp/zav-e2e-XXXXXX";
  if (mkdtemp(templ) == nullptr) {
    o.failures.push_back("cannot make a directory for the case");
    return o;
  }
  const fs::path dir = templ;
  std::map<std::string, std::string> vars = {
      {"@BIN@", places.bin}, {"@FIXTURES@", places.fixtures}, {"@TMP@", dir.string()}};
  const std::string banner = banner_of(c.program);
  // For a program without a banner the name stays undefined, and a case that uses it gets a
  // failure here but still runs.
  if (!banner.empty()) vars["@BANNER@"] = banner;
  else if (all_text(c).find("@BANNER@") != std::string::npos)
    o.failures.push_back("@BANNER@ has no meaning for the program " + c.program);
  auto sub = [&](const std::string& s) { return substitute(s, vars); };
  // New expected lines: unusual bytes as @xNN@, and the places and the banner by their names.
  auto escape = [&](const std::string& line) {
    std::string out;
    static const char hex[] = "0123456789abcdef";
    // The unsigned type keeps bytes from 0x80 up positive for the range test and the shift: byte
    // 0xe9 becomes @xe9@, while a tab stays as it is.
    for (unsigned char ch : line) {
      if ((ch < 0x20 && ch != '\t') || ch >= 0x7f) {
        out += "@x";
        out += hex[ch >> 4];
        out += hex[ch & 15];
        out += '@';
      } else {
        out += static_cast<char>(ch);
      }
    }
    // The banner and the case's directory first, then the build's places.
    for (const char* name : {"@BANNER@", "@TMP@", "@BIN@", "@FIXTURES@"}) {
      const std::string value = vars.count(name) ? vars[name] : "";
      if (value.empty()) continue;
      // The search resumes after the inserted name, so text just put in is not scanned again for
      // the same value.
      for (size_t at = out.find(value); at != std::string::npos; at = out.find(value, at + std::strlen(name)))
        out.replace(at, value.size(), name);
    }
    return out;
  };
  auto compare = [&](const std::string& what, const Expected& expected, const std::string& actual) {
    const std::string wanted = sub(expected.text);
    if (text_matches(wanted, actual)) return;
    o.failures.push_back(what + " differs.\n--- expected\n" + wanted + "--- actual\n" + actual);
    int lost = 0;
    // Starts from the expected text before substitution; sub and escape are handed over so that
    // names such as @TMP@ can stand in the new text instead of this run's directory.
    const BlockLines b = block_lines(updated_expectation(expected.text, actual, sub, escape, &lost));
    o.rewrites.push_back({c.title, expected.header, expected.tag,
                          header_with_newline_flag(expected.header, b.no_final_newline), b.lines, lost});
  };

  for (const auto& spec : c.setup) {
    // A name that begins with @TMP@ works too, because joining an absolute path replaces dir.
    const fs::path target = dir / sub(spec.name);
    if (spec.directory) {
      fs::create_directories(target);
    } else if (!spec.link_target.empty()) {
      // The link target need not exist, but the directory that holds the link must, since this
      // branch does not create parents as write_file does.
      fs::create_symlink(sub(spec.link_target), target);
    } else if (!spec.fixture.empty()) {
      fs::path from = sub(spec.fixture);
      if (from.is_relative()) from = fs::path(places.fixtures) / from;
      if (!fs::exists(from)) {
        o.failures.push_back("no fixture " + from.string());
        return o;
      }
      // Only the bytes are copied; the fixture's permission bits are not carried over.
      write_file(target, read_file(from));
    } else {
      write_file(target, sub(spec.content));
    }
  }
  std::vector<std::string> argv = {places.bin + "/" + c.program};
  for (const auto& a : c.args) argv.push_back(sub(a));
  std::vector<std::string> env = {"PATH=" + places.bin + ":/usr/bin:/bin", "HOME=" + dir.string()};
  // Sanitizer settings are the one thing passed on from the caller's environment, so an
  // instrumented program obeys the options given to the whole test run.
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  for (const auto& [k, v] : c.env) env.push_back(k + "=" + sub(v));

  const RunResult r = run(dir, argv, env, sub(c.stdin_text));
  // Ends the case before any comparison, so partial output produces no rewrites.
  if (r.status == -2) {
    o.failures.push_back("the program did not finish in time");
    return o;
  }
  if (c.expect_status && *c.expect_status != r.status) {
    o.failures.push_back("exit status " + std::to_string(r.status) + ", expected " +
                         std::to_string(*c.expect_status) + "; stderr:\n" + r.err);
    // The empty header marks this as a status rewrite, which apply_rewrites handles separately
    // from blocks.
    o.rewrites.push_back({c.title, "", "", "status: " + std::to_string(r.status), {}});
  }
  if (c.expect_stdout) compare("standard output", *c.expect_stdout, r.out);
  if (c.expect_stderr) compare("standard error", *c.expect_stderr, r.err);
  for (const auto& f : c.expect_files) {
    const std::string name = sub(f.name);
    // A missing file has no text to offer, so it gives a failure without a rewrite.
    if (!fs::exists(dir / name)) {
      o.failures.push_back(name + " was not written");
      continue;
    }
    if (f.dump.empty()) {
      compare(name, f.expected, read_file(dir / name));
      continue;
    }
    const fs::path tool = fs::path(places.bin) / f.dump[0];
    // Checked up front so that an unbuilt tool gets its own message instead of a bare status 127.
    if (!is_executable(tool)) {
      o.failures.push_back("no dump tool " + tool.string() + " to show " + name + " (is it built?)");
      continue;
    }
    std::vector<std::string> dump_argv = {tool.string()};
    for (size_t k = 1; k < f.dump.size(); ++k) dump_argv.push_back(sub(f.dump[k]));
    // The file goes last on the command line; a relative name resolves because run changes into
    // dir first.
    dump_argv.push_back(name);
    const RunResult d = run(dir, dump_argv, env, "");
    if (d.status != 0) {
      o.failures.push_back(f.dump[0] + " failed on " + name + " with status " + std::to_string(d.status) +
                           "; stderr:\n" + d.err);
      continue;
    }
    compare(f.dump[0] + " of " + name, f.expected, d.out);
  }
  // symlink_status does not follow links, so a dangling link also counts as existing.
  for (const auto& name : c.absent_files)
    if (fs::exists(fs::symlink_status(dir / sub(name))))
      o.failures.push_back(sub(name) + " should not exist");
  if (o.failures.empty()) fs::remove_all(dir);
  else o.failures.back() += "\n(the case's directory is kept: " + dir.string() + ")";
  return o;
}

int apply_rewrites(const std::string& path, const std::vector<Rewrite>& rewrites) {
  const int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return 0;
  // Taken before reading, so that the lines include whatever an earlier holder of the lock wrote.
  flock(fd, LOCK_EX);
  std::vector<std::string> lines;
  {
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  int applied = 0;
  for (const Rewrite& w : rewrites) {
    // Searched from the top for each rewrite, since earlier ones may have moved the lines.
    size_t title = 0;
    while (title < lines.size() && lines[title] != "=== " + w.title) ++title;
    if (title == lines.size()) continue;
    size_t end = title + 1;
    while (end < lines.size() && lines[end].rfind("=== ", 0) != 0) ++end;
    if (w.header.empty()) {
      // The status line: replaced where the case has one, else added after the title.
      size_t at = title + 1;
      while (at < end && lines[at].rfind("status: ", 0) != 0) ++at;
      if (at < end) lines[at] = w.new_header;
      else lines.insert(lines.begin() + static_cast<long>(title) + 1, w.new_header);
      ++applied;
      continue;
    }
    size_t head = title + 1;
    while (head < end && lines[head] != w.header) ++head;
    // A block whose header no longer matches exactly is skipped and not counted.
    if (head == end) continue;
    size_t close = head + 1;
    while (close < end && lines[close] != w.tag) ++close;
    if (close == end) continue;
    lines.erase(lines.begin() + static_cast<long>(head), lines.begin() + static_cast<long>(close));
    std::vector<std::string> block = {w.new_header};
    block.insert(block.end(), w.new_lines.begin(), w.new_lines.end());
    lines.insert(lines.begin() + static_cast<long>(head), block.begin(), block.end());
    ++applied;
  }
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  // Written through the locked descriptor, so that a rewrite waiting for the lock reads this one.
  if (applied > 0 && ftruncate(fd, 0) == 0) {
    // pwrite may take fewer bytes than asked, so the loop continues from the count already
    // written.
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  flock(fd, LOCK_UN);
  close(fd);
  return applied;
}

}  // namespace e2e
