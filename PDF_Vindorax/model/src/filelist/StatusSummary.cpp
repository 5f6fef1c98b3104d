/*
 * Counts the states of the listed files and turns the counts into status bar texts. countStatus()
 * fills a StatusCounts in one pass, and the two text functions work from that alone.
 */
#include "model/filelist/StatusSummary.h"

#include "model/documents/CompressedPDFFile.h"
#include "model/documents/OriginalPDFFile.h"

#include <platform/Formatters.h>

#include <QCoreApplication>
#include <QStringList>

namespace model {

namespace {
QString tr(const char* text) {
  return QCoreApplication::translate("StatusbarViewController", text);
}
}  // namespace

StatusCounts countStatus(const QList<OriginalPDFFile*>& files) {
  StatusCounts counts;
  counts.files = files.size();
  for (const OriginalPDFFile* file : files) {
    // The state comes from the variant selected for the file; a file without one counts only
    // towards the total.
    const CompressedPDFFile* shown = file->selectedCompressedFile();
    if (!shown) continue;
    switch (shown->state()) {
      case CompressionState::compressing:
        ++counts.compressing;
        break;
      case CompressionState::failed:
        ++counts.failed;
        break;
      case CompressionState::passwordProtected:
        ++counts.passwordProtected;
        break;
      case CompressionState::successful:
        // The sizes come from the best variant, which need not be the selected one. From 1000 to
        // 250 bytes adds 750 to savedBytes and 0.75 to reductionSum. A variant larger than its
        // original lowers savedBytes and adds nothing to reductionSum, yet still counts as
        // successful.
        if (const CompressedPDFFile* best = file->bestCompressedFile()) {
          const qint64 b = best->fileSize();
          const qint64 o = best->originalFile() ? best->originalFile()->fileSize() : 0;
          ++counts.successful;
          counts.savedBytes += o - b;
          if (b > 0 && b < o) counts.reductionSum += 1.0 - double(b) / double(o);
        }
        break;
      case CompressionState::waitingForCompressionToBegin:
        break;
    }
  }
  return counts;
}

QString centeredStatusText(const StatusCounts& counts) {
  QStringList parts;
  if (counts.compressing) parts << tr("%1 compressing").arg(counts.compressing);
  if (counts.failed) parts << tr("%1 failed").arg(counts.failed);
  if (counts.passwordProtected) parts << tr("%1 protected").arg(counts.passwordProtected);
  return parts.join(QStringLiteral(", "));
}

QString leftStatusText(const StatusCounts& counts, PointerOverStatusBar pointer) {
  QString text;
  if (counts.files == 1)
    text = tr("1 file");
  else if (counts.files > 1)
    text = tr("%1 files").arg(counts.files);
  // Also keeps the division below from dividing by zero.
  if (counts.successful == 0) return text;
  if (pointer == PointerOverStatusBar::yes) {
    const QString saved = platform::byteCountString(counts.savedBytes);
    if (!saved.isNull()) text += QStringLiteral(", ") + saved;
    return text;
  }
  // The mean of the per-file reductions, regardless of file size: 0.75 and 0.25 give 0.5. With the
  // pointer over the bar the saved bytes are shown instead.
  const QString average = platform::percentReduceString(counts.reductionSum / double(counts.successful));
  return text + QStringLiteral(", ") + (average.isNull() ? QStringLiteral("0 %") : average);
}

}  // namespace model
