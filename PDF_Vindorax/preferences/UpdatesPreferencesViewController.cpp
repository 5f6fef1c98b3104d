/*
 * Builds the software update tab and keeps it in step with two outside states: whether a feed
 * address lets the application check, and whether a check is running. The first enables or
 * disables controls and comes from the user defaults; the second swaps the check button for a busy
 * bar and comes from the updater's signals. Clicks are passed on to the application delegate's
 * updater or its prompter, and the results of a check are not handled here. The name and version
 * labels also supply the text for the feedback subject and the release notes page.
 */
#include "preferences/UpdatesPreferencesViewController.h"

#include "preferences/SettingCheckBox.h"
#include "preferences/StandardUpdaterController.h"
#include "shell/AppDelegate.h"

#include <colophix/AppInfo.h>

#include <model/settings/Settings.h>

#include <platform/Log.h>
#include <platform/UserDefaults.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef VINDORAX_FEEDBACK_ADDRESS
// A build may define its own address; it must be a quoted string literal, since it is pasted into
// QStringLiteral.
#define VINDORAX_FEEDBACK_ADDRESS "feedback@vindorax.org"
#endif

namespace preferences {

namespace {

constexpr int kIconSize = 64;
namespace key = model::SettingsKey;

}  // namespace

bool UpdatesPreferencesViewController::isBetaVersion(const QString& shortVersion) {
  return shortVersion.contains(QLatin1String("beta"), Qt::CaseInsensitive);
}

// Subject and body are percent-encoded one by one and only then joined with the literal "&body=".
// A subject "A & B" becomes "A%20%26%20B", so its ampersand stays text. StrictMode then takes the
// query as already encoded.
QUrl UpdatesPreferencesViewController::feedbackMail(const QString& subject) {
  // Not translated: the developer reads the answers.
  const QString body = QStringLiteral(
      "Please let me know how to recreate any bugs you've found. Or just tell me your feature requests or "
      "improvement suggestions. Thanks for your help! :) (English or German)");
  QUrl mail;
  mail.setScheme(QStringLiteral("mailto"));
  mail.setPath(QStringLiteral(VINDORAX_FEEDBACK_ADDRESS));
  // Every character that could end a field is encoded, so the subject cannot add fields of its own.
  mail.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                    QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)),
                QUrl::StrictMode);
  return mail;
}

