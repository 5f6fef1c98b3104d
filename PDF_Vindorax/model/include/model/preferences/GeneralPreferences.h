// The general pane's rules without its widgets: the save destination, the custom folder, the
// warnings shown again, the revert to the initial values and the postfix rule.
#pragma once

#include "model/settings/Settings.h"

#include <QUrl>

#include <optional>

namespace model {

// Delays of the general pane (seconds).
namespace GeneralDelay {
// The save destination is stored this long after a click on its choice.
inline constexpr double storeSaveDesternation = 0.1;
}  // namespace GeneralDelay

// Main thread, on one settings store (the standard one unless another is given).
class GeneralPreferences {
 public:
  explicit GeneralPreferences(platform::UserDefaults& defaults = platform::UserDefaults::standard())
      : m_settings(defaults) {}

  SaveDesternationType saveDesternation() const { return m_settings.SaveDesternation(); }
  // Stores the destination of a choice's tag; a tag other than 0, 1 and 2, or none, changes
  // nothing. False when nothing was stored.
  bool storeSaveDesternation(std::optional<int> tag);

  QUrl customSaveDesternationURL() const { return m_settings.CustomSaveDesternationURL(); }
  // Stores a local folder; an empty URL clears the setting. False (nothing stored) for anything
  // that is not a local folder.
  bool setCustomSaveDesternationURL(const QUrl& folder);

  // The overwrite question and the could-not-open alert are shown again.
  void resetDontAskMeWarnings();
  // Every setting of initialSettingValues() back to its initial value, and the save destination
  // and its custom folder too; counters, statistics and window places stay.
  void revertToFactoryDefaults();
  // AppendPostfix is turned off when the postfix is empty or not set (a postfix of blanks counts
  // as set), so no saved copy is named like its original. True when it was turned off.
  bool applyPostfixRule();

 private:
  Settings m_settings;
};

}  // namespace model
