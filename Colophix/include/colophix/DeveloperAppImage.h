// The picture in the about window's left column: the application's icon or the developer's portrait.
#pragma once

#include <QPixmap>
#include <QWidget>

class QPropertyAnimation;

namespace colophix {

// In the application view the icon, which grows from 190 to 210 pixels while it fades in once
// isVisable turns true; in the developer view the portrait in a white-ringed circle. Main thread only.
class DeveloperAppImage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal appearance READ appearance WRITE setAppearance)

 public:
  explicit DeveloperAppImage(QWidget* parent = nullptr);
  ~DeveloperAppImage() override;

  // Bound to the root view's states of the same names ("isVisable" is spelt as the root view's).
  void setIsVisable(bool isVisable);
  void setShowAboutDeveloper(bool showAboutDeveloper);
  bool showAboutDeveloper() const { return m_showAboutDeveloper; }

  // How far the icon has faded in, from 0 to 1; its side and opacity follow.
  qreal appearance() const { return m_appearance; }
  void setAppearance(qreal appearance);
  qreal iconSide() const;
  qreal iconOpacity() const { return m_appearance; }

  // The running or finished fade-in of the icon (none before isVisable turned true).
  QPropertyAnimation* fadeIn() const { return m_fadeIn; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintIcon(QPainter& painter);
  void paintPortrait(QPainter& painter);

  QPixmap m_icon;
  bool m_isVisable = false;
  bool m_showAboutDeveloper = false;
  qreal m_appearance = 0.0;
  QPropertyAnimation* m_fadeIn = nullptr;
};

}  // namespace colophix
