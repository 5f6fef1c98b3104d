// The Automation tab: one section per way of compressing outside the main window.
#include "preferences/AutomationPreferencesViewController.h"

#include "shell/AppDelegate.h"
#include "shell/Prompter.h"

#include <action/PDF_Vindorax_Action.h>
#include <action/WorkflowFile.h>
#include <actionwindows/ActionView.h>
#include <platform/Log.h>
#include <platform/desktop/FileManager.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace preferences {

namespace {

constexpr int kIconSize = 48;

// A theme without the wanted icon falls back to its PDF icon. The button takes no keyboard focus,
// so tabbing goes through the text buttons.
QToolButton* iconButton(const QString& themeIcon, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(QIcon::fromTheme(themeIcon, QIcon::fromTheme(QStringLiteral("application-pdf"))));
  button->setIconSize(QSize(kIconSize, kIconSize));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// The text can be selected with the mouse, so that a command line or a path can be copied. Word
// wrap makes the label's height depend on its width, which showEvent has to allow for.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A section: the icon on the left; title, description, buttons and a status line beside it.
QWidget* section(QToolButton* icon, const QString& title, QLabel* description,
                 const QList<QPushButton*>& buttons, QLabel* status, QWidget* extra = nullptr) {
  // Made without a parent: the constructor adds the finished section to the stack layout, which
  // hands it over to automationsStackView.
  auto* view = new QWidget;
  auto* grid = new QGridLayout(view);
  icon->setParent(view);
  // The icon spans the five rows beside it: heading, description, extra widget, buttons and
  // status. A section without an extra widget or status leaves its row empty, and the other row
  // numbers stay the same.
  grid->addWidget(icon, 0, 0, 5, 1, Qt::AlignTop);
  auto* heading = new QLabel(title, view);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  grid->addWidget(heading, 0, 1);
  description->setParent(view);
  grid->addWidget(description, 1, 1);
  if (extra) {
    extra->setParent(view);
    grid->addWidget(extra, 2, 1);
  }
  auto* row = new QHBoxLayout;
  for (QPushButton* button : buttons) row->addWidget(button);
  row->addStretch();
  // Adding the row to the grid also makes its buttons children of this section; until then they
  // belong to the controller.
  grid->addLayout(row, 3, 1);
  if (status) {
    status->setParent(view);
    status->setForegroundRole(QPalette::PlaceholderText);
    grid->addWidget(status, 4, 1);
  }
  // The text column takes the spare width, while the icon column stays as narrow as its icon.
  grid->setColumnStretch(1, 1);
  return view;
}

// The description with the tool's name in bold: the first "pdvx" in it, if there is one.
QString withBoldToolName(const QString& text) {
  // The text is split around the name and each part escaped separately, because escaping the
  // joined result would also turn the bold tags into plain text. For "Use pdvx to" the name is
  // found at 4, so the tail starts at 8. A path inserted into the text may contain "&" or "<",
  // which must not be read as markup.
  const qsizetype at = text.indexOf(QLatin1String("pdvx"));
  if (at < 0) return text.toHtmlEscaped();
  return text.left(at).toHtmlEscaped() + QStringLiteral("<b>pdvx</b>") + text.mid(at + 4).toHtmlEscaped();
}

QString programsFolder() {
  return QCoreApplication::applicationDirPath();
}

}  // namespace

// Both installer and prompter may be null. Without an installer, one is made for the folder of the
// running program. The sections are built first and filled at the end by updateSections, which
// needs their buttons and labels to exist.
AutomationPreferencesViewController::AutomationPreferencesViewController(
    std::unique_ptr<automation::AutomationInstaller> installer, shell::Prompter* prompter, QWidget* parent)
    : QWidget(parent),
      m_installer(installer ? std::move(installer)
                            : std::make_unique<automation::AutomationInstaller>(programsFolder())),
      m_prompter(prompter) {
  // A prompter that was passed in wins, then the application's own one, which is only borrowed. If
  // there is no application delegate, one is made here, and m_ownPrompter keeps it alive as long
  // as this view.
  if (!m_prompter) {
    if (shell::AppDelegate* app = shell::AppDelegate::shared()) {
      m_prompter = &app->prompter();
    } else {
      m_ownPrompter = std::make_unique<shell::DesktopPrompter>();
      m_prompter = m_ownPrompter.get();
    }
  }
  setObjectName(QString::fromLatin1(identifier));

  // Quick Action.
  quickActionIconButton = iconButton(QStringLiteral("system-file-manager"), this);
  installQuickActionButton = new QPushButton(tr("&Install Quick Action"), this);
  editInstalledQuickActionButton = new QPushButton(tr("&Edit Settings…"), this);
  removeQuickActionButton = new QPushButton(tr("Remo&ve"), this);
  quickActionStatus = new QLabel(this);
  auto* commandLine =
      wrappedLabel(tr("Other file managers can run this command (%F stands for the chosen files):") +
                       QStringLiteral("\n") + m_installer->quickActionEntries().commandLine(),
                   this);
  commandLine->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  quickActionView = section(
      quickActionIconButton, tr("Quick Action"),
      wrappedLabel(
          tr("Compress PDF files from the context menu of your file manager: Dolphin, Files and Nemo get an "
             "entry \"Compress with PDF Vindorax\"."),
          this),
      {installQuickActionButton, editInstalledQuickActionButton, removeQuickActionButton}, quickActionStatus,
      commandLine);
  connect(quickActionIconButton, &QToolButton::clicked, this,
          &AutomationPreferencesViewController::installQuickAction);
  connect(installQuickActionButton, &QPushButton::clicked, this,
          &AutomationPreferencesViewController::installQuickAction);
  // The workflow path is asked for at the click, not when the tab is built.
  connect(editInstalledQuickActionButton, &QPushButton::clicked, this,
          [this] { editSettings(action::WorkflowFile::quickActionPath()); });
  connect(removeQuickActionButton, &QPushButton::clicked, this,
          &AutomationPreferencesViewController::removeQuickAction);

  // Folder Action.
  fodlerActionIconButton = iconButton(QStringLiteral("folder-download"), this);
  installFolderActionButton = new QPushButton(tr("&Choose Folder…"), this);
  editFolderActionButton = new QPushButton(tr("Edit Se&ttings…"), this);
  removeFolderActionButton = new QPushButton(tr("Re&move"), this);
  folderActionStatus = new QLabel(this);
  folderActionView = section(
      fodlerActionIconButton, tr("Folder Action"),
      wrappedLabel(
          tr("Compress every PDF file that lands in a folder, from every login on, with the Folder Action's "
             "settings."),
          this),
      {installFolderActionButton, editFolderActionButton, removeFolderActionButton}, folderActionStatus);
  connect(fodlerActionIconButton, &QToolButton::clicked, this,
          &AutomationPreferencesViewController::installFolderAction);
  connect(installFolderActionButton, &QPushButton::clicked, this,
          &AutomationPreferencesViewController::installFolderAction);
  connect(editFolderActionButton, &QPushButton::clicked, this,
          [this] { editSettings(action::WorkflowFile::folderActionPath()); });
  connect(removeFolderActionButton, &QPushButton::clicked, this,
          &AutomationPreferencesViewController::removeFolderAction);

  // The Shortcuts-style actions and the workflow action, for scripts.
  shortcutsActionButton = iconButton(QStringLiteral("text-x-script"), this);
  auto* scriptsHelp = new QPushButton(tr("He&lp"), this);
  shortcutsView = section(
      shortcutsActionButton, tr("Scripts"),
      wrappedLabel(
          tr("pdf-vindorax-intents runs the Shortcuts-style actions (compress, extract images, make a bitmap "
             "PDF) and answers in JSON; pdf-vindorax-action runs the workflow action with a saved workflow. "
             "Both are in %1.")
              .arg(QDir::toNativeSeparators(programsFolder())),
          this),
      {scriptsHelp}, nullptr);
  connect(scriptsHelp, &QPushButton::clicked, this,
          &AutomationPreferencesViewController::showCommandLineHelp);

  // The command-line tool.
  commandLineToolButton = iconButton(QStringLiteral("utilities-terminal"), this);
  commandLineToolDescriptionText = new QLabel(this);
  commandLineToolDescriptionText->setWordWrap(true);
  commandLineToolDescriptionText->setTextFormat(Qt::RichText);
  // The description is handed over as HTML because of the bold tool name, hence the rich text
  // format set above and the escaping done in withBoldToolName.
  commandLineToolDescriptionText->setText(withBoldToolName(
      tr("Use pdvx to compress PDF files and folders in a terminal, with the default or an exported "
         "profile. Installing it links it as %1; no administrator password is needed.")
          .arg(QDir::toNativeSeparators(m_installer->commandLineTool().linkPath()))));
  installCommandLineToolButton = new QPushButton(tr("I&nstall"), this);
  removeCommandLineToolButton = new QPushButton(tr("Remove &Link"), this);
  auto* reveal = new QPushButton(tr("Show in File &Manager"), this);
  auto* help = new QPushButton(tr("&Help"), this);
  commandLineToolStatus = new QLabel(this);
  commandLineToolStatus->setWordWrap(true);
  commandLineToolView = section(
      commandLineToolButton, tr("Command Line Tool"), commandLineToolDescriptionText,
      {installCommandLineToolButton, removeCommandLineToolButton, reveal, help}, commandLineToolStatus);
  connect(commandLineToolButton, &QToolButton::clicked, this,
          &AutomationPreferencesViewController::revealCommandLineTool);
  connect(installCommandLineToolButton, &QPushButton::clicked, this,
          &AutomationPreferencesViewController::installCommandLineTool);
  connect(removeCommandLineToolButton, &QPushButton::clicked, this,
          &AutomationPreferencesViewController::removeCommandLineTool);
  connect(reveal, &QPushButton::clicked, this, &AutomationPreferencesViewController::revealCommandLineTool);
  connect(help, &QPushButton::clicked, this, &AutomationPreferencesViewController::showCommandLineHelp);

  automationsStackView = new QWidget;
  auto* stack = new QVBoxLayout(automationsStackView);
  for (QWidget* view : {quickActionView, folderActionView, shortcutsView, commandLineToolView})
    stack->addWidget(view);
  // Spare height goes below the last section, so the sections stay together at the top instead of
  // spreading out.
  stack->addStretch();
  scrollView = new QScrollArea(this);
  // The sections follow the width of the viewport, so the descriptions wrap again when the window
  // is resized and no sideways scrolling is needed for them.
  scrollView->setWidgetResizable(true);
  scrollView->setFrameShape(QFrame::NoFrame);
  // The scroll area takes ownership of the stack, which was made without a parent.
  scrollView->setWidget(automationsStackView);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollView);
  updateSections();
}

