// The parameters of a request as the host hands them over: the files, and for two of the three
// intents the image settings. Every parameter is optional: a missing one is resolved or refused.
#pragma once

#include "intents/IntentFile.h"

#include <QList>
#include <QString>

#include <optional>

namespace intents {

class Intent {
 public:
  virtual ~Intent() = default;

  // The intent's name in the definition ("CreateCompressedPDF").
  virtual QString name() const = 0;
  // A one-line description with the parameters, for messages.
  virtual QString description() const;

  std::optional<QList<IntentFile>> files;
};

// The parameters CreateCompressedPDF and CreateBitmapPDF share.
class ImageSettingsIntent : public Intent {
 public:
  QString description() const override;

  std::optional<qint64> imageQuality;     // 1 to 100 once resolved
  std::optional<qint64> imageResolution;  // dots per inch, 1 to 1000 once resolved
};

}  // namespace intents
