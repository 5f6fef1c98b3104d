// Parsing of image-list texts.
#include "model/inspector/ImageList.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace model {

// Expects a heading line followed by one line per image, with the resolution in the seventh
// comma-separated field.
ImageListFigures parseImageList(const QString& text) {
  static const QRegularExpression newlines(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
  const QStringList lines = text.split(newlines, Qt::SkipEmptyParts);

  ImageListFigures figures;
  // The heading is not counted, and empty text gives 0 instead of -1. Lines whose resolution
  // cannot be read still count as images.
  figures.numberOfImages = std::max<qint64>(0, lines.size() - 1);
  float minimum = std::numeric_limits<float>::max();
  float maximum = std::numeric_limits<float>::min();
  float sum = 0;
  qint64 counted = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Empty fields are dropped before counting, so the index below refers to the seventh field
    // that has text.
    const QStringList fields = lines[i].split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (fields.size() < 7) continue;
    QString field = fields[6];
    field.remove(QLatin1Char(' '));
    bool ok = false;
    const float value = field.toFloat(&ok);
    if (!ok || !std::isfinite(value)) continue;
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
    sum += value;
    ++counted;
  }
  // Without a readable value the resolution figures keep their initial state, and the start values
  // used for the search never reach the caller.
  if (counted > 0) {
    figures.averageResolution = sum / static_cast<float>(counted);
    figures.minimumResolution = minimum;
    figures.maximumResolution = maximum;
  }
  return figures;
}

}  // namespace model