AutomationPreferencesViewController::~AutomationPreferencesViewController() = default;

void AutomationPreferencesViewController::showEvent(QShowEvent* event) {
  // Another program (or the user) may have changed what is installed since.
  updateSections();
  QWidget::showEvent(event);
  // Once laid out, the window grows downwards by what the sections lack, as far as the screen
  // lets it; its top edge stays where it is.
  QTimer::singleShot(0, this, [this] {
    // Wrapped texts need the height they take at the width they have, not at their preferred one.
    const int width = scrollView->viewport()->width();
    const int needed = automationsStackView->hasHeightForWidth() ? automationsStackView->heightForWidth(width)
                                                                 : automationsStackView->sizeHint().height();
    const int missing = needed - scrollView->viewport()->height();
    // Everything fits already, so the window keeps the size the user may have given it.
    if (missing <= 0) return;
    QWidget* top = window();
    // With 700 pixels needed and a viewport of 500, 200 are missing, and a window 560 high would
    // grow to 760.
    int height = top->height() + missing;
    // The limit is the height left between the window's top edge and the bottom of the usable
    // screen, less the frame. With the bottom at 1000, the frame's top at 100 and 30 pixels of
    // frame, the content may be 870 high.
    if (const QScreen* screen = top->screen())
      height = std::min(height, screen->availableGeometry().bottom() - top->frameGeometry().top() -
                                    (top->frameGeometry().height() - top->height()));
    // The screen limit can come out below the current height; the window then stays as it is,
    // since this step may only enlarge it.
    if (height > top->height()) top->resize(top->width(), height);
  });
}

