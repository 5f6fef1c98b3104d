// Runs a profile on a list of files for the front ends and ends exactly once, with what became of
// every input: written, not smaller, or failed with its error.
#pragma once

#include "engine/EngineError.h"
#include "engine/PDFCompressor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace engine {

// What became of one input of a run.
struct InputOutcome {
  enum class Result {
    Written,     // a smaller result is at writtenPath
    NotSmaller,  // compressed, but not smaller: nothing was written
    Failed,      // error says why
  };
  QString inputPath;
  Result result = Result::Failed;
  QString writtenPath;
  std::optional<EngineError> error;
};

struct ProfileRunSummary {
  QList<InputOutcome> outcomes;  // one per input, in input order

  QStringList writtenPaths() const;  // in input order
  QList<InputOutcome> failures() const;
  bool failed() const { return !failures().isEmpty(); }
};

// The engine reports every input by itself: its sizes through progress, its failure through a
// completion with an error, and the end of the batch through a completion without one, which it
// never sends once any input has failed. So each input goes to the engine as a batch of its own,
// whose one completion (error or not) ends that input, and the run counts those completions: it
// ends when every input has reported, whatever failed and on whichever thread. Inputs are
// independent: a failure (also one reported before the engine call returns) does not stop the
// others.
class ProfileRun {
 public:
  // The engine's batchCompress, as a seam: tests hand in a fake that reports as they choose.
  using BatchCompress = std::function<void(
      const QStringList& inputPaths, const QString& outputFolder, const QStringList& outputPaths,
      const ProfileDictionary& profile, ExistingDestination existing, ReplacedFile replaced,
      Execution execution, Verbosity verbosity, PDFCompressor::Progress progress,
      PDFCompressor::BatchCompletion completion)>;
  // PDFCompressor::shared()'s batchCompress.
  static BatchCompress sharedCompressor();

  struct Files {
    QStringList inputPaths;
    QString outputFolder;     // every result into this folder under its input's name, or
    QStringList outputPaths;  // one destination per input; with neither, each result replaces its input
  };
  struct Options {
    ProfileDictionary profile;
    ExistingDestination existing = ExistingDestination::KeepWithNewName;
    ReplacedFile replaced = ReplacedFile::Removed;
    Execution execution = Execution::Asynchronous;
    Verbosity verbosity = Verbosity::Quiet;
  };
  // Every pair of sizes the engine reports, with the fraction of inputs that have reported.
  using Progress = std::function<void(double fraction, double inputSize, double compressedSize)>;
  using Finished = std::function<void(const ProfileRunSummary& summary)>;

  // Starts the run. progress and finished are called on the threads the engine reports on (the
  // main thread, a worker, or this thread before start returns); finished exactly once, after
  // the last progress. An empty list finishes at once. outputPaths, when given, must hold one
  // entry per input (otherwise every input fails with an error saying so).
  static void start(const Files& files, const Options& options, Progress progress, Finished finished,
                    BatchCompress compressor = {});
};

}  // namespace engine