UpdatesPreferencesViewController::UpdatesPreferencesViewController(QWidget* parent)
    : QWidget(parent),
      m_checkForUpdatesCheckBox(
          new SettingCheckBox(tr("Check for updates &automatically"), key::LookForUpdates)),
      m_includeBetasCheckBox(new SettingCheckBox(tr("Include &beta versions"), key::DownloadBetaVersions)),
      m_appNameTextField(new QLabel),
      m_versionTextField(new QLabel),
      m_progressIndicator(new QProgressBar),
      m_descriptionTextField(new QLabel),
      m_sendBetaFeedbackButton(new QPushButton(tr("Send &Feedback…"))),
      m_checkForUpdateButton(new QPushButton(tr("&Check Now"))),
      m_releaseNotesButton(new QPushButton(tr("&Release Notes"))),
      m_packagesNotice(new QLabel) {
  setObjectName(QString::fromLatin1(identifier));
  const colophix::AppInfo info = colophix::AppInfo::fromBuild();
  auto* icon = new QLabel;
  icon->setPixmap(colophix::applicationIcon().pixmap(kIconSize, kIconSize));
  m_appNameTextField->setText(info.applicationName());
  m_appNameTextField->setObjectName(QStringLiteral("appNameTextField"));
  QFont nameFont = m_appNameTextField->font();
  nameFont.setBold(true);
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
  m_appNameTextField->setFont(nameFont);
  m_versionTextField->setText(info.shortVersionString() + QStringLiteral(" (") + info.buildNumberString() +
                              QStringLiteral(")"));
  m_versionTextField->setObjectName(QStringLiteral("versionTextField"));
  m_versionTextField->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_descriptionTextField->clear();
  m_descriptionTextField->setWordWrap(true);
  m_packagesNotice->setWordWrap(true);
  m_packagesNotice->setObjectName(QStringLiteral("packagesNotice"));
  m_packagesNotice->setText(
      tr("Updates of %1 come with your system's packages: its software manager installs new versions.")
          .arg(info.applicationName()));
  // An empty range from 0 to 0 makes the bar show endless activity, as the length of a check is
  // not known.
  m_progressIndicator->setRange(0, 0);
  m_progressIndicator->setMaximumWidth(120);
  m_progressIndicator->setTextVisible(false);
  m_progressIndicator->setAccessibleName(tr("Checking for updates"));
  m_progressIndicator->setVisible(false);
  m_checkForUpdateButton->setObjectName(QStringLiteral("checkForUpdateButton"));
  m_sendBetaFeedbackButton->setObjectName(QStringLiteral("sendBetaFeedbackButton"));

  auto* heading = new QGridLayout;
  // The icon spans the three rows that hold the name, the version and the description.
  heading->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
  heading->addWidget(m_appNameTextField, 0, 1);
  heading->addWidget(m_versionTextField, 1, 1);
  heading->addWidget(m_descriptionTextField, 2, 1);
  heading->setColumnStretch(1, 1);
  heading->setHorizontalSpacing(16);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_checkForUpdateButton);
  buttons->addWidget(m_progressIndicator);
  buttons->addStretch(1);
  buttons->addWidget(m_releaseNotesButton);
  buttons->addWidget(m_sendBetaFeedbackButton);

  // The labels and buttons were made without a parent. Adding the two inner layouts to this one,
  // which is installed on the pane, makes the pane their parent and owner.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(heading);
  layout->addSpacing(12);
  layout->addWidget(m_checkForUpdatesCheckBox);
  layout->addWidget(m_includeBetasCheckBox);
  layout->addWidget(m_packagesNotice);
  layout->addSpacing(12);
  layout->addLayout(buttons);
  layout->addStretch(1);

  // This comes after the layout on purpose: showing a button that has no parent yet would open it
  // as a window of its own.
  if (isBetaVersion(info.shortVersionString())) {
    m_sendBetaFeedbackButton->setVisible(true);
    m_descriptionTextField->setText(
        tr("You are using a beta version of %1.").arg(m_appNameTextField->text()));
  } else {
    m_sendBetaFeedbackButton->setVisible(false);
  }

  connect(m_checkForUpdateButton, &QPushButton::clicked, this,
          &UpdatesPreferencesViewController::checkForUpdates);
  connect(m_sendBetaFeedbackButton, &QPushButton::clicked, this,
          &UpdatesPreferencesViewController::sendBetaFeedback);
  connect(m_releaseNotesButton, &QPushButton::clicked, this,
          &UpdatesPreferencesViewController::showReleaseNotes);
  // Without an updater the pane still works as a display, just without following checks. A check
  // may already be running when the pane is made, and its checkStarted would have been missed, so
  // the present state is read once after connecting.
  if (StandardUpdaterController* controller = updater()) {
    connect(controller, &StandardUpdaterController::checkStarted, this, [this] { showChecking(true); });
    connect(controller, &StandardUpdaterController::checkFinished, this, [this] { showChecking(false); });
    showChecking(controller->isChecking());
  }
  // The signal reports changes of other keys too. Only the feed address decides what
  // showFeedState() shows, so a feed set or removed while the pane is open takes effect at once.
  connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, this,
          [this](const QString& changed) {
            if (changed == QLatin1String(key::UpdateFeedURL)) showFeedState();
          });
  showFeedState();
}

// Looked up on each call and never stored; null when there is no application delegate.
StandardUpdaterController* UpdatesPreferencesViewController::updater() const {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  return app ? app->standardUpdaterController() : nullptr;
}

// Touches only the enabled state of the check button, while showChecking() touches only its
// visibility, so the two can be called in any order.
void UpdatesPreferencesViewController::showFeedState() {
  const bool feed = StandardUpdaterController::canCheckForUpdates();
  m_packagesNotice->setVisible(!feed);
  m_checkForUpdatesCheckBox->setEnabled(feed);
  m_includeBetasCheckBox->setEnabled(feed);
  m_checkForUpdateButton->setEnabled(feed);
}

void UpdatesPreferencesViewController::showChecking(bool checking) {
  m_progressIndicator->setVisible(checking);
  m_checkForUpdateButton->setVisible(!checking);
}

// Needs an updater, unlike the constructor, which copes without one. The busy bar is not shown
// from here but by the checkStarted signal.
void UpdatesPreferencesViewController::checkForUpdates() {
  StandardUpdaterController* controller = updater();
  Q_ASSERT_X(controller, "checkForUpdates", "the application delegate makes the updater");
  controller->checkForUpdates();
}

// The subject is built from the labels as displayed: a name "App" with version "4.2 Beta 3" and
// build "12" gives "App 4.2 Beta 3 (12)".
void UpdatesPreferencesViewController::sendBetaFeedback() {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  if (!app) return;
  app->prompter().openUrl(
      feedbackMail(m_appNameTextField->text() + QLatin1Char(' ') + m_versionTextField->text()));
}

void UpdatesPreferencesViewController::showReleaseNotes() {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  const QUrl page = releaseNotesPage(m_appNameTextField->text());
  // An empty page address means there is nothing to open, and the click does nothing.
  if (!app || page.isEmpty()) return;
  if (!app->prompter().openUrl(page)) platform::log(QStringLiteral("WARNING: #wrtTRTu56Z5"));
}

}  // namespace preferences