// Asks the installer for the present state instead of remembering it, so it can be called after
// any attempt, successful or not, as well as on showing the tab.
void AutomationPreferencesViewController::updateSections() {
  const bool quick = m_installer->quickActionEntries().installed();
  installQuickActionButton->setText(quick ? tr("Re&install Quick Action") : tr("&Install Quick Action"));
  editInstalledQuickActionButton->setEnabled(quick);
  removeQuickActionButton->setEnabled(quick);
  quickActionStatus->setText(quick ? tr("Installed.") : tr("Not installed."));

  // An empty path stands for no watched folder, and the two buttons and the status line follow
  // from that one value.
  const QString folder = m_installer->folderAction().installedFolder();
  editFolderActionButton->setEnabled(!folder.isEmpty());
  removeFolderActionButton->setEnabled(!folder.isEmpty());
  folderActionStatus->setText(folder.isEmpty() ? tr("No folder is watched.")
                                               : tr("Watching %1.").arg(QDir::toNativeSeparators(folder)));

  using State = automation::CommandLineToolLink::State;
  const automation::CommandLineToolLink& link = m_installer->commandLineTool();
  const State state = link.state();
  // Remove Link is offered only for links recognised as this program's own, including old or
  // dangling ones. A plain file or a foreign link at that place leaves the button off.
  const bool ours = state == State::Current || state == State::OursElsewhere || state == State::OursDangling;
  removeCommandLineToolButton->setEnabled(ours);
  QString text;
  // There is no default branch, so a state added later without a case would show an empty status
  // line.
  switch (state) {
    case State::Absent:
      text = tr("Not installed.");
      break;
    case State::Current:
      text = tr("Installed.");
      break;
    case State::OursElsewhere:
    case State::OursDangling:
      text = tr("A link of an earlier installation is there; installing renews it.");
      break;
    case State::ForeignLink:
    case State::File:
      text = tr("Something else is at %1, so the tool cannot be linked there.").arg(link.linkPath());
      break;
  }
  commandLineToolStatus->setText(text);
}

