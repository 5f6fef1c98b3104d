// One compression job of the engine: a file compressed into another with one profile.
#pragma once

#include "EngineOutput.h"
#include "engine/EngineError.h"
#include "engine/PDFCompressor.h"

#include <QDateTime>
#include <QString>

#include <optional>

struct PdfOptimizeObject;

namespace engine {

struct CompressionJob {
  PdfOptimizeObject* object = nullptr;  // the job's library object; the job always destroys it
  QString inputPath;
  QString outputPath;
  QString userPassword;
  QString ownerPassword;
  QString openPassword;
  ProfileDictionary profile;
  QDateTime modificationDate;
  QDateTime creationDate;
};

// Runs one compression job on the current thread. The library object is closed and destroyed
// before this returns, whatever happened; a failure is logged and printed, and returned.
std::optional<EngineError> runCompressionJob(const EngineOutput& out, const CompressionJob& job);

}  // namespace engine
