// One compression: the profile read into library settings, open, settings, save, file dates.
#include "CompressionJob.h"

#include "CompressionSettings.h"
#include "LibraryObject.h"

#include <platform/FileOperations.h>

#include <PdfOptimizeAPI.h>

#include <initializer_list>

namespace engine {

namespace {

// The library's compression codes (PdfOptimizeAPI.h); a mask sets bit 1 << code for each encoder
// it allows.
enum CompressionCode : int32_t {
  kJpeg = 1,
  kFlate = 2,
  kFlatePredictors = 3,
  kCcittG4 = 6,
  kJbig2 = 7,
  kJpeg2000 = 8,
  kKeepExisting = 10,
};

constexpr int32_t maskOf(std::initializer_list<CompressionCode> codes) {
  int32_t mask = 0;
  for (CompressionCode code : codes) mask |= int32_t{1} << code;
  return mask;
}

// The encoders every profile allows for each kind of image.
constexpr int32_t kBitonalCompressions = maskOf({kKeepExisting, kJbig2, kCcittG4});
constexpr int32_t kContinuousCompressions = maskOf({kKeepExisting, kFlate, kJpeg});
constexpr int32_t kIndexedCompressions = maskOf({kKeepExisting, kFlatePredictors, kFlate});
static_assert(kBitonalCompressions == 1216 && kContinuousCompressions == 1030 &&
              kIndexedCompressions == 1036);

QByteArray utf8(const QString& text) {
  return text.toUtf8();
}

void applySettings(PdfOptimizeObject* o, const CompressionSettings& s) {
  PdfOptimizeSetColorConversion(o, s.colorConversion);
  const float dpi = s.imageResolution;
  PdfOptimizeSetBitonalResolutionDPI(o, dpi);
  PdfOptimizeSetBitonalThresholdDPI(o, dpi);
  PdfOptimizeSetColorResolutionDPI(o, dpi);
  PdfOptimizeSetColorThresholdDPI(o, dpi);
  PdfOptimizeSetMonochromeResolutionDPI(o, dpi);
  PdfOptimizeSetMonochromeThresholdDPI(o, dpi);
  PdfOptimizeSetResolutionDPI(o, dpi);
  PdfOptimizeSetThresholdDPI(o, dpi);
  PdfOptimizeSetImageQuality(o, s.imageQuality);

  PdfOptimizeSetClipImages(o, s.clipImages);
  PdfOptimizeSetReduceColorComplexity(o, s.reduceColorComplexity);
  PdfOptimizeSetForceRecompression(o, s.forceRecompression);
  PdfOptimizeSetConvertToCFF(o, s.convertToCFF);
  PdfOptimizeSetMergeEmbeddedFonts(o, s.mergeEmbeddedFonts);
  PdfOptimizeSetRemoveStandardFonts(o, s.removeStandardFonts);
  PdfOptimizeSetSubsetFonts(o, s.subsetFonts);
  PdfOptimizeSetOptimizeResources(o, s.optimizeResources);
  PdfOptimizeSetRemoveRedundantObjects(o, s.removeRedundantObjects);

  PdfOptimizeSetBitonalCompressions(o, kBitonalCompressions);
  PdfOptimizeSetContinuousCompressions(o, kContinuousCompressions);
  PdfOptimizeSetIndexedCompressions(o, kIndexedCompressions);
  PdfOptimizeSetForceCompressionTypes(o, 0);
  PdfOptimizeSetDitheringMode(o, 0);
  // Mixed raster content, stored by the library for masks that allow it (none above).
  PdfOptimizeSetMrcLayerCompression(o, kJpeg2000);
  PdfOptimizeSetMrcLayerResolutionDPI(o, 70.0f);
  PdfOptimizeSetMrcMaskCompression(o, kCcittG4);
  PdfOptimizeSetMrcLayerQuality(o, 20);
  PdfOptimizeSetMrcRecognizePictures(o, 1);
  PdfOptimizeSetMrcPictCompression(o, kJpeg);
  PdfOptimizeSetLinearize(o, 0);
  PdfOptimizeSetAutoLinearize(o, 0);

  for (const auto& [key, value] : s.infoEntries)
    PdfOptimizeSetInfoEntryA(o, key.constData(), value.constData());

  if (s.dates) {
    const QByteArray now = utf8(PDFCompressor::pdfDateString(QDateTime::currentDateTime()));
    if (s.dates->updateModificationAndCreationDate) {
      PdfOptimizeSetInfoEntryA(o, "CreationDate", now.constData());
    } else if (!s.dates->updateModificationDate) {
      // Handing the entry back keeps the document's modification date through the save, which
      // would otherwise stamp the time of saving; an empty one keeps a document without it so.
      const char* current = PdfOptimizeGetInfoEntryA(o, "ModDate");
      const QByteArray modDate(current ? current : "");
      PdfOptimizeSetInfoEntryA(o, "ModDate", modDate.constData());
    }
  }

  PdfOptimizeSetStrip(o, s.stripMask);
  if (s.removeAllImages) PdfOptimizeSetRemoveImages(o, 1);
}

void applyFileDates(const EngineOutput& out, const CompressionJob& job, const DateHandling& dates) {
  const QDateTime now = QDateTime::currentDateTime();
  QDateTime creation = job.creationDate;
  QDateTime modification = job.modificationDate;
  if (dates.updateModificationAndCreationDate) {
    creation = now;
    modification = now;
  } else if (dates.updateModificationDate) {
    modification = now;
  }
  if (modification.isValid()) {
    const platform::Result<> result = platform::setModificationDate(job.outputPath, modification);
    if (!result) {
      out.logAndPrint(QStringLiteral("ERROR: #65eO9ztfu - ") + result.error,
                      QStringLiteral("ERROR: #5eO9Zfuer - errorMessage: ") + result.error);
    }
  }
  // Linux has no call that sets a birth time; a date that cannot be kept is no failure.
  if (creation.isValid()) platform::setCreationDate(job.outputPath, creation);
}

}  // namespace

std::optional<EngineError> runCompressionJob(const EngineOutput& out, const CompressionJob& job) {
  LibraryObject object(job.object);
  if (!object) {
    const QString message = QStringLiteral("The optimiser library could not make a document object.");
    out.logAndPrint(QStringLiteral("ERROR: ") + message + QStringLiteral(" - uncompressedFilePath: ") +
                    job.inputPath);
    return EngineError::libraryFailure(message);
  }

  std::optional<CompressionSettings> settings;
  if (!job.profile.isEmpty()) {
    platform::Result<CompressionSettings> read = CompressionSettings::fromProfile(job.profile);
    if (!read) {
      out.logAndPrint(QStringLiteral("ERROR: ") + read.error + QStringLiteral(" - uncompressedFilePath: ") +
                      job.inputPath);
      return EngineError::libraryFailure(read.error);
    }
    settings = std::move(read.value);
  }

  if (!PdfOptimizeOpenA(object.get(), utf8(job.inputPath).constData(), utf8(job.openPassword).constData())) {
    QString message = object.errorMessage();
    if (message.isEmpty()) message = QStringLiteral("The file could not be opened as a PDF document.");
    out.logAndPrint(QStringLiteral("ERROR: # sdfgWWe :( - error: ") + message +
                        QStringLiteral(" - uncompressedFilePath: ") + job.inputPath,
                    QStringLiteral("ERROR: # sdfgWWe :) - error: ") + message +
                        QStringLiteral(" -  uncompressedFilePath: ") + job.inputPath);
    return EngineError::libraryFailure(message);
  }

  if (!settings) {
    out.printVerbose(QStringLiteral("No Profile has been provided, using default profile. Please wait."));
    PdfOptimizeSetProfile(object.get(), 1);
  } else {
    applySettings(object.get(), *settings);
  }

  if (!PdfOptimizeSaveAsA(object.get(), utf8(job.outputPath).constData(), utf8(job.userPassword).constData(),
                          utf8(job.ownerPassword).constData(), -2)) {
    QString message = object.errorMessage();
    if (message.isEmpty()) message = QStringLiteral("The compressed file could not be written.");
    out.logAndPrint(QStringLiteral("ERROR: # 4ifmeee - errorMessage: ") + message);
    return EngineError::libraryFailure(message);
  }

  if (settings && settings->dates) applyFileDates(out, job, *settings->dates);
  return std::nullopt;
}

}  // namespace engine
