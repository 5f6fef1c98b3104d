// The small window of --gui: how far the run on the files has come, and an error at its end.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace action {

class PDF_Vindorax_Action;

class ProgressWindow : public QWidget {
  Q_OBJECT
 public:
  ProgressWindow(action::PDF_Vindorax_Action& action, int fileCount, QWidget* parent = nullptr);

  // Closes at once after a run without an error; otherwise shows the error until dismissed.
  void showResult(const QStringList& outputs, const QString& error, std::function<void()> closed);

 private:
  QLabel* m_label;
  QProgressBar* m_bar;
};

}  // namespace action
