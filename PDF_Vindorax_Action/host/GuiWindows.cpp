// The host's windows, made when asked for.
#include "GuiWindows.h"

#include "ActionView.h"
#include "ProgressWindow.h"

#include <QCoreApplication>
#include <QDir>

GuiWindows::GuiWindows() = default;
GuiWindows::~GuiWindows() = default;

void GuiWindows::showProgress(action::PDF_Vindorax_Action& action, int fileCount) {
  m_progress = std::make_unique<ProgressWindow>(action, fileCount);
  m_progress->show();
}

void GuiWindows::showResult(const QStringList& outputs, const QString& error, std::function<void()> closed) {
  if (!m_progress) return closed();
  m_progress->showResult(outputs, error, std::move(closed));
}

bool GuiWindows::configure(action::PDF_Vindorax_Action& action, const QString& workflowPath) {
  ActionView view(action, workflowPath);
  // scripts/screenshots asks for a picture of every page instead of a dialog to answer.
  const QString pictures = qEnvironmentVariable("PDF_VINDORAX_SCREENSHOTS");
  if (!pictures.isEmpty()) {
    writePagePictures(view, pictures);
    return false;
  }
  return view.exec() == QDialog::Accepted;
}

void GuiWindows::writePagePictures(ActionView& view, const QString& folder) {
  const QString suffix = qEnvironmentVariable("PDF_VINDORAX_SCREENSHOT_PALETTE") == QLatin1String("dark")
                             ? QStringLiteral("-dark.png")
                             : QStringLiteral(".png");
  QDir().mkpath(folder);
  view.show();
  const QStringList pages{QString(), QStringLiteral("-images"), QStringLiteral("-fonts"),
                          QStringLiteral("-document"), QStringLiteral("-metadata")};
  for (int index = 0; index < pages.size(); ++index) {
    view.selectTabView(index);
    QCoreApplication::processEvents();
    view.grab().save(QDir(folder).filePath(QStringLiteral("action-configure") + pages.at(index) + suffix));
  }
  view.hide();
}
