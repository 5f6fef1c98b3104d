// Descriptions of the intents.
#include "intents/Intent.h"

#include <QStringList>

namespace intents {

namespace {

// Builds the one-line texts of intents for the log, writing "nil" for a parameter that is not set
// and for a file without a URL.
QString filesText(const std::optional<QList<IntentFile>>& files) {
  if (!files) return QStringLiteral("nil");
  QStringList names;
  for (const IntentFile& file : *files) names.append(file.fileURL() ? file.path() : QStringLiteral("nil"));
  return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString numberText(const std::optional<qint64>& number) {
  return number ? QString::number(*number) : QStringLiteral("nil");
}

}  // namespace

QString Intent::description() const {
  return QStringLiteral("<%1Intent files=%2>").arg(name(), filesText(files));
}

// All values go into one arg call, which replaces the markers in a single pass; with chained
// calls, a file name containing "%3" would be taken for a marker.
QString ImageSettingsIntent::description() const {
  return QStringLiteral("<%1Intent files=%2 imageQuality=%3 imageResolution=%4>")
      .arg(name(), filesText(files), numberText(imageQuality), numberText(imageResolution));
}

}  // namespace intents
