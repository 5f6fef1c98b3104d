// A check box that shows and writes one Boolean setting of the standard user defaults.
#pragma once

#include <QCheckBox>
#include <QString>

namespace preferences {

// Main thread. Clicking writes the setting at once; a change of the setting from elsewhere (a
// revert, another pane) is shown at once. The object name is the setting's key.
class SettingCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  SettingCheckBox(const QString& text, const char* key, QWidget* parent = nullptr);

  QString key() const { return m_key; }

 private:
  QString m_key;
};

}  // namespace preferences
