/*
 * Forwards closing and state changes to the controller: a close before the base class handles it,
 * a state change after. The controller pointer is guarded, so events that arrive once the
 * controller is gone skip it.
 */
#include "shell/RVMainWindow.h"

#include "shell/MainWindowController.h"

#include <QCloseEvent>

namespace shell {

RVMainWindow::RVMainWindow(MainWindowController* controller, QWidget* parent)
    : QMainWindow(parent), m_controller(controller) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("PDF Vindorax"));
  setUnifiedTitleAndToolBarOnMac(true);
}

void RVMainWindow::closeEvent(QCloseEvent* event) {
  if (m_controller) m_controller->windowWillClose();
  QMainWindow::closeEvent(event);
}

void RVMainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && m_controller) m_controller->windowStateChanged();
}

}  // namespace shell
