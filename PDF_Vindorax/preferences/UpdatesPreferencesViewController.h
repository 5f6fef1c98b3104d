// The settings window's "Software Update" tab: the application's name and version, automatic
// checks and beta versions, a check now, the release notes, and feedback for beta versions.
#pragma once

#include <QUrl>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace preferences {

class StandardUpdaterController;

// Main thread; made once with the settings window.
class UpdatesPreferencesViewController : public QWidget {
  Q_OBJECT
 public:
  static constexpr char identifier[] = "SoftwareUpdate";

  // The updater defaults to the application delegate's.
  explicit UpdatesPreferencesViewController(QWidget* parent = nullptr);

  QCheckBox* checkForUpdatesCheckBox() const { return m_checkForUpdatesCheckBox; }
  QCheckBox* includeBetasCheckBox() const { return m_includeBetasCheckBox; }
  QLabel* appNameTextField() const { return m_appNameTextField; }
  QLabel* versionTextField() const { return m_versionTextField; }
  QProgressBar* progressIndicator() const { return m_progressIndicator; }
  QLabel* descriptionTextField() const { return m_descriptionTextField; }
  QPushButton* sendBetaFeedbackButton() const { return m_sendBetaFeedbackButton; }
  QPushButton* checkForUpdateButton() const { return m_checkForUpdateButton; }
  QLabel* packagesNotice() const { return m_packagesNotice; }

  // Actions.
  void checkForUpdates();
  void sendBetaFeedback();
  void showReleaseNotes();

  // A short version such as "4.2 Beta 3" (any letter case) is a beta.
  static bool isBetaVersion(const QString& shortVersion);
  // The feedback mail: the feedback address, the subject, the fixed body, encoded as a mailto: URL.
  static QUrl feedbackMail(const QString& subject);

 private:
  StandardUpdaterController* updater() const;
  void showChecking(bool checking);
  void showFeedState();

  QCheckBox* m_checkForUpdatesCheckBox;
  QCheckBox* m_includeBetasCheckBox;
  QLabel* m_appNameTextField;
  QLabel* m_versionTextField;
  QProgressBar* m_progressIndicator;
  QLabel* m_descriptionTextField;
  QPushButton* m_sendBetaFeedbackButton;
  QPushButton* m_checkForUpdateButton;
  QPushButton* m_releaseNotesButton;
  QLabel* m_packagesNotice;
};

}  // namespace preferences
