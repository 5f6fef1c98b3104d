// The batch side of the engine: each finished file counted and reported, and a smaller result
// moved to its destination (a new name or the old file replaced, the input's tags, the Trash).
#include "BatchPlacement.h"

#include "FilePlacement.h"

#include <platform/FileOperations.h>
#include <platform/FileReplacement.h>
#include <platform/Log.h>

#include <QFileInfo>
#include <QLocale>

namespace engine {

namespace {

// Serialises choosing a free name and renaming into place across all batches of the process,
// so two results never take the same new name.
QMutex& placementMutex() {
  static QMutex mutex;
  return mutex;
}

// A failure of one file after its job: the printed line; the unused result is deleted. The caller
// hands the error to the batch's completion.
EngineError fileFailure(const EngineOutput& out, const BatchRecord& record, const QString& description) {
  out.print(QStringLiteral("ERROR: qefinuNDS - ") + description);
  placement::discard(record.temporaryOutputPath);
  return EngineError::libraryFailure(description);
}

// Moves a smaller result to its destination: a new name or the old file replaced (to the Trash
// or not), the input's tags on it before it takes the name. Returns the error when the file
// failed; its lines are printed.
std::optional<EngineError> placeResult(const EngineOutput& out, BatchRecord& record) {
  QMutexLocker lock(&placementMutex());
  const QString originalDestination = record.destinationPath;
  platform::TrashPolicy policy = platform::TrashPolicy::KeepExisting;
  if (placement::pathExists(record.destinationPath)) {
    if (QFileInfo(record.destinationPath).isDir()) {
      return fileFailure(out, record,
                         QStringLiteral("A folder is at %1; the compressed file was not saved there.")
                             .arg(record.destinationPath));
    }
    if (record.existing == ExistingDestination::Replace) {
      out.printVerbose(QStringLiteral(
          "There is already a file at the output location. Moving file at output location to trash."));
      policy = record.replaced == ReplacedFile::MovedToTrash ? platform::TrashPolicy::MoveToTrash
                                                             : platform::TrashPolicy::Discard;
    } else {
      const QString renamed = placement::nextFreeName(record.destinationPath);
      if (renamed.isEmpty()) {
        return fileFailure(
            out, record,
            QStringLiteral("No free file name was found beside %1.").arg(record.destinationPath));
      }
      record.destinationPath = renamed;
      out.printVerbose(QStringLiteral("There is already a file at the output location. Use new name: ") +
                       QFileInfo(renamed).fileName() + QStringLiteral("."));
    }
  }

  out.printVerbose(QStringLiteral("Saving compressed file to ") + record.destinationPath +
                   QStringLiteral("."));
  // The tags go onto the new file before it takes the name, so a failure leaves the old file.
  const platform::PrepareNewFile applyTags = [&](const QString& staged) {
    out.printVerbose(QStringLiteral("Applying file tags."));
    return platform::writeTags(staged, record.tags);
  };
  while (true) {
    const platform::Result<platform::Replacement> placed = platform::replaceFile(
        record.destinationPath, record.temporaryOutputPath, policy, platform::NewFile::Move, applyTags);
    if (placed) break;
    // Another program made a file under the chosen name meanwhile: take the next free one.
    if (placed.value.nameTaken && record.existing == ExistingDestination::KeepWithNewName) {
      const QString renamed = placement::nextFreeName(originalDestination);
      if (!renamed.isEmpty()) {
        record.destinationPath = renamed;
        continue;
      }
    }
    return fileFailure(out, record, placed.error);
  }

  QMutexLocker batchLock(&record.batch->mutex);
  record.batch->writtenPaths.append(record.destinationPath);
  return std::nullopt;
}

}  // namespace

void BatchState::complete(const std::optional<EngineError>& error) {
  QStringList snapshot;
  {
    QMutexLocker lock(&mutex);
    snapshot = writtenPaths;
  }
  if (completion) completion(snapshot, error);
}

void finishBatchFile(const std::shared_ptr<EngineOutput>& out, BatchRecord record,
                     const std::optional<EngineError>& error) {
  BatchState& batch = *record.batch;
  double fraction = 0;
  {
    QMutexLocker lock(&batch.mutex);
    ++batch.finishedCount;
    fraction = batch.finishedCount * batch.progressStep;
  }
  platform::log(QStringLiteral("6 batchCompress"));

  if (error) {
    placement::discard(record.temporaryOutputPath);
    batch.complete(error);
    return;
  }

  platform::log(QStringLiteral("7 batchCompress"));
  const QFileInfo output(record.temporaryOutputPath);
  if (!output.exists()) {
    batch.complete(fileFailure(
        *out, record,
        QStringLiteral("The compressed file %1 could not be read.").arg(record.temporaryOutputPath)));
    return;
  }
  const double compressedSize = static_cast<double>(output.size());
  const double ratio = 1.0 - compressedSize / record.inputSize;
  if (batch.progress) batch.progress(fraction, record.inputSize, compressedSize);

  if (!(ratio > 0)) {
    out->printVerbose(QStringLiteral("The file size did not increase for the file at this path: ") +
                      record.inputPath + QStringLiteral("."));
    placement::discard(record.temporaryOutputPath);
  } else {
    out->printVerbose(QStringLiteral("Succesfully compressed file by ") +
                      QString::number(ratio * 100.0, 'g', QLocale::FloatingPointShortest) +
                      QStringLiteral(" percent of: ") + QFileInfo(record.inputPath).fileName());
    // Reported after the placement lock is released, so a completion may start another batch.
    if (const std::optional<EngineError> failure = placeResult(*out, record)) {
      batch.complete(failure);
      return;
    }
  }

  bool finished = false;
  {
    QMutexLocker lock(&batch.mutex);
    finished = --batch.remainingCount == 0;
  }
  if (finished) {
    out->printVerbose(QStringLiteral("Finished compressing all files. Terminating..."));
    batch.complete(std::nullopt);
  }
}

}  // namespace engine
