// What one step of an install or removal did to one file, for the pane to show.
#pragma once

#include <QList>
#include <QString>

namespace automation {

struct InstallOutcome {
  enum class Result {
    Done,               // written, removed, or already as it should be
    NeedsConfirmation,  // an edited or foreign file is in the way; message says which
    Failed,             // message says why
  };
  QString path;
  Result result = Result::Done;
  QString message;
};

// Done when every outcome is.
bool allDone(const QList<InstallOutcome>& outcomes);
QList<InstallOutcome> withResult(const QList<InstallOutcome>& outcomes, InstallOutcome::Result result);

}  // namespace automation
