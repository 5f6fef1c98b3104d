// The real engine behind the actions.
#include "intents/IntentEngine.h"

#include <engine/PDFBitmapConversion.h>
#include <engine/PDFImageExtractor.h>
#include <platform/AppPaths.h>

#include <PdfOptimizeAPI.h>

#include <QFile>
#include <QStringList>

namespace intents {

namespace {

// Supplies the default functions behind an IntentEngine and fills them in where the caller set
// none. Both defaults adapt the shared engine objects to one convention: no value means success, a
// text says why the input failed. The handlers call completed() when they are built, and so work
// with an engine whose gaps are filled.
std::optional<QString> extractWithSharedExtractor(const QString& inputPath, const QString& outputFolder) {
  std::optional<QString> failure;
  engine::PDFImageExtractor::shared().extractImages(
      PdfOptimizeCreateObject(), inputPath, QString(), outputFolder, /*completionOnMainQueue=*/false,
      [&failure](const std::optional<engine::EngineError>& error) {
        if (error) failure = error->description;
      },
      engine::WorkingDirectory::Restored);
  return failure;
}

std::optional<QString> convertWithSharedConversion(const QString& inputPath, int resolution, int quality,
                                                   const QString& outputPath) {
  engine::BitmapOptions options;
  options.jpegQuality = quality;
  const platform::Result<engine::BitmapDocument> result =
      engine::PDFBitmapConversion::shared().convertToBitmapDocument(inputPath, QString(), resolution,
                                                                    outputPath, options);
  if (!result) return result.error;
  // A document without some of its pages is no result: it is removed and the input fails.
  const QList<int>& failedPages = result.value.failedPages;
  // The converter can report success and still list pages it could not render, so the document
  // already written has to be removed before the input is reported as failed.
  if (!failedPages.isEmpty()) {
    QFile::remove(outputPath);
    QStringList numbers;
    // The indexes count from zero and the message counts from one: failed indexes 0 and 4 read
    // "Pages 1, 5".
    for (int index : failedPages) numbers.append(QString::number(index + 1));
    return QStringLiteral(
               "%1 %2 could not be rendered at %3 dpi (too large for that resolution, or damaged).")
        .arg(failedPages.size() == 1 ? QStringLiteral("Page") : QStringLiteral("Pages"),
             numbers.join(QStringLiteral(", ")))
        .arg(resolution);
  }
  return std::nullopt;
}

}  // namespace

// Works on a copy and fills just the empty members, so parts set by the caller stay as they are
// and completing an engine twice changes nothing more.
IntentEngine IntentEngine::completed() const {
  IntentEngine engine = *this;
  if (!engine.batchCompress) engine.batchCompress = engine::ProfileRun::sharedCompressor();
  if (!engine.extractImages) engine.extractImages = extractWithSharedExtractor;
  if (!engine.convertToBitmap) engine.convertToBitmap = convertWithSharedConversion;
  if (engine.resultsFolder.isEmpty()) engine.resultsFolder = platform::AppPaths::automationResultsDir();
  return engine;
}

}  // namespace intents
