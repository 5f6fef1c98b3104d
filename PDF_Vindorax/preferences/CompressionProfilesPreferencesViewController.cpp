/*
 * Builds the pane that lists the compression profiles beside an embedded editor, and turns button
 * clicks, menu choices and the Delete key into commands. The commands go to a pane controller, and
 * their outcomes pass through one reporting function that stays quiet, beeps or shows an alert.
 * The profiles controller and the pane controller are made on first use, the second from the
 * first. A selection change flows from the shared profiles controller to the button states and to
 * the choice between a hint and the editor. Reset, export and import first ask through the
 * application's prompter and act in its callback.
 */
#include "preferences/CompressionProfilesPreferencesViewController.h"

#include "preferences/CompressionProfileSettingsViewController.h"
#include "shell/AppDelegate.h"

#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>
#include <model/profiles/ProfileFile.h>

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace preferences {

namespace {

// Shared by the list and the hint below it, so that the hint wraps at the list's edge instead of
// widening the column.
constexpr int kListWidth = 220;

// Gives the export and import panels the same filter. A free function has no tr(), so the
// translation context is named by hand; the extension is filled in afterwards and stays out of the
// translated text.
QString profileFileFilter() {
  return QCoreApplication::translate("CompressionProfilesPreferencesViewController",
                                     "Compression profiles (*.%1)")
      .arg(QLatin1String(model::profileFileExtension));
}

}  // namespace

// The widgets start without a parent and get one when the layouts and the stacked widget take them
// in. No model is attached here: the list stays empty until compressionProfilesArrayController()
// is first called.
CompressionProfilesPreferencesViewController::CompressionProfilesPreferencesViewController(QWidget* parent)
    : shell::PDFVindoraxViewController(parent),
      m_tableView(new QListView),
      m_container(new QStackedWidget),
      m_editor(new CompressionProfileSettingsViewController),
      m_reset(new QPushButton(tr("&Reset…"))),
      m_export(new QPushButton(tr("&Export…"))),
      m_import(new QPushButton(tr("I&mport…"))),
      m_contextMenu(new QMenu(this)) {
  setObjectName(QString::fromLatin1(identifier));
  m_tableView->setObjectName(QStringLiteral("profilesTableView"));
  // Several profiles can be selected at once, as the commands for duplicating, removing and
  // exporting expect.
  m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tableView->setAccessibleName(tr("Compression profiles"));
  m_tableView->setFixedWidth(kListWidth);
  // Without this policy the list would not emit customContextMenuRequested, and the handler
  // connected below would not run.
  m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);

  m_add = toolButton("list-add", tr("Add a profile"), QStringLiteral("addCompressionProfile"));
  m_delete = toolButton("list-remove", tr("Remove the selected profiles"), QStringLiteral("deleteButton"));
  m_duplicate =
      toolButton("edit-copy", tr("Duplicate the selected profiles"), QStringLiteral("duplicateButton"));
  m_moveUp = toolButton("go-up", tr("Move the profile up"), QStringLiteral("moveUpButton"));
  m_moveDown = toolButton("go-down", tr("Move the profile down"), QStringLiteral("moveDownButton"));
  auto* listButtons = new QHBoxLayout;
  listButtons->setSpacing(2);
  for (QToolButton* button : {m_add, m_delete, m_duplicate}) listButtons->addWidget(button);
  listButtons->addStretch(1);
  listButtons->addWidget(m_moveUp);
  listButtons->addWidget(m_moveDown);

  auto* fileButtons = new QHBoxLayout;
  fileButtons->addWidget(m_import);
  fileButtons->addWidget(m_export);
  m_export->setObjectName(QStringLiteral("exportCompressionProfile"));
  m_import->setObjectName(QStringLiteral("importCompressionProfile"));
  m_reset->setObjectName(QStringLiteral("resetCompressionProfiles"));
  m_reset->setToolTip(tr("Replaces all profiles with the factory profiles"));

  auto* listColumn = new QVBoxLayout;
  auto* hint = new QLabel(tr("The first profile is the default profile."));
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setMaximumWidth(kListWidth);
  listColumn->addWidget(m_tableView, 1);
  listColumn->addLayout(listButtons);
  listColumn->addWidget(hint);
  listColumn->addLayout(fileButtons);
  listColumn->addWidget(m_reset);

  auto* nothingSelected = new QLabel(tr("Select a compression profile to change its settings."));
  nothingSelected->setAlignment(Qt::AlignCenter);
  nothingSelected->setWordWrap(true);
  nothingSelected->setForegroundRole(QPalette::PlaceholderText);
  m_container->setObjectName(QStringLiteral("profileSettingsContainerView"));
  // The order of the pages matters: the hint is page 0 and the editor page 1, and
  // tableViewSelectionDidChange() picks them by these numbers.
  m_container->addWidget(nothingSelected);
  m_container->addWidget(m_editor);
  // Set while the editor is still hidden, because it has to be known before the editor first
  // appears.
  m_editor->setIsPartOfPreferences(true);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(listColumn);
  layout->addWidget(m_container, 1);

  m_contextMenu->addAction(tr("&Duplicate"), this,
                           &CompressionProfilesPreferencesViewController::duplicateSelectedProfiles);
  QAction* remove =
      m_contextMenu->addAction(QIcon::fromTheme(QStringLiteral("list-remove")), tr("&Remove"), this,
                               &CompressionProfilesPreferencesViewController::removeCompressionProfile);
  m_contextMenu->addAction(tr("&Export…"), this,
                           &CompressionProfilesPreferencesViewController::exportCompressionProfile);
  remove->setShortcut(QKeySequence::Delete);
  // Limits the Delete key to the time when the list or a child of it has the focus, so that the
  // key still deletes text in the editor's title field. The action must also be added to the list
  // itself, as the shortcut is matched against the widgets that hold the action.
  remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  m_tableView->addAction(remove);

  connect(m_add, &QToolButton::clicked, this,
          &CompressionProfilesPreferencesViewController::addCompressionProfile);
  connect(m_delete, &QToolButton::clicked, this,
          &CompressionProfilesPreferencesViewController::removeCompressionProfile);
  connect(m_duplicate, &QToolButton::clicked, this,
          &CompressionProfilesPreferencesViewController::duplicateSelectedProfiles);
  connect(m_moveUp, &QToolButton::clicked, this,
          &CompressionProfilesPreferencesViewController::moveProfileUp);
  connect(m_moveDown, &QToolButton::clicked, this,
          &CompressionProfilesPreferencesViewController::moveProfileDown);
  connect(m_reset, &QPushButton::clicked, this,
          &CompressionProfilesPreferencesViewController::resetCompressionProfiles);
  connect(m_export, &QPushButton::clicked, this,
          &CompressionProfilesPreferencesViewController::exportCompressionProfile);
  connect(m_import, &QPushButton::clicked, this,
          &CompressionProfilesPreferencesViewController::importCompressionProfile);
  connect(m_tableView, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
    // The row under the pointer is the target while its menu is open.
    m_clickedRow = m_tableView->indexAt(at).row();
    // Below the last row indexAt() gives an invalid index, whose row is -1, and no menu opens.
    // exec() returns only once the menu is closed, so the chosen command still finds the clicked
    // row.
    if (m_clickedRow >= 0) m_contextMenu->exec(m_tableView->viewport()->mapToGlobal(at));
    // From here on the buttons and the Delete key work without a clicked row.
    m_clickedRow = -1;
  });
}

