// A window and the object that owns and shows it.
#pragma once

#include <QWidget>

#include <memory>

namespace colophix {

// Owns one top-level window: the window lives exactly as long as its controller. Main thread only.
class WindowController {
 public:
  explicit WindowController(std::unique_ptr<QWidget> window);
  ~WindowController();
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  QWidget* window() const { return m_window.get(); }

  // Shows the window, brings it to the front and gives it the keyboard focus.
  void showWindow();

  // Moves the window to the middle of the screen the user works on: the screen of the active
  // window, else the one under the pointer, else the primary screen.
  void centerWindow();

 private:
  std::unique_ptr<QWidget> m_window;
};

}  // namespace colophix
