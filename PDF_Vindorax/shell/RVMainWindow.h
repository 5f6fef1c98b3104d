// The application's one main window.
#pragma once

#include <QMainWindow>
#include <QPointer>

namespace shell {

class MainWindowController;

class RVMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit RVMainWindow(MainWindowController* controller, QWidget* parent = nullptr);
  MainWindowController* controller() const { return m_controller; }

 protected:
  // Hands the close to the controller, which stores the frame and may quit the application.
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QPointer<MainWindowController> m_controller;
};

}  // namespace shell