CompressionProfilesPreferencesViewController::~CompressionProfilesPreferencesViewController() = default;

// The button shows only an icon, so the tool tip text also serves as its accessible name. It is
// returned without a parent; the caller must put it into a layout.
QToolButton* CompressionProfilesPreferencesViewController::toolButton(const char* icon, const QString& text,
                                                                      const QString& name) {
  auto* button = new QToolButton;
  button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
  button->setToolTip(text);
  button->setAccessibleName(text);
  button->setObjectName(name);
  button->setAutoRaise(true);
  return button;
}

// Makes the controller on the first call and ties it to the list and the editor; later calls
// return the same one. m_profiles is set before the wiring, so a call that comes in during the
// wiring gets the same object.
model::CompressionProfilesArrayController*
CompressionProfilesPreferencesViewController::compressionProfilesArrayController() {
  if (m_profiles) return m_profiles;
  m_profiles = new model::CompressionProfilesArrayController(managedObjectContext(), this);
  // The provider reads the member at each call, so it gives the row of the menu that is open at
  // that moment, or -1.
  m_profiles->setClickedRowProvider([this] { return m_clickedRow; });
  m_tableView->setModel(m_profiles);
  // Must follow setModel(), which gives the view a fresh selection model and would replace this
  // one.
  m_tableView->setSelectionModel(m_profiles->selectionModel());
  connect(m_profiles, &model::ExtendedArrayController::selectedObjectsChanged, this,
          &CompressionProfilesPreferencesViewController::tableViewSelectionDidChange);
  connect(m_profiles, &model::ExtendedArrayController::scrollToSelectionRequested, this, [this] {
    const QList<int> rows = m_profiles->selectionIndexes();
    // With several rows selected only the first one reported is brought into view; with none the
    // list stays where it is.
    if (!rows.isEmpty()) m_tableView->scrollTo(m_profiles->index(rows.first()));
  });
  // The list and the editor share one controller.
  m_editor->setCompressionProfilesArrayController(m_profiles);
  return m_profiles;
}

