// The state of one batch of the engine and the completion of each of its files.
#pragma once

#include "EngineOutput.h"
#include "engine/EngineError.h"
#include "engine/EngineOptions.h"
#include "engine/PDFCompressor.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace engine {

// The state one batch shares between the completions of its files, which may run on different
// threads; every field is read and written under the mutex.
struct BatchState {
  QMutex mutex;
  int finishedCount = 0;
  int remainingCount = 0;
  QStringList writtenPaths;
  double progressStep = 0;
  PDFCompressor::Progress progress;
  PDFCompressor::BatchCompletion completion;

  // Hands the paths written so far and the error (none: the batch is done) to the completion.
  void complete(const std::optional<EngineError>& error);
};

struct BatchRecord {
  QString inputPath;
  QString temporaryOutputPath;
  QString destinationPath;
  double inputSize = 0;
  QStringList tags;
  ExistingDestination existing = ExistingDestination::KeepWithNewName;
  ReplacedFile replaced = ReplacedFile::MovedToTrash;
  std::shared_ptr<BatchState> batch;
};

// The per-file completion of a batch: counts the file, reports progress, places a smaller result
// and completes the batch after a failure or after its last file.
void finishBatchFile(const std::shared_ptr<EngineOutput>& out, BatchRecord record,
                     const std::optional<EngineError>& error);

}  // namespace engine