void AutomationPreferencesViewController::installQuickAction() {
  installQuickActionWith(automation::Overwrite::OnlyOurs);
}

// The first attempt runs with OnlyOurs and leaves files that need a confirmation alone. If report
// finds such files and the user agrees, the callback runs this method again with Confirmed, and
// that result is reported in the same way.
void AutomationPreferencesViewController::installQuickActionWith(automation::Overwrite overwrite) {
  report(m_installer->installQuickActionWorkflow(overwrite),
         [this] { installQuickActionWith(automation::Overwrite::Confirmed); });
}

void AutomationPreferencesViewController::removeQuickAction() {
  // The second attempt passes no callback to report, so the question is asked at most once;
  // failures of that attempt still produce an alert.
  report(m_installer->removeQuickAction(automation::Overwrite::OnlyOurs),
         [this] { report(m_installer->removeQuickAction(automation::Overwrite::Confirmed), {}); });
}

void AutomationPreferencesViewController::installFolderAction() {
  shell::OpenPanelRequest request;
  request.title = tr("Choose the Folder to Watch");
  request.prompt = tr("Watch");
  request.chooseFolders = true;
  request.multipleSelection = false;
  m_prompter->openPanel(window(), request, [this](const QList<QUrl>& chosen) {
    // An empty list means that no folder was chosen, so whatever is installed stays unchanged.
    if (chosen.isEmpty()) return;
    installFolderActionWith(chosen.first().toLocalFile(), automation::Overwrite::OnlyOurs);
  });
}

