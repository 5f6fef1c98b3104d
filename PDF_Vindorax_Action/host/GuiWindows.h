// The windows of --gui and --configure.
#pragma once

#include <action/ActionWindows.h>

#include <QString>

#include <memory>

class ActionView;
class ProgressWindow;

class GuiWindows : public action::ActionWindows {
 public:
  GuiWindows();
  ~GuiWindows() override;

  void showProgress(action::PDF_Vindorax_Action& action, int fileCount) override;
  void showResult(const QStringList& outputs, const QString& error, std::function<void()> closed) override;
  bool configure(action::PDF_Vindorax_Action& action, const QString& workflowPath) override;

 private:
  static void writePagePictures(ActionView& view, const QString& folder);

  std::unique_ptr<ProgressWindow> m_progress;
};
