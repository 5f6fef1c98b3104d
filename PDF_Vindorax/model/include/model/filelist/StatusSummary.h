// The counts and texts of the main window's status bar, taken from the file list in one walk.
#pragma once

#include <QList>
#include <QString>

namespace model {

class OriginalPDFFile;

struct StatusCounts {
  qint64 files = 0;
  qint64 compressing = 0;
  qint64 failed = 0;
  qint64 passwordProtected = 0;
  qint64 successful = 0;
  qint64 savedBytes = 0;
  double reductionSum = 0.0;  // of the successful files' best results (1 = 100 %)
};

// Counts the files by the state of each one's shown variant; the successful ones add their best
// result's saving. Reads only cached sizes.
StatusCounts countStatus(const QList<OriginalPDFFile*>& files);

// "1 compressing, 2 failed, 1 protected": the parts that are not zero, joined by ", ".
QString centeredStatusText(const StatusCounts& counts);

// "1 file" / "%d files" (empty for none), then, when a file was reduced, ", " and the average
// reduction, or with the pointer over the bar the saved bytes.
enum class PointerOverStatusBar { no, yes };
QString leftStatusText(const StatusCounts& counts, PointerOverStatusBar pointer);

}  // namespace model
