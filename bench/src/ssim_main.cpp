// bench_ssim: prints the SSIM of each pair of rendered pages given on the command line.
#include "Ssim.h"

#include <cstdio>

int main(int argc, char** argv) {
  // Needs at least one pair and no file left over.
  if (argc < 3 || (argc - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: bench_ssim A.ppm B.ppm [A2.ppm B2.ppm ...]\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const bench::RasterResult a = bench::readNetpbm(argv[i]);
    const bench::RasterResult b = bench::readNetpbm(argv[i + 1]);
    // When both files fail, only the first one's error is printed.
    const std::string& readError = !a.error.empty() ? a.error : b.error;
    if (!readError.empty()) {
      std::printf("error %s\n", readError.c_str());
      // A failed pair sets the exit status but does not stop the run. Each pair prints one line,
      // so output lines match the pairs in order.
      status = 1;
      continue;
    }
    const bench::SsimResult r = bench::ssim(a.raster, b.raster);
    if (!r.error.empty()) {
      std::printf("error %s\n", r.error.c_str());
      status = 1;
    } else {
      std::printf("%.6f%s\n", r.value, r.cropped ? " cropped" : "");
    }
  }
  return status;
}