// Made on the first call, which also makes the profiles controller if needed. The commands and
// button updates reach it through this function, so they work in whatever order they come.
model::ProfilesPaneController* CompressionProfilesPreferencesViewController::paneController() {
  if (!m_pane) {
    m_pane = new model::ProfilesPaneController(compressionProfilesArrayController(), this);
    connect(m_pane, &model::ProfilesPaneController::buttonStatesChanged, this,
            &CompressionProfilesPreferencesViewController::updateProfileButtons);
  }
  return m_pane;
}

// The controllers are made first, so that the list has its model and the signals are connected.
// The buttons and the page are then brought up to date before the editor is told that it is on
// screen.
void CompressionProfilesPreferencesViewController::viewDidAppear() {
  paneController();
  updateProfileButtons();
  tableViewSelectionDidChange();
  m_editor->embeddingPaneDidAppear();
}

// The editor cannot tell this by itself: its page is also hidden when the selection becomes empty
// while the pane stays open.
void CompressionProfilesPreferencesViewController::viewDidDisappear() {
  m_editor->embeddingPaneDidDisappear();
}

void CompressionProfilesPreferencesViewController::tableViewSelectionDidChange() {
  updateProfileButtons();
  m_container->setCurrentIndex(paneController()->hasSelection() ? 1 : 0);
}

// Runs on each selection change and whenever the pane controller reports new button states. Add,
// import and reset do not depend on the selection and are left enabled.
void CompressionProfilesPreferencesViewController::updateProfileButtons() {
  model::ProfilesPaneController* pane = paneController();
  m_moveUp->setEnabled(pane->canMoveUp());
  m_moveDown->setEnabled(pane->canMoveDown());
  m_delete->setEnabled(pane->canRemove());
  m_duplicate->setEnabled(!compressionProfilesArrayController()->targetObjects().isEmpty());
  m_export->setEnabled(pane->canExport());
}

