// Writes a copy of a pool file that differs in one way, for the start-up cases:
//   spoil_pool IN OUT delete-line K   drops string line K (counted from 1)
//   spoil_pool IN OUT cut-after K     keeps the first K string lines, then the check-sum line
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: spoil_pool IN OUT delete-line|cut-after K\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::string> strings;
  std::string check_sum, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '*') {
      check_sum = line;
      break;
    }
    strings.push_back(line);
  }
  const std::string how = argv[3];
  const size_t k = std::stoul(argv[4]);
  if (check_sum.empty() || k == 0 || k >= strings.size() ||
      (how != "delete-line" && how != "cut-after")) {
    std::cerr << "spoil_pool: cannot " << how << " " << k << " in " << argv[1] << "\n";
    return 1;
  }
  if (how == "delete-line") strings.erase(strings.begin() + static_cast<long>(k - 1));
  else strings.resize(k);
  std::ofstream out(argv[2], std::ios::binary);
  for (const auto& s : strings) out << s << '\n';
  out << check_sum << '\n';
  return out ? 0 : 1;
}
