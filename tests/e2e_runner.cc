// Runs every end-to-end case as a GoogleTest test: the real program, by the name a user types,
// in a fresh directory, with a clean environment; then compares what the user would see.
// With --update (or ZAV_E2E_UPDATE=1) the expectations of failing cases are rewritten in place.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/case_file.h"
#include "tests/case_runner.h"

namespace fs = std::filesystem;

namespace {

bool update_mode = false;
std::map<std::string, std::vector<e2e::Rewrite>> pending_rewrites;  // by case file

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class CaseTest : public testing::Test {
 public:
  CaseTest(e2e::Case c, std::string file) : case_(std::move(c)), file_(std::move(file)) {}

  void TestBody() override {
    SCOPED_TRACE(case_.source);
    const e2e::Outcome o = e2e::run_case(case_, {ZAV_TEST_BIN_DIR, ZAV_TEST_FIXTURES_DIR});
    for (const auto& failure : o.failures) ADD_FAILURE() << failure;
    if (update_mode && !o.rewrites.empty()) {
      auto& list = pending_rewrites[file_];
      list.insert(list.end(), o.rewrites.begin(), o.rewrites.end());
    }
  }

 private:
  e2e::Case case_;
  std::string file_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int k = 1; k < argc; ++k)
    if (std::strcmp(argv[k], "--update") == 0) update_mode = true;
  if (const char* v = std::getenv("ZAV_E2E_UPDATE"); v != nullptr && std::strcmp(v, "1") == 0)
    update_mode = true;

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(ZAV_TEST_CASES_DIR))
    if (entry.path().extension() == ".case") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::pair<e2e::Case, std::string>> all;
  try {
    std::vector<e2e::Case> every;
    for (const auto& file : files) {
      for (auto& c : e2e::parse_cases(file.filename().string(), read_file(file))) {
        every.push_back(c);
        all.emplace_back(std::move(c), file.string());
      }
    }
    e2e::check_unique_names(every);  // across files too: two file names may mangle alike
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  for (const auto& [c, file] : all) {
    testing::RegisterTest(c.suite.c_str(), c.name.c_str(), nullptr, nullptr, file.c_str(), 1,
                          [c = c, file = file]() -> testing::Test* { return new CaseTest(c, file); });
  }
  const int result = RUN_ALL_TESTS();
  for (const auto& [file, rewrites] : pending_rewrites) {
    const int n = e2e::apply_rewrites(file, rewrites);
    std::cout << "rewrote " << n << " expectation(s) in " << file << "\n";
    for (const auto& w : rewrites)
      if (w.patterns_lost > 0)
        std::cout << "  '" << w.title << "' (" << w.header << "): " << w.patterns_lost
                  << " line(s) with @*@ no longer matched and are now written out in full; review them\n";
  }
  return result;
}
