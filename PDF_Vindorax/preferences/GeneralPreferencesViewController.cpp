/*
 * Lays out the general settings as a form whose controls store their values as they are used. The
 * check boxes are each given a settings key, while the folder choice, the postfix and the number
 * of tries are wired by hand. Changes made elsewhere come back through the valueChanged signal of
 * the user defaults, which refreshes the matching control. Showing the pane reloads the folder
 * choice and the postfix; hiding it or quitting applies the postfix rule.
 */
#include "preferences/GeneralPreferencesViewController.h"

#include "preferences/SettingCheckBox.h"
#include "shell/AppDelegate.h"

#include <model/preferences/GeneralPreferences.h>
#include <model/settings/Settings.h>

#include <platform/MainQueue.h>
#include <platform/UserDefaults.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace preferences {

namespace {

namespace key = model::SettingsKey;

// font() gives a copy, so the bold font has to be set on the label again.
QLabel* heading(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// Turns a key constant into a QString that can be compared with the name valueChanged reports.
QString keyName(const char* name) {
  return QString::fromLatin1(name);
}

}  // namespace

GeneralPreferencesViewController::GeneralPreferencesViewController(QWidget* parent)
    : QWidget(parent),
      m_saveDesternation(new QButtonGroup(this)),
      m_customFolder(new QLineEdit),
      m_chooseFolder(new QPushButton(tr("C&hoose…"))),
      m_postfix(new QLineEdit) {
  setObjectName(QString::fromLatin1(identifier));
  auto* form = new QFormLayout;
  // Lets the folder and postfix fields use the full width, also in styles that would keep them at
  // their size hint.
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  form->addRow(heading(tr("Saving")));
  auto* destinations = new QVBoxLayout;
  const QString choices[] = {tr("The folder used &last"), tr("The &original file's folder"),
                             tr("This &folder:")};
  // The tag is at once the index of the text, the id in the button group and the number stored for
  // the choice, so the order of the texts must match the model's values. The third text, "This
  // folder:", has tag 2.
  for (int tag = 0; tag < 3; ++tag) {
    auto* radio = new QRadioButton(choices[tag]);
    m_saveDesternation->addButton(radio, tag);
    destinations->addWidget(radio);
  }
  auto* folderRow = new QHBoxLayout;
  // The field only shows the path; the folder is changed with the button beside it.
  m_customFolder->setReadOnly(true);
  m_customFolder->setObjectName(QStringLiteral("customSaveDesternationURLPathControl"));
  m_customFolder->setPlaceholderText(tr("No folder chosen"));
  m_customFolder->setAccessibleName(tr("Folder for saved files"));
  m_chooseFolder->setObjectName(QStringLiteral("chooseCustomSaveDesternationURL"));
  folderRow->addSpacing(24);
  folderRow->addWidget(m_customFolder, 1);
  folderRow->addWidget(m_chooseFolder);
  destinations->addLayout(folderRow);
  form->addRow(tr("Folder for saved copies:"), destinations);

  auto* postfixRow = new QHBoxLayout;
  QCheckBox* append = new SettingCheckBox(tr("&Append to their names:"), key::AppendPostfix);
  m_postfix->setObjectName(QStringLiteral("postfixTextField"));
  m_postfix->setAccessibleName(tr("Text appended to the names of saved copies"));
  postfixRow->addWidget(append);
  postfixRow->addWidget(m_postfix, 1);
  form->addRow(QString(), postfixRow);
  form->addRow(QString(),
               new SettingCheckBox(tr("Move replaced files to the &Trash"), key::MoveReplacedFileToTrash));

  form->addRow(heading(tr("Compressing")));
  form->addRow(QString(), new SettingCheckBox(tr("Add the PDF files in &subfolders of added folders"),
                                              key::OpenFilesInSubfolders));
  form->addRow(QString(), new SettingCheckBox(tr("&Compress added files with the default profile"),
                                              key::AutomaticallyCompressFilesWithDefaultProfile));
  auto* tries = new QSpinBox;
  tries->setObjectName(QStringLiteral("numberOfProfilesToTry"));
  // A stored value outside the range is shown clamped: 12 would appear as 9.
  tries->setRange(0, 9);
  tries->setValue(int(model::Settings().NumberOfProfilesToTryAfterFailedCompression()));
  // Connected after the first setValue(), so that building the pane writes nothing back to the
  // settings.
  connect(tries, &QSpinBox::valueChanged, this,
          [](int value) { model::Settings().setNumberOfProfilesToTryAfterFailedCompression(value); });
  // When the change came from the spin box itself, it already shows the value; setValue() then
  // emits nothing and the exchange ends there. The spin box is the context object, so the
  // connection goes with it.
  connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, tries,
          [tries](const QString& changed) {
            if (changed == keyName(key::NumberOfProfilesToTryAfterFailedCompression))
              tries->setValue(int(model::Settings().NumberOfProfilesToTryAfterFailedCompression()));
          });
  auto* triesLabel = new QLabel(tr("After a failed compression, &try the next profiles:"));
  // Makes the label's mnemonic move the focus to the spin box.
  triesLabel->setBuddy(tries);
  auto* triesRow = new QHBoxLayout;
  triesRow->addWidget(triesLabel);
  triesRow->addWidget(tries);
  triesRow->addStretch(1);
  form->addRow(QString(), triesRow);
  m_notification = new SettingCheckBox(tr("&Notify with a sound when all compressions are done"),
                                       key::ShowNotificatonAndPlaySound);
  form->addRow(QString(), m_notification);