void AutomationPreferencesViewController::installFolderActionWith(const QString& folder,
                                                                  automation::Overwrite overwrite) {
  // The folder is copied into the callback, because the user's answer may arrive after this call
  // has returned.
  report(m_installer->installFolderActionWorkflow(folder, overwrite),
         [this, folder] { installFolderActionWith(folder, automation::Overwrite::Confirmed); });
}

void AutomationPreferencesViewController::removeFolderAction() {
  report(m_installer->removeFolderAction(automation::Overwrite::OnlyOurs),
         [this] { report(m_installer->removeFolderAction(automation::Overwrite::Confirmed), {}); });
}

// Loads the workflow's parameters into an action, lets the user edit them in a dialog, and writes
// them back if the dialog is accepted. The dialog runs on after this method returns.
void AutomationPreferencesViewController::editSettings(const QString& workflowPath) {
  // Shared ownership, because the action has to outlive this method: the dialog and the handler
  // for its acceptance still use it.
  auto settings = std::make_shared<action::PDF_Vindorax_Action>();
  const platform::Result<QVariantMap> parameters =
      action::WorkflowFile::read(workflowPath, settings->defaultParameters());
  // If the file cannot be read, no dialog opens, so default values cannot be saved over it by
  // accident.
  if (!parameters) return alert(tr("The settings cannot be shown."), parameters.error, true);
  settings->setParameters(parameters.value);
  auto* view = new action::ActionView(*settings, workflowPath, this);
  // Closing deletes the dialog and with it the connection below, whose handler holds the last
  // reference to the action.
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowModality(Qt::WindowModal);
  // The connection holds the action for as long as its view lives.
  connect(view, &QDialog::accepted, this, [this, settings, workflowPath] {
    // Reached only on acceptance; cancelling leaves the file as it was.
    const platform::Result<> written = action::WorkflowFile::write(workflowPath, settings->parameters());
    if (!written) alert(tr("The settings could not be saved."), written.error, true);
  });
  view->open();
}

void AutomationPreferencesViewController::installCommandLineTool() {
  const automation::CommandLineToolLink& link = m_installer->commandLineTool();
  // Only a link in the Current state stops here. A link from an earlier installation goes on to
  // install(), which renews it.
  if (link.state() == automation::CommandLineToolLink::State::Current) {
    // Installed already: the alert says how to remove it, and its help button opens the help page.
    shell::AlertRequest request;
    request.style = shell::AlertRequest::Style::informational;
    request.message = tr("The command line interface has already been installed.");
    request.informativeText =
        tr("If you want to uninstall it, click Remove Link, or remove %1 yourself.").arg(link.linkPath());
    request.buttons = {tr("OK"), tr("Help")};
    m_prompter->alert(window(), request, [this](int button, bool) {
      // The number is the position in request.buttons: 0 is OK, 1 is Help.
      if (button == 1) showCommandLineHelp();
    });
    return;
  }
  const automation::CommandLineToolLink::Outcome outcome = link.install();
  // Three endings: a failure is logged and shown as a warning; a link in a folder that is not on
  // the search path is reported as installed, with the outcome's message; anything else succeeds
  // silently and shows only in the status line.
  if (!outcome.ok) {
    platform::log(QStringLiteral("WARNING: #argfgg - ") + outcome.message);
    alert(tr("The command line interface could not be installed."), outcome.message, true);
  } else if (!outcome.folderOnPath) {
    alert(tr("The command line interface has been installed."), outcome.message, false);
  }
  updateSections();
}

