/*
 * Ties a check box to one Boolean setting in both directions.
 */
#include "preferences/SettingCheckBox.h"

#include <platform/UserDefaults.h>

namespace preferences {

SettingCheckBox::SettingCheckBox(const QString& text, const char* key, QWidget* parent)
    : QCheckBox(text, parent), m_key(QString::fromLatin1(key)) {
  setObjectName(m_key);
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  // Set before toggled is connected, so showing the stored value writes nothing.
  setChecked(defaults.boolValue(m_key));
  connect(this, &QCheckBox::toggled, this, [this](bool on) {
    // A toggle that came from the setting already matches it and is not written back, which ends
    // the round trip.
    if (platform::UserDefaults::standard().boolValue(m_key) != on)
      platform::UserDefaults::standard().setValue(m_key, on);
  });
  connect(&defaults, &platform::UserDefaults::valueChanged, this, [this](const QString& changed) {
    if (changed == m_key) setChecked(platform::UserDefaults::standard().boolValue(m_key));
  });
}

}  // namespace preferences