  form->addRow(heading(tr("Window")));
  form->addRow(QString(), new SettingCheckBox(tr("Show the comparison after a successful &compression"),
                                              key::ShowComparisonModeAutomatically));
  form->addRow(QString(),
               new SettingCheckBox(tr("&Mark the results in the file list"), key::IndicateCompressionResult));
  form->addRow(QString(), new SettingCheckBox(tr("Show the file list &always"), key::ShowSidebarAlways));
  form->addRow(QString(), new SettingCheckBox(tr("Show and hide the file list &with the number of files"),
                                              key::ShowSidebarAutomatically));
  form->addRow(QString(),
               new SettingCheckBox(tr("Closing the window &quits PDF Vindorax"), key::ClosingWindowQuitsApp));

  auto* buttons = new QHBoxLayout;
  auto* warnings = new QPushButton(tr("Show All &Warnings Again"));
  warnings->setObjectName(QStringLiteral("resetDontAskMeWarnings"));
  auto* revert = new QPushButton(tr("&Restore Defaults"));
  revert->setObjectName(QStringLiteral("revertPreferencesToFactoryDefaults"));
  buttons->addWidget(warnings);
  buttons->addStretch(1);
  buttons->addWidget(revert);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addStretch(1);
  layout->addLayout(buttons);

  // idClicked comes only from clicks, not from setChecked(), so showing the stored choice does not
  // store it again.
  connect(m_saveDesternation, &QButtonGroup::idClicked, this, [this] { changeSaveDesternation(); });
  connect(m_chooseFolder, &QPushButton::clicked, this,
          &GeneralPreferencesViewController::chooseCustomSaveDesternationURL);
  // textEdited is not emitted by setText(), so refreshing the field from the settings does not
  // write to them.
  connect(m_postfix, &QLineEdit::textEdited, this,
          [](const QString& text) { model::Settings().setPostfix(text); });
  connect(warnings, &QPushButton::clicked, this, &GeneralPreferencesViewController::resetDontAskMeWarnings);
  connect(revert, &QPushButton::clicked, this,
          &GeneralPreferencesViewController::revertPreferencesToFactoryDefaults);
  connect(&platform::UserDefaults::standard(), &platform::UserDefaults::valueChanged, this,
          [this](const QString& changed) {
            if (changed == keyName(key::SaveDesternationType)) showSaveDesternation();
            if (changed == keyName(key::CustomSaveDesternationURL)) showCustomFolder();
            // The comparison matters while the user types: each edit is stored and may come back
            // here, and setText() would move the cursor to the end of the text.
            if (changed == keyName(key::Postfix) && m_postfix->text() != model::Settings().Postfix())
              m_postfix->setText(model::Settings().Postfix());
          });
  // Quitting with the pane open leaves it too: the postfix rule runs then as well.
  if (shell::AppDelegate* app = shell::AppDelegate::shared()) {
    app->registerEditingCommitter(this, [] {
      model::GeneralPreferences().applyPostfixRule();
      return true;
    });
  }
  showSettings();
}

