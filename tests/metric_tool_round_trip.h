// The round trip of a drawn font's metric file through the real mtrtool: decompiled to text in
// a scratch directory, and the text compiled back. The tests of the fonts compare the bytes.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace metric_tool {

struct RoundTrip {
  bool ran = false;  // both runs of mtrtool ended with status 0
  std::vector<char> original, back;
  std::string text;  // the decompiled text
};

inline std::vector<char> file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// `mtrtool` is the program's path; `mtr_file` the font's metric file.
inline RoundTrip round_trip(const std::string& mtrtool, const std::filesystem::path& mtr_file) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("metric_round_trip_" + std::to_string(::getpid()) + "_" + mtr_file.stem().string());
  fs::create_directories(dir);
  const std::string text = (dir / "font.mtx").string(), back = (dir / "font.mtr").string();
  const std::string decompile = mtrtool + " decompile " + mtr_file.string() + " " + text;
  const std::string compile = mtrtool + " compile " + text + " " + back;
  RoundTrip r;
  r.ran = std::system(decompile.c_str()) == 0 && std::system(compile.c_str()) == 0;
  r.original = file_bytes(mtr_file);
  r.back = file_bytes(back);
  const std::vector<char> t = file_bytes(text);
  r.text.assign(t.begin(), t.end());
  fs::remove_all(dir);
  return r;
}

}  // namespace metric_tool
