// The settings window's tabs: the general pane, the compression profiles, automation and, appended
// last, the software update pane; each tab shows the icon its identifier names.
#pragma once

#include <QIcon>
#include <QTabWidget>

namespace preferences {

class CompressionProfilesPreferencesViewController;
class GeneralPreferencesViewController;
class UpdatesPreferencesViewController;

// Main thread; made once with the settings window. Tabs are found by identifier, the object name
// of their pane.
class PDVXPreferencesTabViewController : public QTabWidget {
  Q_OBJECT
 public:
  explicit PDVXPreferencesTabViewController(QWidget* parent = nullptr);

  // The icon of a tab identifier: a gear for the general tab, a document with settings for the
  // profiles, a puzzle piece for automation, a downward arrow for software update; none for
  // other identifiers.
  static QIcon iconForIdentifier(const QString& identifier);
  // -1 when no tab has this identifier.
  int indexOfIdentifier(const QString& identifier) const;
  bool selectIdentifier(const QString& identifier);

  GeneralPreferencesViewController* generalPane() const { return m_general; }
  CompressionProfilesPreferencesViewController* profilesPane() const { return m_profiles; }
  UpdatesPreferencesViewController* updatesPane() const { return m_updates; }

 private:
  void addPane(QWidget* pane, const QString& label);

  GeneralPreferencesViewController* m_general;
  CompressionProfilesPreferencesViewController* m_profiles;
  UpdatesPreferencesViewController* m_updates;
};

}  // namespace preferences
