// Tells which compressed results of a synchronous batch were actually written, from the order
// of the engine's progress and completion calls, so that only those reach the statistics.
#pragma once

#include <functional>
#include <optional>

namespace pdvx {

// The engine reports a file's sizes (progress) before it moves the result into place, and
// reports a failure of that move only through a completion carrying the list of paths written
// so far. A smaller result is therefore held back until the next call shows whether it was
// written: a later progress call means it was, a completion means it was when the written list
// grew past what was already recorded. Used on the thread that runs the batch.
class WrittenResultTracker {
 public:
  using Record = std::function<void(double originalSize, double compressedSize)>;

  explicit WrittenResultTracker(Record record) : m_record(std::move(record)) {}

  // The engine's progress call for one file.
  void progressed(double originalSize, double compressedSize);
  // A completion call, with the number of paths written at that moment.
  void completed(int writtenCount);
  // The batch call returned: a result still held back was written (its failure would have
  // come as a completion before).
  void finished();

 private:
  void confirmPending();

  struct Sizes {
    double original;
    double compressed;
  };
  Record m_record;
  std::optional<Sizes> m_pending;
  int m_recorded = 0;
};

}  // namespace pdvx
