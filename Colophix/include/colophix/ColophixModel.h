// The about screen's model: the values the about window shows, and that window, made on first use.
#pragma once

#include "colophix/WindowController.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace colophix {

// Holds the application's values for the about window (every field is set once, by the
// constructor) and owns the window, which it builds on the first showAboutWindow(). Main thread
// only.
//
// Lifetime: make a model with new for each about command and keep no pointer to it. Once its about
// window closes, the model releases itself, and with it that window and the document windows.
class ColophixModel : public QObject {
  Q_OBJECT

 public:
  ColophixModel(QUrl productPageURL, std::optional<QString> appIconCreator,
                std::optional<QUrl> appIconCreatorURL, std::optional<QString> appStoreID,
                std::optional<QString> extraInfo, bool showAppStoreRateButton, QString appIconName);
  ~ColophixModel() override;

  // The rating links may be offered (they also need an appStoreID).
  bool showAppStoreRateButton() const { return m_showAppStoreRateButton; }
  // The product's web page; kept for the caller, shown by no view.
  const QUrl& productPageURL() const { return m_productPageURL; }
  // Who is credited for the application icon, and the page the credit links to.
  const std::optional<QString>& appIconCreator() const { return m_appIconCreator; }
  const std::optional<QUrl>& appIconCreatorURL() const { return m_appIconCreatorURL; }
  // The application's identifier in the software centre, which forms the rating links' address.
  const std::optional<QString>& appStoreID() const { return m_appStoreID; }
  // An extra line under the shout-out.
  const std::optional<QString>& extraInfo() const { return m_extraInfo; }
  // The developer's name, web site and description (Markdown): the module's build settings and texts.
  const QString& developerName() const { return m_developerName; }
  const QString& developerDescription() const { return m_developerDescription; }
  const QUrl& developerWebsiteURL() const { return m_developerWebsiteURL; }
  // The icon's name; kept for the caller, shown by no view.
  const QString& appIconName() const { return m_appIconName; }

  // The about window's controller, built on the first call; later calls return the same one.
  WindowController* aboutBoxWindowController();

  // Shows the about window (building it on the first call), centred on the screen each time, in
  // front and with the keyboard focus.
  void showAboutWindow();

 private:
  std::unique_ptr<WindowController> makeAboutBoxWindowController();

  bool m_showAppStoreRateButton;
  QUrl m_productPageURL;
  std::optional<QString> m_appIconCreator;
  std::optional<QUrl> m_appIconCreatorURL;
  std::optional<QString> m_appStoreID;
  std::optional<QString> m_extraInfo;
  QString m_developerName;
  QString m_developerDescription;
  QString m_appIconName;
  QUrl m_developerWebsiteURL;
  std::unique_ptr<WindowController> m_aboutBoxWindowController;
};

}  // namespace colophix
