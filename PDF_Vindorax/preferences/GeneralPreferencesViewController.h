// The general pane: where saved copies go, the postfix of their names, replacing and notifying,
// how files are taken in and shown, the warnings shown again and the revert to the initial values.
#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace preferences {

// Main thread; made once with the settings window. Every control writes its setting at once and
// follows the setting when it changes elsewhere (a revert, another window).
class GeneralPreferencesViewController : public QWidget {
  Q_OBJECT
 public:
  static constexpr char identifier[] = "GeneralSettings";

  explicit GeneralPreferencesViewController(QWidget* parent = nullptr);

  // The radio buttons of the save destination (ids 0, 1 and 2), the custom folder, the postfix.
  QButtonGroup* saveDesternationRadioMatrix() const { return m_saveDesternation; }
  QLineEdit* customSaveDesternationURLPathControl() const { return m_customFolder; }
  QCheckBox* showNotificationWithSoundCheckBox() const { return m_notification; }
  QLineEdit* postfixTextField() const { return m_postfix; }

  // Actions.
  void changeSaveDesternation();
  void chooseCustomSaveDesternationURL();
  void resetDontAskMeWarnings();
  void revertPreferencesToFactoryDefaults();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showSettings();
  void showSaveDesternation();
  void showCustomFolder();

  QButtonGroup* m_saveDesternation;
  QLineEdit* m_customFolder;
  QPushButton* m_chooseFolder;
  QLineEdit* m_postfix;
  QCheckBox* m_notification = nullptr;
  bool m_shown = false;
};

}  // namespace preferences
