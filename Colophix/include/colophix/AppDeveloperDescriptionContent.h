// The about window's description: the application's version, copyright and credits, or the
// developer's description.
#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace colophix {

class ColophixModel;

// The application view's lines (version and build, copyright notice, shout-out, the extra
// information and the icon credit when the model has them), or the developer view's description
// read as Markdown. The text wraps to the width it gets and is never cut off. Main thread only.
class AppDeveloperDescriptionContent : public QWidget {
  Q_OBJECT

 public:
  explicit AppDeveloperDescriptionContent(ColophixModel* colophixModel, QWidget* parent = nullptr);
  ~AppDeveloperDescriptionContent() override;

  // Bound to the root view's state of the same name.
  void setShowAboutDeveloper(bool showAboutDeveloper);

  bool isHoveringAppIconCreatorView() const { return m_isHoveringAppIconCreatorView; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* makeApplicationView();
  QLabel* makeLine(const QString& name, QWidget* parent);
  void refresh();

  ColophixModel* m_colophixModel;
  bool m_showAboutDeveloper = false;
  bool m_isHoveringAppIconCreatorView = false;
  QWidget* m_applicationView = nullptr;
  QLabel* m_versionLine = nullptr;
  QLabel* m_copyrightLine = nullptr;
  QLabel* m_iconCreditLine = nullptr;
  QLabel* m_developerDescription = nullptr;
  std::vector<QLabel*> m_lines;  // every line, for fonts and colours
};

}  // namespace colophix
