// One compression: the profile read into library settings, open, settings, save, file dates.
#include "CompressionJob.h"

#include "CompressionSettings.h"
#include "LibraryObject.h"

#include <platform/FileOperations.h>

#include <PdfOptimizeAPI.h>

namespace engine {

namespace {

// Takes one file through the optimiser library: the profile becomes settings before the document
// is opened, the settings go onto the open document, and the save writes the output path. A failed
// step up to the save ends the job with a printed message and a returned EngineError, so each
// later step can rely on the earlier ones. File dates come last, because the output has to exist
// before its dates can be set.
QByteArray utf8(const QString& text) {
  return text.toUtf8();
}

// Expects a document that is already open in o, because keeping the modification date means
// reading the document's own entry back from it.
void applySettings(PdfOptimizeObject* o, const CompressionSettings& s) {
  PdfOptimizeSetColorConversion(o, s.colorConversion);
  // One profile resolution feeds each kind of image, as target and as threshold alike: 150 in the
  // profile hands 150 to all eight calls below.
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

  // The encoders every profile allows for each kind of image.
  PdfOptimizeSetBitonalCompressions(o, PDF_OPTIMIZE_DEFAULT_BITONAL_COMPRESSIONS);
  PdfOptimizeSetContinuousCompressions(o, PDF_OPTIMIZE_DEFAULT_CONTINUOUS_COMPRESSIONS);
  PdfOptimizeSetIndexedCompressions(o, PDF_OPTIMIZE_DEFAULT_INDEXED_COMPRESSIONS);
  PdfOptimizeSetForceCompressionTypes(o, 0);
  PdfOptimizeSetDitheringMode(o, 0);
  // Mixed raster content, stored by the library for masks that allow it (none above).
  PdfOptimizeSetMrcLayerCompression(o, PdfOptimizeCompressionJpeg2000);
  PdfOptimizeSetMrcLayerResolutionDPI(o, 70.0f);
  PdfOptimizeSetMrcMaskCompression(o, PdfOptimizeCompressionCcittG4);
  PdfOptimizeSetMrcLayerQuality(o, 20);
  PdfOptimizeSetMrcRecognizePictures(o, 1);
  PdfOptimizeSetMrcPictCompression(o, PdfOptimizeCompressionJpeg);
  PdfOptimizeSetLinearize(o, 0);
  PdfOptimizeSetAutoLinearize(o, 0);

  for (const auto& [key, value] : s.infoEntries)
    PdfOptimizeSetInfoEntryA(o, key.constData(), value.constData());

  // With the combined flag, CreationDate becomes the current time and ModDate is left to the save.
  // With only the modification flag neither branch sets an entry, since the save stamps that date
  // itself. With both flags off, the old ModDate is handed back. Without date handling nothing is
  // set here.
  if (s.dates) {
    const QByteArray now = utf8(PDFCompressor::pdfDateString(QDateTime::currentDateTime()));
    if (s.dates->updateModificationAndCreationDate) {
      PdfOptimizeSetInfoEntryA(o, "CreationDate", now.constData());
    } else if (!s.dates->updateModificationDate) {
      // Handing the entry back keeps the document's modification date through the save, which
      // would otherwise stamp the time of saving; an empty one keeps a document without it so.
      const char* current = PdfOptimizeGetInfoEntryA(o, "ModDate");
      // The text is copied before the same entry is set, so the call below does not depend on a
      // pointer into the entry it replaces.
      const QByteArray modDate(current ? current : "");
      PdfOptimizeSetInfoEntryA(o, "ModDate", modDate.constData());
    }
  }

  PdfOptimizeSetStrip(o, s.stripMask);
  if (s.removeAllImages) PdfOptimizeSetRemoveImages(o, 1);
}

// Starts from the dates the job carries and puts the current time over those the profile wants
// renewed; the combined flag wins over the single one. With only updateModificationDate set, the
// output gets the current modification time and the job's creation date. The clock is read once,
// so two renewed dates are equal. An invalid date in the job means that date is left alone.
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
    // A failure here is logged but not returned: the compressed file is already written, and the
    // job still counts as successful.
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
  // Holds the library object until the function ends, so the early returns below need no clean-up
  // of their own.
  LibraryObject object(job.object);
  if (!object) {
    const QString message = QStringLiteral("The optimiser library could not make a document object.");
    out.logAndPrint(QStringLiteral("ERROR: ") + message + QStringLiteral(" - uncompressedFilePath: ") +
                    job.inputPath);
    return EngineError::libraryFailure(message);
  }

  // Stays empty for an empty profile, which later selects the library's default profile and leaves
  // the file dates alone. A profile that cannot be read ends the job before the input is opened.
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

  // The byte arrays made by utf8 are temporaries that live until the whole condition is evaluated,
  // so their pointers hold for the call. Storing such a pointer in a variable first would leave it
  // dangling.
  if (!PdfOptimizeOpenA(object.get(), utf8(job.inputPath).constData(), utf8(job.openPassword).constData())) {
    QString message = object.errorMessage();
    // The library may give no text for a failure; the fallback makes sure the returned error says
    // something.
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

  // Dates are present only if the profile holds both date keys; otherwise the output keeps the
  // dates the save gave it.
  if (settings && settings->dates) applyFileDates(out, job, *settings->dates);
  return std::nullopt;
}

}  // namespace engine
