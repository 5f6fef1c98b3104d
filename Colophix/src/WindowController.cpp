// A window and the object that owns and shows it.
#include "colophix/WindowController.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

namespace colophix {

WindowController::WindowController(std::unique_ptr<QWidget> window) : m_window(std::move(window)) {}

WindowController::~WindowController() = default;

void WindowController::showWindow() {
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void WindowController::centerWindow() {
  QScreen* screen = nullptr;
  if (QWidget* active = QApplication::activeWindow(); active && active != m_window.get())
    screen = active->screen();
  if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;

  // A window not shown yet has no size until its layout has been asked for one.
  if (!m_window->isVisible()) m_window->adjustSize();
  QRect frame = m_window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  m_window->move(frame.topLeft());
}

}  // namespace colophix
