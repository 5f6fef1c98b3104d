// The about screen's model: the values the about window shows, and that window, made on first use.
#include "colophix/ColophixModel.h"

#include "ColophixBundle.h"
#include "colophix/Colophix.h"

#include <QDialog>
#include <QVBoxLayout>

namespace colophix {

ColophixModel::ColophixModel(QUrl productPageURL, std::optional<QString> appIconCreator,
                             std::optional<QUrl> appIconCreatorURL, std::optional<QString> appStoreID,
                             std::optional<QString> extraInfo, bool showAppStoreRateButton,
                             QString appIconName)
    : m_showAppStoreRateButton(showAppStoreRateButton),
      m_productPageURL(std::move(productPageURL)),
      m_appIconCreator(std::move(appIconCreator)),
      m_appIconCreatorURL(std::move(appIconCreatorURL)),
      m_appStoreID(std::move(appStoreID)),
      m_extraInfo(std::move(extraInfo)),
      m_developerName(bundle::developerName()),
      m_developerDescription(bundle::developerDescription()),
      m_appIconName(std::move(appIconName)),
      m_developerWebsiteURL(bundle::developerWebsiteURL()) {}

ColophixModel::~ColophixModel() = default;

WindowController* ColophixModel::aboutBoxWindowController() {
  if (!m_aboutBoxWindowController) m_aboutBoxWindowController = makeAboutBoxWindowController();
  return m_aboutBoxWindowController.get();
}

void ColophixModel::showAboutWindow() {
  WindowController* controller = aboutBoxWindowController();
  controller->centerWindow();
  controller->showWindow();
}

std::unique_ptr<WindowController> ColophixModel::makeAboutBoxWindowController() {
  // Titled and closable only; without a title the window manager shows the application's name.
  auto window = std::make_unique<QDialog>();
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // the window's size follows its content
  layout->addWidget(new Colophix(this));

  // Closing the window (its close button, Escape) ends this model and everything it holds.
  connect(window.get(), &QDialog::finished, this, &QObject::deleteLater);

  auto controller = std::make_unique<WindowController>(std::move(window));
  controller->centerWindow();
  return controller;
}

}  // namespace colophix
