// The host's modes: a run on files, the view, a watched folder.
#include "action/ActionCommand.h"

#include "action/DescriptorList.h"
#include "action/RVLog.h"
#include "action/WorkflowFile.h"

#include <platform/AppPaths.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace action {

namespace {

// Turns a command line into a run on files, the parameter view or a watched folder. The options
// are parsed first; a wrong argument, a request for help, a missing graphical session or an
// unusable workflow ends the command before any of these begins. All three work on one action,
// whose parameters come from the workflow file, and report paths and errors through the two sinks.
// The end is announced by a single signal carrying the exit status; a watched folder reaches it
// only when it cannot start or has been told to stop.
struct CommandOptions {
  bool help = false;
  bool gui = false;
  bool configure = false;
  QString watchFolder;
  QString workflow;
  QStringList files;
  QString error;
};

// Walks the arguments once and returns at the first unknown option or missing path, so the checks
// on combined modes see complete options only. Paths are resolved against the caller's directory:
// with "/home/u" given, "../a.pdf" becomes "/home/a.pdf".
CommandOptions parse(const QStringList& arguments, const QString& workingDirectory) {
  CommandOptions options;
  const auto absolute = [&](const QString& path) {
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path));
  };
  bool afterSeparator = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    // After "--" each argument is a file, even one that starts with a dash: "-- -x.pdf" names
    // "-x.pdf", and a second "--" is a file name too. Before it, files may stand between the
    // options.
    if (afterSeparator || !argument.startsWith(QLatin1Char('-'))) {
      options.files.append(absolute(argument));
    } else if (argument == QLatin1String("--")) {
      afterSeparator = true;
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      options.help = true;
    } else if (argument == QLatin1String("--gui")) {
      options.gui = true;
    } else if (argument == QLatin1String("--configure")) {
      options.configure = true;
    } else if (argument == QLatin1String("--workflow") || argument == QLatin1String("--watch")) {
      // The next argument is the path whatever it looks like, so "--watch --help" names a folder
      // "--help". An empty one is refused here because it would otherwise resolve to the working
      // directory itself.
      if (i + 1 == arguments.size() || arguments.at(i + 1).isEmpty()) {
        options.error = QStringLiteral("%1 needs a path.").arg(argument);
        return options;
      }
      (argument == QLatin1String("--watch") ? options.watchFolder : options.workflow) =
          absolute(arguments.at(++i));
    } else {
      options.error = QStringLiteral("Unknown option \"%1\".").arg(argument);
      return options;
    }
  }
  // --gui is not counted, as it only changes how a run on files is shown. --help excuses missing
  // files but not a wrong combination, since the error is looked at before the help.
  const int modes = (options.configure ? 1 : 0) + (options.watchFolder.isEmpty() ? 0 : 1);
  if (modes > 1)
    options.error = QStringLiteral("--configure and --watch cannot be combined.");
  else if (modes == 1 && !options.files.isEmpty())
    options.error = QStringLiteral("Files go with neither --configure nor --watch.");
  else if (modes == 0 && options.files.isEmpty() && !options.help)
    options.error = QStringLiteral("No files were given: name them after --.");
  return options;
}

// One watcher per folder, however the folder is named.
QString watchLockPath(const QString& folder) {
  // The canonical path resolves links and "..", so two spellings of one folder lead to the same
  // lock. Its hash gives a file name without slashes and of fixed length.
  const QByteArray key = QFileInfo(folder).canonicalFilePath().toUtf8();
  return QDir(platform::AppPaths::runtimeDir())
      .filePath(
          QStringLiteral("pdf-vindorax-watch-") +
          QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16)) +
          QStringLiteral(".lock"));
}

}  // namespace

ActionCommand::ActionCommand(QStringList arguments, QString workingDirectory, Sink out, Sink err,
                             QObject* parent)
    : QObject(parent),
      m_arguments(std::move(arguments)),
      m_workingDirectory(workingDirectory.isEmpty() ? QDir::currentPath() : std::move(workingDirectory)),
      m_out(std::move(out)),
      m_err(std::move(err)) {
  // The watcher has no path until watch() adds the workflow, so this stays quiet in the other
  // modes.
  connect(&m_workflowWatcher, &QFileSystemWatcher::fileChanged, this, &ActionCommand::workflowChanged);
}

