// The dialogs of --gui: a number in a small input dialog, files in the file chooser.
#pragma once

#include <intents/ValuePrompt.h>

class DialogPrompt : public intents::ValuePrompt {
 public:
  std::optional<qint64> askNumber(const QString& title, const QString& label, qint64 minimum, qint64 maximum,
                                  qint64 initial) override;
  std::optional<QStringList> askFiles(const QString& title) override;
};
