// One engine batch per input, and a count of their completions.
#include "engine/ProfileRun.h"

#include <QMutex>

#include <memory>
#include <vector>

namespace engine {

namespace {

// Runs input files through the compressor as separate one-file batches and gathers their outcomes
// into one summary. start fills a shared RunState, which the callbacks of the batches hold by
// shared pointer, so it outlives start itself. Progress passes through reportProgress and results
// through completeInput; the completion that brings remaining to zero calls finished. One mutex
// guards the bookkeeping and the other keeps the caller's callbacks apart, and neither is taken
// while the other is held.
struct RunState {
  QMutex mutex;  // guards the fields below
  std::vector<InputOutcome> outcomes;
  std::vector<bool> reported;   // progress or a completion has come for the input
  std::vector<bool> completed;  // its completion has come; later ones are ignored
  int reportedCount = 0;
  int remaining = 0;

  // The callers' callbacks run one at a time, also when the engine reports on several threads.
  QMutex callbackMutex;
  ProfileRun::Progress progress;
  ProfileRun::Finished finished;

  // Marks input index as reported; returns the fraction of inputs reported so far.
  double markReported(size_t index) {
    // The caller must hold mutex. An input counts once: with four inputs, progress for the first,
    // its completion and then progress for the third give 0.25, 0.25 and 0.5.
    if (!reported[index]) {
      reported[index] = true;
      ++reportedCount;
    }
    return static_cast<double>(reportedCount) / static_cast<double>(outcomes.size());
  }
};

void reportProgress(const std::shared_ptr<RunState>& state, size_t index, double inputSize,
                    double compressedSize) {
  double fraction = 0;
  {
    QMutexLocker lock(&state->mutex);
    // Progress that arrives after the input's completion is dropped.
    if (state->completed[index]) return;
    fraction = state->markReported(index);
  }
  // The state lock is released by now, so a slow callback does not hold up the bookkeeping of
  // other threads.
  QMutexLocker callbackLock(&state->callbackMutex);
  if (state->progress) state->progress(fraction, inputSize, compressedSize);
}

void completeInput(const std::shared_ptr<RunState>& state, size_t index, const QStringList& writtenPaths,
                   const std::optional<EngineError>& error) {
  ProfileRunSummary summary;
  {
    QMutexLocker lock(&state->mutex);
    // Only the first completion counts; a second one would lower remaining again and finish the
    // run too early.
    if (state->completed[index]) return;
    state->completed[index] = true;
    state->markReported(index);
    InputOutcome& outcome = state->outcomes[index];
    // An error wins even when paths come with it. No error and no path means that the result was
    // not smaller than the input.
    if (error) {
      outcome.result = InputOutcome::Result::Failed;
      outcome.error = error;
    } else if (!writtenPaths.isEmpty()) {
      outcome.result = InputOutcome::Result::Written;
      outcome.writtenPath = writtenPaths.first();
    } else {
      outcome.result = InputOutcome::Result::NotSmaller;
    }
    if (--state->remaining > 0) return;
    // Copied under the lock by the last input to complete, so the summary holds the outcome of
    // each input.
    summary.outcomes = QList<InputOutcome>(state->outcomes.begin(), state->outcomes.end());
  }
  QMutexLocker callbackLock(&state->callbackMutex);
  if (state->finished) state->finished(summary);
}

}  // namespace

// The paths follow the order of the inputs, not the order in which they completed.
QStringList ProfileRunSummary::writtenPaths() const {
  QStringList paths;
  for (const InputOutcome& outcome : outcomes)
    if (outcome.result == InputOutcome::Result::Written) paths.append(outcome.writtenPath);
  return paths;
}

QList<InputOutcome> ProfileRunSummary::failures() const {
  QList<InputOutcome> failed;
  for (const InputOutcome& outcome : outcomes)
    if (outcome.result == InputOutcome::Result::Failed) failed.append(outcome);
  return failed;
}

ProfileRun::BatchCompress ProfileRun::sharedCompressor() {
  return [](const QStringList& inputPaths, const QString& outputFolder, const QStringList& outputPaths,
            const ProfileDictionary& profile, ExistingDestination existing, ReplacedFile replaced,
            Execution execution, Verbosity verbosity, PDFCompressor::Progress progress,
            PDFCompressor::BatchCompletion completion) {
    // The shared compressor is looked up when the function runs, so asking for the function does
    // not create it.
    PDFCompressor::shared().batchCompress(inputPaths, outputFolder, outputPaths, profile, existing, replaced,
                                          execution, verbosity, std::move(progress), std::move(completion));
  };
}

void ProfileRun::start(const Files& files, const Options& options, Progress progress, Finished finished,
                       BatchCompress compressor) {
  const qsizetype count = files.inputPaths.size();
  // Without inputs no completion would ever bring remaining to zero, so finished is called here.
  if (count == 0) {
    if (finished) finished(ProfileRunSummary{});
    return;
  }
  if (!compressor) compressor = sharedCompressor();

  // The state is complete before the first batch starts, because a compressor may call back before
  // it returns or from another thread.
  auto state = std::make_shared<RunState>();
  state->outcomes.resize(static_cast<size_t>(count));
  state->reported.assign(static_cast<size_t>(count), false);
  state->completed.assign(static_cast<size_t>(count), false);
  state->remaining = static_cast<int>(count);
  state->progress = std::move(progress);
  state->finished = std::move(finished);
  for (qsizetype i = 0; i < count; ++i)
    state->outcomes[static_cast<size_t>(i)].inputPath = files.inputPaths.at(i);

  // A given output folder takes precedence; the output paths count only without one.
  const bool usePaths = files.outputFolder.isEmpty() && !files.outputPaths.isEmpty();
  const bool pathsMissing = usePaths && files.outputPaths.size() != count;
  for (qsizetype i = 0; i < count; ++i) {
    const auto index = static_cast<size_t>(i);
    // A mismatch goes through completeInput like other failures, so finished still comes: one path
    // for two inputs gives two failed outcomes and one call, and the compressor is not used.
    if (pathsMissing) {
      completeInput(state, index, {},
                    EngineError{QString(), 401,
                                QStringLiteral("%1 output paths were given for %2 input files.")
                                    .arg(files.outputPaths.size())
                                    .arg(count)});
      continue;
    }
    // The batch's own fraction covers a single file and is ignored; reportProgress works out the
    // fraction over all inputs.
    compressor(
        QStringList{files.inputPaths.at(i)}, files.outputFolder,
        usePaths ? QStringList{files.outputPaths.at(i)} : QStringList(), options.profile, options.existing,
        options.replaced, options.execution, options.verbosity,
        [state, index](double, double inputSize, double compressedSize) {
          reportProgress(state, index, inputSize, compressedSize);
        },
        [state, index](const QStringList& writtenPaths, const std::optional<EngineError>& error) {
          completeInput(state, index, writtenPaths, error);
        });
  }
}

}  // namespace engine