ActionCommand::~ActionCommand() = default;

bool ActionCommand::wantsGui(const QStringList& arguments) {
  // Only what stands before "--" counts as an option; a file named "--gui" after it asks for no
  // window.
  const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
  const QStringList options = arguments.mid(0, separator < 0 ? arguments.size() : separator);
  return options.contains(QStringLiteral("--gui")) || options.contains(QStringLiteral("--configure"));
}

QString ActionCommand::helpText() {
  return QStringLiteral(
      "Usage:\n"
      "  pdf-vindorax-action [--workflow FILE] [--gui] -- FILE.pdf...\n"
      "  pdf-vindorax-action --configure [--workflow FILE]\n"
      "  pdf-vindorax-action --watch FOLDER [--workflow FILE]\n"
      "\n"
      "Compresses PDF files with the parameters saved in a workflow and prints the paths it wrote.\n"
      "  --workflow FILE  the saved parameters (default: the Quick Action's workflow)\n"
      "  --gui            shows the progress in a window, and an error until it is closed\n"
      "  --configure      shows the parameters in a window and saves them into the workflow\n"
      "  --watch FOLDER   compresses every PDF file that lands in FOLDER once it stops growing,\n"
      "                   until stopped or until the workflow file is removed\n"
      "  --help           shows this text\n"
      "\n"
      "Exit status: 0 when every file was handled, 1 when one failed, 2 when the arguments or the\n"
      "workflow cannot be used.");
}

void ActionCommand::start() {
  const CommandOptions options = parse(m_arguments, m_workingDirectory);
  if (!options.error.isEmpty()) {
    m_err(options.error + QStringLiteral(" (see pdf-vindorax-action --help)"));
    return finish(ActionExitStatus::ArgumentError);
  }
  if (options.help) {
    m_out(helpText());
    return finish(ActionExitStatus::Success);
  }
  // Checked before any mode starts, because runOnFiles and configure use m_windows without looking
  // again.
  if ((options.gui || options.configure) && !m_windows) {
    m_err(QStringLiteral("%1 needs a graphical session.")
              .arg(options.configure ? QStringLiteral("--configure") : QStringLiteral("--gui")));
    return finish(ActionExitStatus::ArgumentError);
  }
  m_workflowPath = options.workflow.isEmpty() ? WorkflowFile::quickActionPath() : options.workflow;
  m_action = std::make_unique<PDF_Vindorax_Action>(PDF_Vindorax_Action::bundleDefinition(), m_compressor);
  // The action's defaults go in underneath, so a key the file leaves out still has a value.
  const platform::Result<QVariantMap> parameters =
      WorkflowFile::read(m_workflowPath, m_action->defaultParameters());
  if (!parameters) {
    m_err(parameters.error);
    return finish(ActionExitStatus::ArgumentError);
  }
  // Has to come before the modes: the view edits these parameters and a run reads them from the
  // action.
  m_action->setParameters(parameters.value);
  if (options.configure) return configure();
  if (!options.watchFolder.isEmpty()) return watch(options.watchFolder);
  runOnFiles(options.files, options.gui);
}

void ActionCommand::runOnFiles(const QStringList& files, bool gui) {
  // Connected before the run starts, since bad input ends a run inside the starting call. The
  // queued connection lets that call return first and brings an end reported on another thread
  // over to this object's thread.
  connect(
      m_action.get(), &BundleAction::runFinished, this,
      [this, gui](const QStringList& outputs, const QString& error) {
        // Paths are printed even when there is an error: if one of three files fails, the written
        // ones are still listed and the status is Failure.
        for (const QString& path : outputs) m_out(path);
        if (!error.isEmpty()) m_err(error);
        const ActionExitStatus status =
            error.isEmpty() ? ActionExitStatus::Success : ActionExitStatus::Failure;
        if (!gui) return finish(status);
        // With a window the status is held back until the callback, so the process does not end
        // while the result is on screen.
        m_windows->showResult(outputs, error, [this, status] { finish(status); });
      },
      Qt::QueuedConnection);
  // Shown before the run begins, so that the window is there for its first progress signal.
  if (gui) m_windows->showProgress(*m_action, static_cast<int>(files.size()));
  m_action->runAsynchronouslyWithInput(
      QVariant::fromValue(DescriptorList::ofPaths(files, m_workingDirectory)));
}

