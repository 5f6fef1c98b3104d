// The about window's title block: the application's name and developer, or the other way round.
#pragma once

#include <QWidget>

class QLabel;

namespace colophix {

class ColophixModel;
class PointerArea;

// Two large lines: the application's name over "by " and the developer's name, or in the
// developer view the developer's name over "creator of " and the application's name. The whole
// block takes clicks (a click asks to switch the view) and turns the accent colour under the
// pointer. Main thread only.
class DeveloperAppTitle : public QWidget {
  Q_OBJECT

 public:
  explicit DeveloperAppTitle(ColophixModel* colophixModel, QWidget* parent = nullptr);
  ~DeveloperAppTitle() override;

  // Bound to the root view's state of the same name.
  void setShowAboutDeveloper(bool showAboutDeveloper);

  bool isHoveringAppAndDeveloperTextView() const { return m_isHoveringAppAndDeveloperTextView; }

 Q_SIGNALS:
  void clicked();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  ColophixModel* m_colophixModel;
  bool m_showAboutDeveloper = false;
  bool m_isHoveringAppAndDeveloperTextView = false;
  QLabel* m_title;
  QLabel* m_subtitle;
};

}  // namespace colophix
