#include "preferences/AppSettingsWindowController.h"

#include "stages/PlaceholderPane.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace preferences {

namespace {
QString tr(const char* text) {
  return QCoreApplication::translate("AppSettingsWindowController", text);
}
}  // namespace

AppSettingsWindowController::AppSettingsWindowController()
    : m_window(std::make_unique<QWidget>()), m_tabs(new QTabWidget) {
  m_window->setObjectName(QStringLiteral("Settings"));
  m_window->setWindowTitle(tr("PDF Vindorax Preferences"));
  m_window->resize(640, 460);
  auto* layout = new QVBoxLayout(m_window.get());
  layout->addWidget(m_tabs);
  const QString later = tr("This pane comes with the preferences.");
  struct Pane {
    const char* identifier;
    const char* title;
  };
  for (const Pane& pane :
       {Pane{"General", QT_TR_NOOP("General")},
        Pane{"CompressionProfiles", QT_TR_NOOP("Compression Profiles")},
        Pane{"Automation", QT_TR_NOOP("Automation")}, Pane{"Updates", QT_TR_NOOP("Updates")}})
    m_tabs->addTab(new stages::PlaceholderPane(QString::fromLatin1(pane.identifier), tr(pane.title), later),
                   tr(pane.title));
}

AppSettingsWindowController::~AppSettingsWindowController() = default;

void AppSettingsWindowController::showWindow() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
  }
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

bool AppSettingsWindowController::selectTab(const QString& identifier) {
  for (int i = 0; i < m_tabs->count(); ++i) {
    if (m_tabs->widget(i)->objectName() == identifier) {
      m_tabs->setCurrentIndex(i);
      return true;
    }
  }
  return false;
}

}  // namespace preferences
