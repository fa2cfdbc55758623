// For the fuzzers whose inputs must get past a header before the interesting checks begin: each
// brings a few small valid files of its own (`seed_inputs`), and the mutator offers one of them
// now and then in place of a mutation of the corpus, as it is or mutated once. So a run without
// a corpus, such as the fixed run of the continuous integration, reaches the later checks at
// once. A fuzzer includes this header once and defines `fuzz::seed_inputs`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

std::vector<std::vector<uint8_t>> seed_inputs();

// One mutation in this many is replaced by a seed.
constexpr unsigned SEED_ODDS = 16;

}  // namespace fuzz

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  static const std::vector<std::vector<uint8_t>> seeds = fuzz::seed_inputs();
  if (seed % fuzz::SEED_ODDS == 0 && !seeds.empty()) {
    const std::vector<uint8_t>& s = seeds[(seed / fuzz::SEED_ODDS) % seeds.size()];
    if (s.size() <= max_size) {
      std::memcpy(data, s.data(), s.size());
      if ((seed / fuzz::SEED_ODDS / seeds.size()) % 2 == 0) return s.size();
      return LLVMFuzzerMutate(data, s.size(), max_size);
    }
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
