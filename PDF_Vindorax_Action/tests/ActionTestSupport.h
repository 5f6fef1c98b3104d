// Shared pieces of the workflow action's tests: inputs, and runs of the action waited for until
// they end (the fixture gives the engine's code over the recording library).
#pragma once

#include <RecordingFixture.h>
#include <action/PDF_Vindorax_Action.h>

namespace actiontest {

QString writeInput(const QString& path, int size = 1000);

// How a run of the action ended.
struct RunEnd {
  int ends = 0;
  QStringList output;
  QString error;
};

class ActionTest : public enginetest::RecordingFixture {
 protected:
  // Runs the action on input and waits until it ended; ends counts every end that came.
  RunEnd run(action::PDF_Vindorax_Action& action, const QVariant& input);
};

}  // namespace actiontest