void ActionCommand::configure() {
  m_action->opened();
  // The view changes the parameters on the action itself; the return value only tells whether they
  // are to be written. closed() follows in both cases, to pair with opened().
  const bool saved = m_windows->configure(*m_action, m_workflowPath);
  m_action->closed();
  if (!saved) return finish(ActionExitStatus::Success);  // nothing to save is no failure
  const platform::Result<> written = WorkflowFile::write(m_workflowPath, m_action->parameters());
  if (!written) {
    m_err(written.error);
    return finish(ActionExitStatus::Failure);
  }
  m_out(m_workflowPath);
  finish(ActionExitStatus::Success);
}

void ActionCommand::watch(const QString& folder) {
  // The lock is a member because it must be held as long as the folder is watched; a local one
  // would be released on return.
  m_watchLock = std::make_unique<QLockFile>(watchLockPath(folder));
  // Zero means that age alone never makes the lock stale. With QLockFile's default of 30 seconds,
  // a second process could take the lock from a watcher that has simply been running longer.
  m_watchLock->setStaleLockTime(0);
  if (!m_watchLock->tryLock(0)) {
    m_err(QStringLiteral("%1 is watched already by another pdf-vindorax-action.").arg(folder));
    return finish(ActionExitStatus::Failure);
  }
  m_folderAction = std::make_unique<FolderAction>(folder, *m_action);
  // A failed run is reported and the watch goes on. Only after stopWatching() has set m_stopping
  // does the end of a run end the command as well.
  connect(m_folderAction.get(), &FolderAction::runEnded, this,
          [this](const QStringList&, const QStringList& outputs, const QString& error) {
            for (const QString& path : outputs) m_out(path);
            if (!error.isEmpty()) m_err(error);
            if (m_stopping) finish(ActionExitStatus::Success);
          });
  QString error;
  if (!m_folderAction->start(&error)) {
    m_err(error);
    return finish(ActionExitStatus::ArgumentError);
  }
  // A workflow that is removed ends the folder action (its installer removed it); one that
  // changes is read again.
  if (QFileInfo::exists(m_workflowPath)) m_workflowWatcher.addPath(m_workflowPath);
  RVLog(QStringLiteral("Watching ") + folder);
}

void ActionCommand::workflowChanged() {
  // The signal comes for a change and for a removal alike; whether the file still exists tells
  // them apart.
  if (!QFileInfo::exists(m_workflowPath)) {
    RVLog(QStringLiteral("The workflow ") + m_workflowPath +
          QStringLiteral(" was removed; the folder action stops."));
    return stopWatching();
  }
  // A file replaced by a rename is no longer watched under its name.
  m_workflowWatcher.addPath(m_workflowPath);
  const platform::Result<QVariantMap> parameters =
      WorkflowFile::read(m_workflowPath, m_action->defaultParameters());
  // An edit that cannot be read does not end the watch: the path has been added again above, so
  // the next change gets another try.
  if (!parameters) {
    m_err(parameters.error + QStringLiteral(" The parameters read before stay in use."));
    return;
  }
  // Takes effect with the next run; one under way works on the copy it made at its start.
  m_action->setParameters(parameters.value);
  RVLog(QStringLiteral("The workflow ") + m_workflowPath + QStringLiteral(" was read again."));
}

void ActionCommand::stopWatching() {
  if (!m_folderAction) return;
  // Set before the stop, so that the handler of runEnded knows that the run under way is the last
  // one. If none is under way no such signal will come, and the command finishes here.
  m_stopping = true;
  m_folderAction->stop();
  if (!m_folderAction->isRunning()) finish(ActionExitStatus::Success);
}

void ActionCommand::finish(ActionExitStatus status) {
  // The first status wins: a second stop after the end emits nothing.
  if (m_finished) return;
  m_finished = true;
  Q_EMIT finished(static_cast<int>(status));
}

}  // namespace action