// A successful outcome is passed over in silence. A refused one only beeps, and the failure
// message is not used. Any other outcome shows an alert with the failure message as its main text
// and the outcome's own message as the detail.
void CompressionProfilesPreferencesViewController::report(const model::PaneOutcome& outcome,
                                                          const QString& failureMessage) {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  if (!app || outcome.ok()) return;
  if (outcome.status == model::PaneOutcome::Status::refused) {
    app->prompter().beep();
    return;
  }
  app->prompter().alert(window(),
                        {shell::AlertRequest::Style::critical, failureMessage, outcome.message, {}, {}},
                        [](int, bool) {});
}

void CompressionProfilesPreferencesViewController::duplicateSelectedProfiles() {
  report(paneController()->duplicateSelectedProfiles(), tr("The copies of the profiles could not be saved."));
}

void CompressionProfilesPreferencesViewController::addCompressionProfile() {
  report(paneController()->addCompressionProfile(), tr("The new profile could not be saved."));
}

void CompressionProfilesPreferencesViewController::removeCompressionProfile() {
  report(paneController()->removeCompressionProfile(), QString());
}

void CompressionProfilesPreferencesViewController::moveProfileUp() {
  report(paneController()->moveSelectedProfile(model::MoveDirection::up), QString());
}

void CompressionProfilesPreferencesViewController::moveProfileDown() {
  report(paneController()->moveSelectedProfile(model::MoveDirection::down), QString());
}

void CompressionProfilesPreferencesViewController::resetCompressionProfiles() {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  if (!app) return;
  // The own profiles go for good: the user says so first.
  app->prompter().alert(
      window(),
      {shell::AlertRequest::Style::warning,
       tr("Replace all profiles with the factory profiles?"),
       tr("Your own profiles and your changes to the factory profiles are deleted. Export them first to keep "
          "them."),
       {tr("Reset Profiles"), tr("Cancel")},
       {}},
      [this](int button, bool) {
        // Button 0 is Reset Profiles, the first label in the list above; with another answer
        // nothing is changed or reported.
        if (button == 0)
          report(paneController()->resetCompressionProfiles(),
                 tr("The factory profiles could not be saved."));
      });
}

void CompressionProfilesPreferencesViewController::exportCompressionProfile() {
  // This list only shows that something is selected and gives the proposed name. The controller is
  // later handed just the chosen path.
  const QList<model::CompressionProfile*> selected = compressionProfilesArrayController()->selectedProfiles();
  shell::AppDelegate* app = shell::AppDelegate::shared();
  if (selected.isEmpty() || !app) return;
  shell::SavePanelRequest request;
  request.title = tr("Export Compression Profiles");
  // A title may hold a slash, which a file name cannot.
  QString name = selected.first()->title();
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  // A profile titled "Web/Mail" is proposed as "Web-Mail", a dot and the profile extension.
  request.proposedName = name + QLatin1Char('.') + QLatin1String(model::profileFileExtension);
  request.nameFilter = profileFileFilter();
  request.defaultSuffix = QString::fromLatin1(model::profileFileExtension);
  app->prompter().savePanel(window(), request, [this](const QUrl& chosen) {
    // Without a chosen file the command is not run, so there is neither a beep nor a message.
    if (chosen.isEmpty()) return;
    report(paneController()->exportCompressionProfiles(chosen.toLocalFile()),
           tr("The compression profiles could not be exported."));
  });
}

void CompressionProfilesPreferencesViewController::importCompressionProfile() {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  if (!app) return;
  shell::OpenPanelRequest request;
  request.title = tr("Import Compression Profiles");
  request.prompt = tr("Import");
  request.nameFilters = {profileFileFilter()};
  request.multipleSelection = true;
  app->prompter().openPanel(window(), request, [this](const QList<QUrl>& chosen) {
    // Only local files become paths, since toLocalFile() gives an empty string for other URLs. The
    // files go to the controller in one call, so there is one outcome to report for all of them.
    QStringList paths;
    for (const QUrl& url : chosen)
      if (url.isLocalFile()) paths << url.toLocalFile();
    report(paneController()->importCompressionProfiles(paths),
           tr("The compression profiles could not be imported."));
  });
}

}  // namespace preferences
