// Where the compressor's lines go, shared by its jobs and the per-file completions of its batches;
// they keep it alive, so a completion that arrives after the compressor is gone still prints safely.
#pragma once

#include "LinePrinter.h"

#include <atomic>

namespace engine {

struct EngineOutput {
  LinePrinter printer;
  std::atomic<bool> verbose{true};

  void print(const QString& line) const { printer.print(line); }
  void printVerbose(const QString& line) const {
    if (verbose.load()) printer.print(line);
  }
  void logAndPrint(const QString& line) const { printer.logAndPrint(line); }
  void logAndPrint(const QString& logged, const QString& printed) const {
    printer.logAndPrint(logged, printed);
  }
};

}  // namespace engine
