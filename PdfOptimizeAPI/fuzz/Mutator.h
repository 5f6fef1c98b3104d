// Changes to a PDF's bytes for the plain fuzz driver: generic ones (bits, bytes, cuts, copies,
// splices with another input) and ones that know PDF (numbers and keywords swapped for others that
// the parsers take a different way).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pdfopt::fuzz {

class Mutator {
 public:
  explicit Mutator(uint64_t seed) : m_random(seed) {}

  // A new input made from one of the pool with one to four changes (the pool must not be empty).
  std::string mutate(const std::vector<std::string>& pool);

 private:
  size_t below(size_t bound);  // 0 .. bound-1; 0 when bound is 0
  void change(std::string& data, const std::vector<std::string>& pool);

  std::mt19937_64 m_random;
};

}  // namespace pdfopt::fuzz
