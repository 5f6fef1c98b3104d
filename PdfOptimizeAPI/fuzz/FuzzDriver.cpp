// The plain fuzz driver: runs the fuzz target on the seed documents and then on mutations of them
// for a given time, with sanitizers where the build has them. A crash, a sanitizer report or a
// hang ends it with the input that caused it kept on disk; replaying that file reproduces it.
//
//   pdfopt_fuzz [--seconds N] [--seed S] [--timeout N] [--corpus DIR]... [--keep FILE]
//   pdfopt_fuzz FILE...            runs each file once (a finding, or libFuzzer's crash-* files)
//   pdfopt_fuzz --write-seeds DIR  writes the seed documents, e.g. as libFuzzer's first corpus
#include "FuzzSeeds.h"
#include "Mutator.h"
#include "OptimiseTarget.h"

#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using pdfopt::fuzz::Mutator;

std::string g_keptInput;  // where the input being run is kept, for the messages of a crash

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeWhole(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.flush();
  return static_cast<bool>(out);
}

void onTimeout(int) {
  static const char text[] = "pdfopt fuzz: an input took too long (a hang); it is kept as the finding\n";
  (void)!::write(STDERR_FILENO, text, sizeof text - 1);
  std::abort();
}

void runOnce(const std::string& input, unsigned timeoutSeconds) {
  ::alarm(timeoutSeconds);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  ::alarm(0);
}

int usage() {
  std::fprintf(stderr,
               "usage: pdfopt_fuzz [--seconds N] [--seed S] [--timeout N] [--corpus DIR]... [--keep FILE]\n"
               "       pdfopt_fuzz FILE...\n"
               "       pdfopt_fuzz --write-seeds DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  unsigned timeout = 120;
  uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::vector<std::string> corpora;
  std::vector<std::string> replays;
  std::string seedFolder;
  g_keptInput =
      (std::filesystem::temp_directory_path() / ("pdfopt-fuzz-input-" + std::to_string(::getpid()) + ".pdf"))
          .string();
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--seconds" && hasValue)
      seconds = std::atof(argv[++i]);
    else if (argument == "--seed" && hasValue)
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (argument == "--timeout" && hasValue)
      timeout = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (argument == "--corpus" && hasValue)
      corpora.push_back(argv[++i]);
    else if (argument == "--keep" && hasValue)
      g_keptInput = argv[++i];
    else if (argument == "--write-seeds" && hasValue)
      seedFolder = argv[++i];
    else if (!argument.empty() && argument[0] == '-')
      return usage();
    else
      replays.push_back(argument);
  }
  ::signal(SIGALRM, onTimeout);

  if (!seedFolder.empty()) {
    std::filesystem::create_directories(seedFolder);
    for (const auto& [name, data] : pdfopt::fuzz::seedDocuments())
      if (!writeWhole(seedFolder + "/" + name, data)) return 1;
    return 0;
  }
  if (!replays.empty()) {
    for (const std::string& file : replays) {
      std::fprintf(stderr, "pdfopt fuzz: running %s\n", file.c_str());
      runOnce(readWhole(file), timeout);
    }
    return 0;
  }

  std::vector<std::string> pool;
  for (auto& [name, data] : pdfopt::fuzz::seedDocuments()) pool.push_back(std::move(data));
  for (const std::string& folder : corpora) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
      if (entry.is_regular_file()) pool.push_back(readWhole(entry.path().string()));
  }
  std::fprintf(stderr,
               "pdfopt fuzz: %zu inputs to start from, seed %llu, %.0f s; the input being run is kept in %s "
               "(after a crash or a hang it is the finding: pdfopt_fuzz FILE replays it)\n",
               pool.size(), static_cast<unsigned long long>(seed), seconds, g_keptInput.c_str());

  Mutator mutator(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  size_t runs = 0;
  for (size_t next = 0; std::chrono::steady_clock::now() < end; ++next, ++runs) {
    const std::string input = next < pool.size() ? pool[next] : mutator.mutate(pool);
    if (!writeWhole(g_keptInput, input)) {
      std::fprintf(stderr, "pdfopt fuzz: %s cannot be written\n", g_keptInput.c_str());
      return 1;
    }
    runOnce(input, timeout);
  }
  std::remove(g_keptInput.c_str());
  const FuzzTargetCounts counts = fuzzTargetCounts();
  std::fprintf(stderr, "pdfopt fuzz: %zu runs (%zu opened, %zu saved), no finding\n", runs, counts.opened,
               counts.saved);
  return 0;
}