// Reloads the folder choice, the folder path and the postfix. The number of tries is not touched
// here, as it follows its own connection.
void GeneralPreferencesViewController::showSettings() {
  showSaveDesternation();
  showCustomFolder();
  m_postfix->setText(model::Settings().Postfix());
}

void GeneralPreferencesViewController::showSaveDesternation() {
  // button() gives null for an id outside 0 to 2, and the radio buttons then stay as they are.
  if (QAbstractButton* radio =
          m_saveDesternation->button(static_cast<int>(model::GeneralPreferences().saveDesternation())))
    radio->setChecked(true);
}

void GeneralPreferencesViewController::showCustomFolder() {
  const QUrl folder = model::GeneralPreferences().customSaveDesternationURL();
  // An empty URL, or one that is not a local file, clears the field, so that its placeholder text
  // shows.
  m_customFolder->setText(folder.isLocalFile() ? QDir::toNativeSeparators(folder.toLocalFile()) : QString());
}

// Stores the choice after a delay and reads the checked button only then. If the first and then
// the third button are clicked within the delay, both pending calls store 2.
void GeneralPreferencesViewController::changeSaveDesternation() {
  platform::MainQueue::after(
      model::GeneralDelay::storeSaveDesternation,
      [this] {
        const int tag = m_saveDesternation->checkedId();
        // checkedId() is -1 when no button is checked, which is passed on as no value.
        model::GeneralPreferences().storeSaveDesternation(tag < 0 ? std::nullopt : std::optional<int>(tag));
      },
      this);
}

void GeneralPreferencesViewController::chooseCustomSaveDesternationURL() {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  if (!app) return;
  shell::OpenPanelRequest request;
  request.title = tr("Choose the Folder for Saved Copies");
  request.prompt = tr("Choose");
  request.chooseFolders = true;
  request.multipleSelection = false;
  // An empty choice keeps the present folder. The field is not updated here: the change of the
  // stored setting does that through showCustomFolder().
  app->prompter().openPanel(window(), request, [](const QList<QUrl>& chosen) {
    if (!chosen.isEmpty()) model::GeneralPreferences().setCustomSaveDesternationURL(chosen.first());
  });
}

void GeneralPreferencesViewController::resetDontAskMeWarnings() {
  model::GeneralPreferences().resetDontAskMeWarnings();
}

void GeneralPreferencesViewController::revertPreferencesToFactoryDefaults() {
  model::GeneralPreferences().revertToFactoryDefaults();
  // Reloads the values at once instead of waiting for a signal for each key.
  showSettings();
}

void GeneralPreferencesViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimized window is
  // restored. They do not count as the pane appearing, so the values and the keyboard focus are
  // left alone.
  if (event->spontaneous() || m_shown) return;
  m_shown = true;
  showSettings();
  // No control has the keyboard focus when the pane appears.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

void GeneralPreferencesViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Counterpart of showEvent(): minimizing the window does not count as leaving the pane, and a
  // pane that was not shown has nothing to finish. The postfix rule therefore runs once for each
  // time the pane is left, not while the user is still typing.
  if (event->spontaneous() || !m_shown) return;
  m_shown = false;
  model::GeneralPreferences().applyPostfixRule();
}

}  // namespace preferences
