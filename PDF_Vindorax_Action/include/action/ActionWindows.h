// What the workflow action's host shows with --gui and --configure: the windows live in the host,
// so the command object below them runs without a display.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace action {

class PDF_Vindorax_Action;

class ActionWindows {
 public:
  virtual ~ActionWindows() = default;

  // Shows the progress of the run that is about to start on fileCount files. Main thread.
  virtual void showProgress(PDF_Vindorax_Action& action, int fileCount) = 0;
  // Shows how the run ended (an error stays until the user closes it), then calls closed.
  virtual void showResult(const QStringList& outputs, const QString& error, std::function<void()> closed) = 0;
  // Shows the action's view on its parameters; true when the user saved them (the action then
  // holds the edited parameters). Main thread, modal.
  virtual bool configure(PDF_Vindorax_Action& action, const QString& workflowPath) = 0;
};

}  // namespace action
