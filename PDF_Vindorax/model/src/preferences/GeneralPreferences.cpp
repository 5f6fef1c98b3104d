#include "model/preferences/GeneralPreferences.h"

#include <QFileInfo>

namespace model {

bool GeneralPreferences::storeSaveDesternation(std::optional<int> tag) {
  if (!tag || *tag < 0 || *tag > 2) return false;
  m_settings.setSaveDesternation(static_cast<SaveDesternationType>(*tag));
  return true;
}

bool GeneralPreferences::setCustomSaveDesternationURL(const QUrl& folder) {
  if (folder.isEmpty()) {
    m_settings.setCustomSaveDesternationURL(QUrl());
    return true;
  }
  if (!folder.isLocalFile() || !QFileInfo(folder.toLocalFile()).isDir()) return false;
  m_settings.setCustomSaveDesternationURL(folder);
  return true;
}

void GeneralPreferences::resetDontAskMeWarnings() {
  m_settings.setOverwriteOriginalFileSuppress(false);
  m_settings.setSuppressFileCorruptWarning(false);
}

void GeneralPreferences::revertToFactoryDefaults() {
  revertToInitialValues(m_settings.defaults());
  // The destination is not among the registered defaults; reverting leaves the choice the
  // pane shows first, and no folder that the choice no longer names.
  m_settings.defaults().removeValue(QLatin1String(SettingsKey::SaveDesternationType));
  m_settings.setCustomSaveDesternationURL(QUrl());
}

bool GeneralPreferences::applyPostfixRule() {
  if (!m_settings.AppendPostfix() || !m_settings.Postfix().isEmpty()) return false;
  m_settings.setAppendPostfix(false);
  return true;
}

}  // namespace model
