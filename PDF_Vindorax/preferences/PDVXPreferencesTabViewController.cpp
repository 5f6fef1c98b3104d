/*
 * Fills the settings window with its tabs and finds a tab again by identifier. The constructor
 * passes its panes to addPane, which takes the pane's object name as the identifier, looks up the
 * icon for it and appends the tab. Later lookups compare the same object names, so a pane must
 * have its name before addPane runs, or its tab gets no icon.
 */
#include "preferences/PDVXPreferencesTabViewController.h"

#include "preferences/AutomationPreferencesViewController.h"
#include "preferences/CompressionProfilesPreferencesViewController.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/UpdatesPreferencesViewController.h"

namespace preferences {

namespace {

struct TabIcon {
  const char* identifier;
  const char* themeIcon;
  // The standard name, for themes without the first one.
  const char* fallback;
};

// The theme's names for a gear, a document with settings, a plug-in and a software update.
constexpr TabIcon kTabIcons[] = {
    {AutomationPreferencesViewController::identifier, "preferences-plugin", "application-x-addon"},
    {GeneralPreferencesViewController::identifier, "configure", "preferences-system"},
    {CompressionProfilesPreferencesViewController::identifier, "document-properties", "document-properties"},
    {UpdatesPreferencesViewController::identifier, "system-software-update", "system-software-update"},
};

}  // namespace

// The panes are made without a parent; addTab hands them to the tab widget, which then deletes
// them with itself. The order of the addPane calls is the order of the tabs.
PDVXPreferencesTabViewController::PDVXPreferencesTabViewController(QWidget* parent)
    : QTabWidget(parent),
      m_general(new GeneralPreferencesViewController),
      m_profiles(new CompressionProfilesPreferencesViewController),
      m_updates(new UpdatesPreferencesViewController) {
  setObjectName(QStringLiteral("PDVXPreferencesTabViewController"));
  setDocumentMode(true);
  addPane(m_general, tr("&General"));
  addPane(m_profiles, tr("Compression &Profiles"));
  addPane(new AutomationPreferencesViewController, tr("&Automation"));
  // The update tab comes last, after the window's own tabs.
  addPane(m_updates, tr("Software &Update"));
}

QIcon PDVXPreferencesTabViewController::iconForIdentifier(const QString& identifier) {
  for (const TabIcon& icon : kTabIcons)
    if (identifier == QLatin1String(icon.identifier))
      return QIcon::fromTheme(QString::fromLatin1(icon.themeIcon),
                              QIcon::fromTheme(QString::fromLatin1(icon.fallback)));
  return {};
}

void PDVXPreferencesTabViewController::addPane(QWidget* pane, const QString& label) {
  addTab(pane, iconForIdentifier(pane->objectName()), label);
}

int PDVXPreferencesTabViewController::indexOfIdentifier(const QString& identifier) const {
  for (int i = 0; i < count(); ++i)
    if (widget(i)->objectName() == identifier) return i;
  return -1;
}

bool PDVXPreferencesTabViewController::selectIdentifier(const QString& identifier) {
  const int index = indexOfIdentifier(identifier);
  // An unknown identifier leaves the current tab as it is, and the caller learns of it only from
  // the false returned.
  if (index < 0) return false;
  setCurrentIndex(index);
  return true;
}

}  // namespace preferences
