// How the host asks the user for a parameter the request left out (the dialogs of --gui).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace intents {

class ValuePrompt {
 public:
  virtual ~ValuePrompt() = default;

  // A whole number from minimum to maximum; nothing when the user cancels. Main thread.
  virtual std::optional<qint64> askNumber(const QString& title, const QString& label, qint64 minimum,
                                          qint64 maximum, qint64 initial) = 0;
  // PDF files to work on; nothing when the user cancels. Main thread.
  virtual std::optional<QStringList> askFiles(const QString& title) = 0;
};

}  // namespace intents
