// The host's windows, made when asked for.
#include "GuiWindows.h"

#include <actionwindows/ActionView.h>
#include <actionwindows/ProgressWindow.h>

// The progress window is made anew for each run and kept afterwards, so that it can show the
// result too; the parameter view lives only for its modal call.
GuiWindows::GuiWindows() = default;
GuiWindows::~GuiWindows() = default;

void GuiWindows::showProgress(action::PDF_Vindorax_Action& action, int fileCount) {
  m_progress = std::make_unique<action::ProgressWindow>(action, fileCount);
  m_progress->show();
}

void GuiWindows::showResult(const QStringList& outputs, const QString& error, std::function<void()> closed) {
  // With no progress window there is nothing to close later, so closed runs at once.
  if (!m_progress) return closed();
  m_progress->showResult(outputs, error, std::move(closed));
}

bool GuiWindows::configure(action::PDF_Vindorax_Action& action, const QString& workflowPath) {
  action::ActionView view(action, workflowPath);
  return view.exec() == QDialog::Accepted;
}
