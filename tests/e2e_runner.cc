// Runs every end-to-end case as a GoogleTest test: the real program, by the name a user types,
// in a fresh directory, with a clean environment; then compares what the user would see.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/case_file.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

struct RunResult {
  int status = -1;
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
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      r.status = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (r.status != -2) r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out);
  r.err = read_file(err);
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return r;
}

class CaseTest : public testing::Test {
 public:
  explicit CaseTest(e2e::Case c) : case_(std::move(c)) {}

  void TestBody() override {
    char templ[] = "/tmp/zav-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const fs::path dir = templ;
    const std::map<std::string, std::string> vars = {
        {"@BIN@", ZAV_TEST_BIN_DIR}, {"@FIXTURES@", ZAV_TEST_FIXTURES_DIR}, {"@TMP@", dir.string()}};
    auto sub = [&](const std::string& s) { return e2e::substitute(s, vars); };
    SCOPED_TRACE(case_.source);

    for (const auto& spec : case_.setup) {
      e2e::FileSpec f = spec;
      f.name = sub(f.name);
      if (f.directory) fs::create_directories(dir / f.name);
      else if (!f.link_target.empty()) fs::create_symlink(sub(f.link_target), dir / f.name);
      else if (!f.fixture.empty()) {
        fs::path from = sub(f.fixture);
        if (from.is_relative()) from = fs::path(ZAV_TEST_FIXTURES_DIR) / from;
        ASSERT_TRUE(fs::exists(from)) << "no fixture " << from;
        write_file(dir / f.name, read_file(from));
      }
      else write_file(dir / f.name, sub(f.content));
    }
    std::vector<std::string> argv = {std::string(ZAV_TEST_BIN_DIR) + "/" + case_.program};
    for (const auto& a : case_.args) argv.push_back(sub(a));
    std::vector<std::string> env = {"PATH=" + std::string(ZAV_TEST_BIN_DIR) + ":/usr/bin:/bin",
                                    "HOME=" + dir.string()};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    for (const auto& [k, v] : case_.env) env.push_back(k + "=" + sub(v));

    RunResult r = run(dir, argv, env, sub(case_.stdin_text));
    ASSERT_NE(r.status, -2) << "the program did not finish in time";
    if (case_.expect_status) {
      EXPECT_EQ(*case_.expect_status, r.status) << "stderr:\n" << r.err;
    }
    if (case_.expect_stdout) {
      EXPECT_TRUE(e2e::text_matches(sub(*case_.expect_stdout), r.out))
          << "standard output differs.\n--- expected\n" << sub(*case_.expect_stdout) << "--- actual\n" << r.out;
    }
    if (case_.expect_stderr) {
      EXPECT_TRUE(e2e::text_matches(sub(*case_.expect_stderr), r.err))
          << "standard error differs.\n--- expected\n" << sub(*case_.expect_stderr) << "--- actual\n" << r.err;
    }
    for (const auto& f : case_.expect_files) {
      ASSERT_TRUE(fs::exists(dir / f.name)) << f.name << " was not written";
      std::string actual = read_file(dir / f.name);
      EXPECT_TRUE(e2e::text_matches(sub(f.content), actual))
          << f.name << " differs.\n--- expected\n" << sub(f.content) << "--- actual\n" << actual;
    }
    for (const auto& name : case_.absent_files)
      EXPECT_FALSE(fs::exists(dir / name)) << name << " should not exist";
    if (!HasFailure()) fs::remove_all(dir);
  }

 private:
  e2e::Case case_;
};

std::string test_name(const std::string& title) {
  std::string n;
  for (char c : title) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(ZAV_TEST_CASES_DIR))
    if (entry.path().extension() == ".case") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::vector<e2e::Case> cases;
    try {
      cases = e2e::parse_cases(file.filename().string(), read_file(file));
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 2;
    }
    const std::string suite = test_name(file.stem().string());
    for (auto& c : cases) {
      const std::string name = test_name(c.title);
      testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, file.c_str(), 1,
                            [c]() -> testing::Test* { return new CaseTest(c); });
    }
  }
  return RUN_ALL_TESTS();
}
