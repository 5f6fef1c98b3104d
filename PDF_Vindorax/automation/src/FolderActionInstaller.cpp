// The folder action's autostart entry and workflow.
#include "automation/FolderActionInstaller.h"

#include "automation/CommandQuoting.h"

#include <action/WorkflowFile.h>
#include <platform/AppPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace automation {

namespace {

// Mode 0644: the autostart entry is read, not run.
constexpr QFileDevice::Permissions kReadable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The folder is kept in an entry of its own too, so the pane can show it without parsing Exec.
const QString kFolderKey = QStringLiteral("X-PDFVindorax-WatchedFolder=");

// Undoes the string escapes of desktop entries. An escaped character without a meaning of its own
// stands for itself, so a\\sb gives a\sb and not a space: the first backslash uses up the second.
QString unescapedStringValue(const QString& value) {
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A single backslash at the very end has nothing to escape and is kept.
    if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
      text.append(value.at(i));
      continue;
    }
    // Moves past the escaped character as well, so the loop does not look at it twice.
    const QChar next = value.at(++i);
    text.append(next == QLatin1Char('s')   ? QChar(u' ')
                : next == QLatin1Char('n') ? QChar(u'\n')
                : next == QLatin1Char('t') ? QChar(u'\t')
                : next == QLatin1Char('r') ? QChar(u'\r')
                                           : next);
  }
  return text;
}

// Backslashes are all that need escaping here, because install() refuses folders with control
// characters. unescapedStringValue() turns the result back into the same text.
QString escapedStringValue(const QString& text) {
  QString value = text;
  value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  return value;
}

}  // namespace

FolderActionInstaller::FolderActionInstaller(QString host, QString workflow, Launcher launcher)
    : m_host(std::move(host)), m_workflow(std::move(workflow)), m_launcher(std::move(launcher)) {
  // Without a launcher from the caller, the watch is started as a detached process, so it outlives
  // this program.
  if (!m_launcher)
    m_launcher = [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };
}

QString FolderActionInstaller::autostartEntryPath() {
  return QDir(platform::AppPaths::userConfigHome())
      .filePath(QStringLiteral("autostart/org.vindorax.PDFVindorax.FolderAction.desktop"));
}

// The folder is written twice in different forms: quoted in Exec, with percent signs doubled, and
// with only backslashes escaped under its own key. /d/50% becomes "/d/50%%" in Exec and stays
// /d/50% under the key. That key must begin a line, since installedFolder() looks for it there.
QString FolderActionInstaller::entryBody(const QString& folder) const {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=PDF Vindorax Folder Action\n"
             "Comment=Compresses the PDF files that land in the watched folder\n"
             "Icon=org.vindorax.PDFVindorax\n"
             "Exec=%1 --watch %2 --workflow %3\n"
             "NoDisplay=true\n"
             "X-GNOME-Autostart-enabled=true\n"
             "%4%5\n")
      .arg(desktopExecArgument(m_host), desktopExecArgument(folder), desktopExecArgument(m_workflow),
           kFolderKey, escapedStringValue(folder));
}

// The order is checks, workflow, autostart entry, launch. Each step relies on the one before it,
// and a failure ends the install there.
QList<InstallOutcome> FolderActionInstaller::install(const QString& folder, Overwrite overwrite) const {
  const QString entryPath = autostartEntryPath();
  if (hasControlCharacters(folder) || hasControlCharacters(m_host) || hasControlCharacters(m_workflow))
    return {{entryPath, InstallOutcome::Result::Failed,
             QStringLiteral("The folder action cannot name a path with a line break in it.")}};
  // Only the program's own path is barred from holding a percent sign; the folder and the workflow
  // may have one, as it is doubled in their arguments.
  if (!programUsableInDesktopEntry(m_host))
    return {{entryPath, InstallOutcome::Result::Failed, programWithPercentMessage(m_host)}};
  // The outcome names the folder and not the entry, as the folder is what the user has to change.
  if (!QFileInfo(folder).isDir())
    return {{folder, InstallOutcome::Result::Failed, QStringLiteral("%1 is not a folder.").arg(folder)}};

  QList<InstallOutcome> outcomes;
  // The workflow comes first because both the entry and the launched program name it; if it cannot
  // be saved, no entry is written.
  if (const platform::Result<> saved = action::WorkflowFile::writeDefaultsUnlessSaved(m_workflow); !saved)
    return {{m_workflow, InstallOutcome::Result::Failed, saved.error}};
  GeneratedFile entry(entryPath);
  // Taken before the write so that a file in the way can be told from a write that failed.
  const GeneratedFile::State before = entry.state();
  const platform::Result<> written = entry.write(entryBody(folder), kReadable, overwrite);
  if (!written) {
    const bool inTheWay = before == GeneratedFile::State::Edited || before == GeneratedFile::State::Foreign;
    outcomes.append({entryPath,
                     inTheWay ? InstallOutcome::Result::NeedsConfirmation : InstallOutcome::Result::Failed,
                     written.error});
    // Nothing is launched without an entry. The workflow saved above stays where it is.
    return outcomes;
  }
  outcomes.append({entryPath, InstallOutcome::Result::Done, {}});
  // From now on at every login; the first watch starts now. A watch of the folder already running
  // makes the new one end at once.
  if (!m_launcher(m_host, {QStringLiteral("--watch"), folder, QStringLiteral("--workflow"), m_workflow}))
    outcomes.append(
        {m_host, InstallOutcome::Result::Failed,
         QStringLiteral("The folder action is installed, but %1 could not be started now; it starts at the "
                        "next login.")
             .arg(m_host)});
  // After a failed launch the list holds both a Done for the entry and a Failed for the program,
  // so allDone() is false although the folder action is installed.
  return outcomes;
}

// The entry goes first. If it has to stay, the workflow stays too, or the next login would start a
// watch whose workflow is missing.
QList<InstallOutcome> FolderActionInstaller::remove(Overwrite overwrite) const {
  QList<InstallOutcome> outcomes;
  GeneratedFile entry(autostartEntryPath());
  const GeneratedFile::State before = entry.state();
  const platform::Result<> removed = entry.remove(overwrite);
  outcomes.append({entry.path(),
                   removed                                ? InstallOutcome::Result::Done
                   : before == GeneratedFile::State::Ours ? InstallOutcome::Result::Failed
                                                          : InstallOutcome::Result::NeedsConfirmation,
                   removed.error});
  if (!removed) return outcomes;
  // The running watch ends when its workflow goes.
  if (QFileInfo::exists(m_workflow)) {
    // Reached only when the workflow exists, so one that is already gone adds no outcome.
    const bool gone = QFile::remove(m_workflow);
    outcomes.append({m_workflow, gone ? InstallOutcome::Result::Done : InstallOutcome::Result::Failed,
                     gone ? QString() : QStringLiteral("%1 could not be removed.").arg(m_workflow)});
  }
  return outcomes;
}

// An entry the user has edited is still read, since it may well name the folder; a foreign one is
// not. The answer is empty when no folder is found.
QString FolderActionInstaller::installedFolder() const {
  GeneratedFile entry(autostartEntryPath());
  if (entry.state() == GeneratedFile::State::Absent || entry.state() == GeneratedFile::State::Foreign)
    return {};
  for (const QString& line : entry.text().split(QLatin1Char('\n')))
    if (line.startsWith(kFolderKey)) return unescapedStringValue(line.mid(kFolderKey.size()));
  return {};
}

}  // namespace automation
