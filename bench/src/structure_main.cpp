// bench_structure: prints the structure counts of a PDF file as one line of name=value pairs.
#include "StructureCounts.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_structure FILE.pdf [PASSWORD]\n");
    return 2;
  }
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(argv[1], argc == 3 ? argv[2] : nullptr);
    std::printf("%s\n", bench::formatCounts(bench::countStructure(pdf)).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
}