void AutomationPreferencesViewController::removeCommandLineTool() {
  // On failure the alert comes first, and the section is refreshed either way, so the buttons
  // match what is really there.
  const automation::CommandLineToolLink::Outcome outcome = m_installer->commandLineTool().remove();
  if (!outcome.ok) alert(tr("The command line interface could not be removed."), outcome.message, true);
  updateSections();
}

void AutomationPreferencesViewController::revealCommandLineTool() {
  const QString link = m_installer->commandLineTool().linkPath();
  // An existing link is shown itself; otherwise the folder it would be in is shown, even if
  // something else is at that path.
  const QString shown = QFileInfo(link).isSymLink() ? link : QFileInfo(link).absolutePath();
  // exists() follows links and is false for a dangling one, so the second test keeps such a link
  // from being called missing. The alert is left for the case where the folder does not exist
  // either.
  if (!QFileInfo::exists(shown) && !QFileInfo(shown).isSymLink()) {
    alert(tr("The command line interface is not installed."), tr("%1 does not exist yet.").arg(shown), false);
    return;
  }
  platform::revealInFileManager({QUrl::fromLocalFile(shown)});
}

void AutomationPreferencesViewController::showCommandLineHelp() {
  const QUrl page = shell::AppDelegate::helpWebPage();
  // Without a valid help page the click does nothing.
  if (!page.isValid()) return;
  if (!m_prompter->openUrl(page)) platform::log(QStringLiteral("WARNING: #M™ØEntO4i"));
}

// Common ending for installing and removing: refresh the sections, then either report failures or
// ask about files in the way. confirmed is what to run if the user agrees; it may be empty.
void AutomationPreferencesViewController::report(const QList<automation::InstallOutcome>& outcomes,
                                                 const std::function<void()>& confirmed) {
  // Done before the outcomes are sorted, because part of the work may have succeeded even when
  // another part failed.
  updateSections();
  const QList<automation::InstallOutcome> failed =
      automation::withResult(outcomes, automation::InstallOutcome::Result::Failed);
  const QList<automation::InstallOutcome> inTheWay =
      automation::withResult(outcomes, automation::InstallOutcome::Result::NeedsConfirmation);
  // Failures come before the question: with one failed and one blocked file, only the failure is
  // shown, and nothing is replaced in that round.
  if (!failed.isEmpty()) {
    QStringList messages;
    for (const automation::InstallOutcome& outcome : failed) messages << outcome.message;
    alert(tr("Not everything could be done."), messages.join(QLatin1Char('\n')), true);
    return;
  }
  // Without a callback there is nothing an agreement could start, so the question is left out even
  // if files are still in the way.
  if (inTheWay.isEmpty() || !confirmed) return;
  QStringList paths;
  for (const automation::InstallOutcome& outcome : inTheWay) paths << QDir::toNativeSeparators(outcome.path);
  shell::AlertRequest request;
  request.style = shell::AlertRequest::Style::warning;
  request.message =
      tr("Some files were changed after PDF Vindorax installed them, or were not written by it.");
  request.informativeText =
      paths.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + tr("Replace them anyway?");
  request.buttons = {tr("Cancel"), tr("Replace")};
  // The callback is copied, since the caller's temporary may be gone when the answer comes. Only
  // button 1, Replace, runs it; Cancel is 0.
  m_prompter->alert(window(), request, [confirmed](int button, bool) {
    if (button == 1) confirmed();
  });
}

// For messages that need no decision: the answer is ignored, and warning changes only the style of
// the alert.
void AutomationPreferencesViewController::alert(const QString& message, const QString& informative,
                                                bool warning) {
  shell::AlertRequest request;
  request.style = warning ? shell::AlertRequest::Style::warning : shell::AlertRequest::Style::informational;
  request.message = message;
  request.informativeText = informative;
  m_prompter->alert(window(), request, [](int, bool) {});
}

}  // namespace preferences
