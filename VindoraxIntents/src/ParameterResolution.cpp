// The checks of the files parameter and the image settings.
#include "intents/ParameterResolution.h"

namespace intents {

namespace {

// Only the extension of the URL's last component decides; the file is not opened.
bool hasPdfExtension(const IntentFile& file) {
  // Without a URL the file is refused, even if its filename ends in .pdf.
  if (!file.fileURL()) return false;
  const QString name = file.fileURL()->fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // "Scan.PDF" passes and "a.pdf.txt" does not, as only the part after the last dot counts.
  // Without the dot test, a file named just "pdf" would pass, because mid(-1 + 1) is the whole
  // name.
  return dot >= 0 && name.mid(dot + 1).toLower() == QLatin1String("pdf");
}

// Gives one result per file in the same order, which unsupportedMessage relies on to name the
// refused ones. An empty list gives an empty list.
QList<FileResolutionResult> resolveFiles(const QList<IntentFile>& files) {
  QList<FileResolutionResult> results;
  for (const IntentFile& file : files)
    results.append(hasPdfExtension(file) ? FileResolutionResult::successWithResolvedFile(file)
                                         : FileResolutionResult::unsupported());
  return results;
}

// Both ends belong to the range.
bool within(qint64 value, qint64 minimum, qint64 maximum) {
  return value >= minimum && value <= maximum;
}

}  // namespace

// Stops at the first problem, in the order quality, resolution, files, and answers with a single
// result for a setting. A quality out of range is therefore refused even when the resolution is
// still missing.
void resolveImageSettingsAndFiles(const ImageSettingsIntent& intent, const ResolutionCompletion& completion) {
  if (!intent.imageQuality) return completion({FileResolutionResult::needsValue()});
  if (!within(*intent.imageQuality, minimumImageQuality, maximumImageQuality))
    return completion({FileResolutionResult::unsupported()});
  if (!intent.imageResolution) return completion({FileResolutionResult::needsValue()});
  if (!within(*intent.imageResolution, minimumImageResolution, maximumImageResolution))
    return completion({FileResolutionResult::unsupported()});
  resolvePDFFiles(intent, completion);
}

// An unset list needs a value, while a set but empty one counts as given and completes with no
// results.
void resolvePDFFiles(const Intent& intent, const ResolutionCompletion& completion) {
  if (!intent.files) return completion({FileResolutionResult::needsValue()});
  completion(resolveFiles(*intent.files));
}

// Must test in the same order as resolveImageSettingsAndFiles, or a prompt would ask for a
// different value from the one that stopped the resolution. It looks only for absence, not for
// range.
std::optional<IntentParameter> firstMissingParameter(const Intent& intent) {
  if (const auto* settings = dynamic_cast<const ImageSettingsIntent*>(&intent)) {
    if (!settings->imageQuality) return IntentParameter::imageQuality;
    if (!settings->imageResolution) return IntentParameter::imageResolution;
  }
  if (!intent.files) return IntentParameter::files;
  return std::nullopt;
}

}  // namespace intents
