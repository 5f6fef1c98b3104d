// The error a run of the workflow action ends with.
#pragma once

#include <QString>

namespace action {

struct PDFVindoraxAutomatorError {
  QString mMsg;

  QString localizedDescription() const { return mMsg; }
  QString localizedFailureReason() const { return mMsg; }
  QString localizedRecoverySuggestion() const { return QString(); }
  QString helpAnchor() const { return QString(); }
};

}  // namespace action
