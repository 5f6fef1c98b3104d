// The about window's content: the application view and, after a click, the developer view.
#pragma once

#include "colophix/WindowController.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

namespace colophix {

class AppDeveloperDescriptionContent;
class ColophixModel;
class DeveloperAppImage;
class DeveloperAppTitle;

// The root view of the about window: on the left the icon (or the developer's portrait) with the
// rating link under it, on the right the title block, the description and a row of buttons. A
// click on the left column or on the title block switches between the application view and the
// developer view. It builds the two document windows at once and owns them. Main thread only;
// the model outlives it (the model owns the window that holds it).
class Colophix : public QWidget {
  Q_OBJECT

 public:
  explicit Colophix(ColophixModel* colophixModel, QWidget* parent = nullptr);
  ~Colophix() override;

  ColophixModel* colophixModel() const { return m_colophixModel; }

  // The view's states ("isVisable" and "acknoledgmentsWC" keep their established spellings).
  bool isHoveringLeadingView() const { return m_isHoveringLeadingView; }
  bool isHoveringRateMeLink() const { return m_isHoveringRateMeLink; }
  bool isVisable() const { return m_isVisable; }
  bool showAboutDeveloper() const { return m_showAboutDeveloper; }

  WindowController* licenseWC() const { return m_licenseWC.get(); }
  WindowController* acknoledgmentsWC() const { return m_acknoledgmentsWC.get(); }

  // Switches between the application and the developer view, cross-fading the two.
  void toggleShowAboutDeveloper();

  // The address of the rating links: the application's page in the software centre; empty when
  // the model offers no rating or its store identifier is not a valid one.
  static QUrl writeReviewURL(const ColophixModel& colophixModel);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* makeLeadingColumn();
  QWidget* makeTrailingColumn();
  QWidget* makeButtonRow();
  void setIsVisable(bool isVisable);
  void setShowAboutDeveloper(bool showAboutDeveloper);
  void setIsHoveringLeadingView(bool hovering);
  void refreshRateMeLink();
  void refreshButtonRow();

  ColophixModel* m_colophixModel;
  bool m_isHoveringLeadingView = false;
  bool m_isHoveringRateMeLink = false;
  bool m_isVisable = false;
  bool m_showAboutDeveloper = false;
  std::unique_ptr<WindowController> m_licenseWC;
  std::unique_ptr<WindowController> m_acknoledgmentsWC;
  QUrl m_writeReviewURL;

  DeveloperAppImage* m_image = nullptr;
  DeveloperAppTitle* m_title = nullptr;
  AppDeveloperDescriptionContent* m_description = nullptr;
  QLabel* m_rateMeLink = nullptr;
  QGraphicsOpacityEffect* m_rateMeLinkOpacity = nullptr;
  QPropertyAnimation* m_rateMeLinkFade = nullptr;
  QWidget* m_applicationButtons = nullptr;
  QWidget* m_developerButtons = nullptr;
  QList<QWidget*> m_buttons;
};

}  // namespace colophix
