// The strip at the bottom of the main window: the number of files and their reduction (or the
// saved bytes under the pointer), the compressing, failed and protected counts, the progress of
// adding files with its stop button, the writer's progress, and the launcher badge's dots.
#pragma once

#include "shell/PDFVindoraxViewController.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace shell {

namespace StatusDelay {
inline constexpr double recount = 0.01;
inline constexpr double badgeStep = 0.25;
}  // namespace StatusDelay

class StatusbarViewController : public PDFVindoraxViewController {
  Q_OBJECT
 public:
  explicit StatusbarViewController(QWidget* parent = nullptr);
  ~StatusbarViewController() override;

  QLabel* leftStatusTextField() const { return m_left; }
  QLabel* centeredStatusTextField() const { return m_centre; }
  QProgressBar* openProgressIndicator() const { return m_openProgress; }
  QToolButton* stopButton() const { return m_stopButton; }
  QProgressBar* writingProgressIndicator() const { return m_writingProgress; }
  bool dockIconBadgeAnimationIsRunning() const { return m_dockIconBadgeAnimationIsRunning; }
  int numberOfDotsInBadgeAnimation() const { return m_numberOfDotsInBadgeAnimation; }

  void scheduleStatusUpdate();
  void updateStatus();
  void stopImportingFiles();

  QSize sizeHint() const override;

 protected:
  void viewDidAppear() override;
  void viewDidDisappear() override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void advanceDockBadgeAnimation();
  void stepDockBadge();
  void updateWritingProgress();

  QLabel* m_left;
  QLabel* m_centre;
  QWidget* m_importControls;
  QProgressBar* m_openProgress;
  QToolButton* m_stopButton;
  QProgressBar* m_writingProgress;
  bool m_cursorIsOnLeftStatusText = false;
  bool m_pointerOnImportControls = false;
  bool m_dockIconBadgeAnimationIsRunning = false;
  bool m_badgeStepScheduled = false;
  int m_numberOfDotsInBadgeAnimation = 0;
};

}  // namespace shell
