// The texts of the four entries and their places.
#include "automation/FileManagerEntries.h"

#include "automation/CommandQuoting.h"

#include <platform/AppPaths.h>

#include <QDir>

namespace automation {

namespace {

// This is also the file name of the Nautilus script, so a changed title means a changed path, and
// entries() would no longer lead to a script installed under the old one.
const QString kTitle = QStringLiteral("Compress with PDF Vindorax");
const QString kIcon = QStringLiteral("org.vindorax.PDFVindorax");
// Mode 0755, which install() gives to all four files, though the script and the service menus are
// the ones that need it.
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// Resolved at each call, so the entries follow the data folder in force at that moment.
QString dataPath(const QString& relative) {
  return QDir(platform::AppPaths::userDataHome()).filePath(relative);
}

// KDE asks that a service menu in the user's folders be executable; one file serves both folders.
QString serviceMenu(const QString& host, const QString& workflow) {
  // The name in Actions must match the one in the group heading below it. The texts go in with a
  // single arg call, which does not search inserted text again, so a % followed by a digit in the
  // workflow path stays as it is. %F has no digit and is left for the file manager. The -- keeps a
  // file name that starts with a dash from being read as an option.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Service\n"
             "ServiceTypes=KonqPopupMenu/Plugin\n"
             "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
             "MimeType=application/pdf;\n"
             "Actions=compressWithPDFVindorax;\n"
             "\n"
             "[Desktop Action compressWithPDFVindorax]\n"
             "Name=%1\n"
             "Icon=%2\n"
             "Exec=%3 --gui --workflow %4 -- %F\n")
      .arg(kTitle, kIcon, desktopExecArgument(host), desktopExecArgument(workflow));
}

// Nautilus runs the script with the chosen files as its arguments.
QString nautilusScript(const QString& host, const QString& workflow) {
  // Both paths are in single quotes, so the shell expands nothing in them: /it's/x becomes
  // '/it'\''s/x'. The quoted $@ passes each chosen file as one argument, even with spaces in its
  // name.
  return QStringLiteral(
             "#!/bin/sh\n"
             "# Compresses the PDF files chosen in the file manager with PDF Vindorax.\n"
             "exec %1 --gui --workflow %2 -- \"$@\"\n")
      .arg(shellQuoted(host), shellQuoted(workflow));
}

// Nemo puts the chosen files, quoted, where %F stands and splits the line like a shell.
QString nemoAction(const QString& host, const QString& workflow) {
  // This line is quoted for a shell first and escaped for the key file second. A workflow /w/a'b
  // becomes '/w/a'\''b' and is then written as '/w/a'\\''b'. Percent signs in the words are
  // doubled, while the trailer %F is added untouched.
  return QStringLiteral(
             "[Nemo Action]\n"
             "Name=%1\n"
             "Comment=Compresses the chosen PDF files with PDF Vindorax\n"
             "Exec=%2\n"
             "Icon-Name=%3\n"
             "Selection=notnone\n"
             "Extensions=pdf;\n")
      .arg(kTitle,
           keyFileShellCommand(
               {host, QStringLiteral("--gui"), QStringLiteral("--workflow"), workflow, QStringLiteral("--")},
               QStringLiteral("%F")),
           kIcon);
}

}  // namespace

FileManagerEntries::FileManagerEntries(QString host, QString workflow)
    : m_host(std::move(host)), m_workflow(std::move(workflow)) {}

// install(), remove() and installed() all walk this list, so an entry added here is handled by
// each of them. The order matters to callers that pick an entry by its index.
QList<FileManagerEntries::Entry> FileManagerEntries::entries() const {
  const QString menu = serviceMenu(m_host, m_workflow);
  return {
      {Kind::KdeServiceMenu, dataPath(QStringLiteral("kio/servicemenus/org.vindorax.PDFVindorax.desktop")),
       menu},
      {Kind::KdeServiceMenuOlder,
       dataPath(QStringLiteral("kservices5/ServiceMenus/org.vindorax.PDFVindorax.desktop")), menu},
      {Kind::NautilusScript, dataPath(QStringLiteral("nautilus/scripts/") + kTitle),
       nautilusScript(m_host, m_workflow)},
      {Kind::NemoAction, dataPath(QStringLiteral("nemo/actions/org.vindorax.PDFVindorax.nemo_action")),
       nemoAction(m_host, m_workflow)},
  };
}

// Entries are handled one by one and each reports its own outcome, so one that fails does not stop
// the rest.
QList<InstallOutcome> FileManagerEntries::install(Overwrite overwrite) const {
  QList<InstallOutcome> outcomes;
  // A line break would end the Exec line and let the rest of the path be read as further keys or
  // commands, so nothing is written at all.
  if (hasControlCharacters(m_host) || hasControlCharacters(m_workflow)) {
    outcomes.append({m_host, InstallOutcome::Result::Failed,
                     QStringLiteral("A file-manager entry cannot name a path with a line break in it.")});
    return outcomes;
  }
  for (const Entry& entry : entries()) {
    // Only the two KDE entries are held back by a percent sign in the program's path. With a host
    // such as /opt/50%/app they report Failed, while the script and the Nemo action are still
    // written.
    const bool desktopEntry = entry.kind == Kind::KdeServiceMenu || entry.kind == Kind::KdeServiceMenuOlder;
    if (desktopEntry && !programUsableInDesktopEntry(m_host)) {
      outcomes.append({entry.path, InstallOutcome::Result::Failed, programWithPercentMessage(m_host)});
      continue;
    }
    GeneratedFile file(entry.path);
    // Read before the write, because the result carries only a message; the earlier state shows
    // whether the user's own file stood in the way.
    const GeneratedFile::State before = file.state();
    const platform::Result<> written = file.write(entry.body, kExecutable, overwrite);
    if (written) {
      outcomes.append({entry.path, InstallOutcome::Result::Done, {}});
    } else if (before == GeneratedFile::State::Edited || before == GeneratedFile::State::Foreign) {
      outcomes.append({entry.path, InstallOutcome::Result::NeedsConfirmation, written.error});
    } else {
      outcomes.append({entry.path, InstallOutcome::Result::Failed, written.error});
    }
  }
  return outcomes;
}

// An entry that is not there counts as Done, since removing an absent file succeeds.
QList<InstallOutcome> FileManagerEntries::remove(Overwrite overwrite) const {
  QList<InstallOutcome> outcomes;
  for (const Entry& entry : entries()) {
    GeneratedFile file(entry.path);
    const GeneratedFile::State before = file.state();
    const platform::Result<> removed = file.remove(overwrite);
    if (removed)
      outcomes.append({entry.path, InstallOutcome::Result::Done, {}});
    else
      outcomes.append({entry.path,
                       before == GeneratedFile::State::Ours ? InstallOutcome::Result::Failed
                                                            : InstallOutcome::Result::NeedsConfirmation,
                       removed.error});
  }
  return outcomes;
}

// One intact entry is enough. A file edited since it was installed does not count.
bool FileManagerEntries::installed() const {
  for (const Entry& entry : entries())
    if (GeneratedFile(entry.path).state() == GeneratedFile::State::Ours) return true;
  return false;
}

// The same words as in the Nemo action, but without the doubled backslashes that only a key file
// needs.
QString FileManagerEntries::commandLine() const {
  return shellCommand(
      {m_host, QStringLiteral("--gui"), QStringLiteral("--workflow"), m_workflow, QStringLiteral("--")},
      QStringLiteral("%F"));
}

}  // namespace automation
