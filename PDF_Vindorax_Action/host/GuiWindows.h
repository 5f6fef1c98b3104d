// The windows of --gui and --configure.
#pragma once

#include <action/ActionWindows.h>

#include <memory>

namespace action {
// Implements the host's window interface and owns the progress window through a unique_ptr to a
// type only declared here, so the destructor must be defined where that type is complete.
class ProgressWindow;
}

class GuiWindows : public action::ActionWindows {
 public:
  GuiWindows();
  ~GuiWindows() override;

  void showProgress(action::PDF_Vindorax_Action& action, int fileCount) override;
  void showResult(const QStringList& outputs, const QString& error, std::function<void()> closed) override;
  bool configure(action::PDF_Vindorax_Action& action, const QString& workflowPath) override;

 private:
  std::unique_ptr<action::ProgressWindow> m_progress;
};
