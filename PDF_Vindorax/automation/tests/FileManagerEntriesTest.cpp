// Every generated entry run as its file manager runs it, on paths with blanks, quotes, $, `,
// backslashes and %: the host must receive exactly the paths, one argument each.
#include "automation/FileManagerEntries.h"
#include "automation/FolderActionInstaller.h"

#include <TestEnvironment.h>
#include <TestPdf.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using automation::FileManagerEntries;
using automation::FolderActionInstaller;
using automation::Overwrite;

namespace {

// Gives each test its own temporary directory, with a host script that records its arguments, a
// workflow path and two file paths. The tests run an entry's command with these and compare the
// recorded lines with expectedArguments().
class EntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    // A stand-in host that writes its arguments, one a line, into $RECORD.
    // Launchers cannot start a program with a % in its path (see CommandQuoting.h); its arguments may.
    m_host = path(QStringLiteral("apps $PATH 'q' \"d\" `b` \\ x/pdf-vindorax-action"));
    QDir().mkpath(QFileInfo(m_host).absolutePath());
    QFile host(m_host);
    ASSERT_TRUE(host.open(QIODevice::WriteOnly));
    // "$@" in quotes keeps each argument whole, and printf '%s\n' prints it without reading
    // backslashes, which echo may do. The redirection creates the record before the loop fills it,
    // so record() waits for a size above zero and not just for the file.
    host.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$RECORD\"\n");
    host.close();
    // A file written through QFile has no execute bit by default, and without it neither the shell
    // nor gio could start the host.
    QFile::setPermissions(m_host, QFile::permissions(m_host) | QFile::ExeOwner);
    // The %F here is part of a directory name. It has to come through as text, where an unescaped
    // one would be replaced by the list of files. SetUp only names the workflow and does not write
    // it.
    m_workflow = path(QStringLiteral("prefs $HOME/Quick 'Action' %F.workflow"));
    // Neither PDF is created, since the recording host looks at its arguments and never opens
    // them. The first name gathers the characters that shells, key files and field codes treat
    // specially.
    m_files = {path(QStringLiteral("in dir/it's $HOME \"x\" `id` 100% a\\b.pdf")),
               path(QStringLiteral("in dir/-plain.pdf"))};
  }

  QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

  // Runs program with arguments and RECORD set; returns the lines the stand-in host wrote.
  QStringList record(const QString& program, const QStringList& arguments) {
    // Each run has its own record, so a late or missing write cannot be mistaken for the result of
    // the run before.
    const QString recordFile = path(QStringLiteral("record-%1.txt").arg(++m_runs));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RECORD"), recordFile);
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // For a direct run this waits for the host itself. For gio it waits for the launcher only, and
    // the poll below covers the host.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(QString::fromUtf8(process.readAllStandardError()));
    // gio launch returns once the program started; the record follows.
    testsupport::processEventsUntil([&] { return QFileInfo(recordFile).size() > 0; },
                                    std::chrono::seconds(10));
    QFile file(recordFile);
    // A host that never ran leaves no record. The empty list returned then fails the caller's
    // comparison with the expected arguments.
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The text ends in a newline, so "a\nb\n" splits into "a", "b" and an empty string. Just that
    // last piece is dropped, and an empty argument in the middle would still show up as an empty
    // line.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }

  // A desktop entry's Exec line run through GLib's desktop-entry launcher, which reads its quoting
  // as KDE's and GNOME's file managers do.
  QStringList launchDesktopExec(const QString& execValue, const QStringList& files) {
    // record() raises m_runs before using it, so m_runs + 1 here gives both files of a run the
    // same number: launch-1.desktop goes with record-1.txt.
    const QString launcher = path(QStringLiteral("launch-%1.desktop").arg(m_runs + 1));
    QFile file(launcher);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The value is copied in raw, with its key file escapes still in place, because GLib undoes
    // them when it reads this launcher.
    file.write("[Desktop Entry]\nType=Application\nName=Test\nExec=" + execValue.toUtf8() + "\n");
    // Closing writes out the buffered text before gio, a separate process, opens the file.
    file.close();
    return record(QStringLiteral("gio"), QStringList{QStringLiteral("launch"), launcher} + files);
  }

  // Returns what follows the key on the first line that starts with it, or an empty string if no
  // line does. For "Exec=app %F" that is "app %F".
  static QString execValue(const QString& body, const QString& key = QStringLiteral("Exec=")) {
    for (const QString& line : body.split(QLatin1Char('\n')))
      if (line.startsWith(key)) return line.mid(key.size());
    return {};
  }

  // The field codes expanded left to right, as Nemo does: %F the files, each quoted like
  // g_shell_quote does, and %% a single %.
  static QString expandFieldCodes(const QString& command, const QStringList& files) {
    QStringList quoted;
    // The loop takes each file by value, because replace() changes the string in place. A quote
    // inside a name closes the quoted part, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (QString file : files)
      quoted.append(QLatin1Char('\'') + file.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                    QLatin1Char('\''));
    QString expanded;
    for (qsizetype i = 0; i < command.size(); ++i) {
      // With files a and b c, "host %F 5%%" becomes "host 'a' 'b c' 5%". Inserted names are not
      // scanned again, so the % in "100% a" stays as it is. A code other than F leaves its own
      // character, and a % at the very end is copied.
      if (command.at(i) == QLatin1Char('%') && i + 1 < command.size()) {
        const QChar code = command.at(++i);
        expanded += code == QLatin1Char('F') ? quoted.join(QLatin1Char(' ')) : QString(code);
      } else {
        expanded += command.at(i);
      }
    }
    return expanded;
  }

  // The key file's string escapes undone, as GLib reads the value.
  static QString keyFileValue(const QString& raw) {
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      // Reading pairs from the left keeps escaped backslashes right: two backslashes followed by s
      // give one backslash and the letter s, not a backslash and a blank. A single backslash at
      // the end is kept.
      if (raw.at(i) == QLatin1Char('\\') && i + 1 < raw.size()) {
        const QChar next = raw.at(++i);
        value.append(next == QLatin1Char('s') ? QChar(u' ') : next == QLatin1Char('n') ? QChar(u'\n') : next);
      } else {
        value.append(raw.at(i));
      }
    }
    return value;
  }

  // The whole list is compared, so order and count matter as well as the text. The "--" stands
  // between the options and the files.
  QStringList expectedArguments() const {
    return QStringList{QStringLiteral("--gui"), QStringLiteral("--workflow"), m_workflow,
                       QStringLiteral("--")} +
           m_files;
  }

  // Removed with all its contents when the fixture is destroyed, which happens after each test.
  QTemporaryDir m_dir{testsupport::testHome() + QStringLiteral("/entries-XXXXXX")};
  QString m_host;
  QString m_workflow;
  QStringList m_files;
  // Counts the calls of record() within one test and numbers the files they use.
  int m_runs = 0;
};

// Installs the entries and runs each in the way its kind is run. Desktop entries go through gio,
// the script is started directly, and the action's command is unescaped, expanded and given to a
// shell. The entries stay installed at the end, which is why later tests remove what they find
// first.
TEST_F(EntriesTest, EveryEntryHandsTheChosenFilesOverUnchanged) {
  const FileManagerEntries entries(m_host, m_workflow);
  ASSERT_TRUE(automation::allDone(entries.install(Overwrite::OnlyOurs)));
  EXPECT_TRUE(entries.installed());
  for (const FileManagerEntries::Entry& entry : entries.entries()) {
    ASSERT_TRUE(QFileInfo(entry.path).isExecutable()) << qPrintable(entry.path);
    QStringList received;
    switch (entry.kind) {
      case FileManagerEntries::Kind::KdeServiceMenu:
      case FileManagerEntries::Kind::KdeServiceMenuOlder:
        received = launchDesktopExec(execValue(entry.body), m_files);
        break;
      case FileManagerEntries::Kind::NautilusScript:
        // Nautilus runs the script itself with the files as its arguments.
        received = record(entry.path, m_files);
        break;
      case FileManagerEntries::Kind::NemoAction: {
        // The order matters: the key file's escapes come off before the files go in. The other way
        // round, the backslash in a file name such as a\b.pdf would be taken for an escape and
        // lost.
        const QString command = expandFieldCodes(keyFileValue(execValue(entry.body)), m_files);
        received =
            record(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + command});
        break;
      }
    }
    EXPECT_EQ(received, expectedArguments()) << qPrintable(entry.path);
  }
}

// The command line is no key file value, so it goes straight to expandFieldCodes() without
// keyFileValue().
TEST_F(EntriesTest, TheCommandLineToAddByHandQuotesAsAShellDoes) {
  const QString command = expandFieldCodes(FileManagerEntries(m_host, m_workflow).commandLine(), m_files);
  EXPECT_EQ(record(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}), expectedArguments());
}

TEST_F(EntriesTest, TheFolderActionsEntryWatchesTheFolderItNames) {
  const QString folder = path(QStringLiteral("drop here $HOME 'q' \"d\" `b` \\ 5%"));
  QDir().mkpath(folder);
  QStringList launched;
  // The installer starts the watch through this callback, so the test can note the program and
  // arguments without starting anything. Returning true reports a successful start.
  const FolderActionInstaller installer(m_host, m_workflow,
                                        [&launched](const QString& program, const QStringList& arguments) {
                                          launched = QStringList{program} + arguments;
                                          return true;
                                        });
  ASSERT_TRUE(automation::allDone(installer.install(folder, Overwrite::OnlyOurs)));
  EXPECT_EQ(installer.installedFolder(), folder);
  // The recording host writes its arguments without its own name. The list therefore serves as it
  // is for the autostart entry, while the callback's record needs m_host in front.
  const QStringList watch{QStringLiteral("--watch"), folder, QStringLiteral("--workflow"), m_workflow};
  EXPECT_EQ(launched, QStringList{m_host} + watch) << "the watch starts at once";
  QFile entry(FolderActionInstaller::autostartEntryPath());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  // No files are passed, so the watch arguments must come entirely from the Exec line, with the
  // folder's "5%" unchanged.
  EXPECT_EQ(launchDesktopExec(execValue(QString::fromUtf8(entry.readAll())), {}), watch);
  EXPECT_TRUE(QFileInfo::exists(m_workflow)) << "the workflow is written with the action's defaults";

  ASSERT_TRUE(automation::allDone(installer.remove(Overwrite::OnlyOurs)));
  EXPECT_FALSE(QFileInfo::exists(FolderActionInstaller::autostartEntryPath()));
  EXPECT_FALSE(QFileInfo::exists(m_workflow)) << "a running watch ends when its workflow goes";
  EXPECT_TRUE(installer.installedFolder().isEmpty());
}

TEST_F(EntriesTest, PathsNoEntryCanNameAreRefused) {
  // A newline would end the line in a desktop entry or a script, and the rest would be read as a
  // line of its own. The install must give one failed outcome for the lot instead of one for each
  // entry.
  const FileManagerEntries broken(m_host + QStringLiteral("\nrm -rf ~"), m_workflow);
  // Clears entries left by an earlier test, so that installed() below reflects this refused
  // install.
  broken.remove(Overwrite::Confirmed);
  const QList<automation::InstallOutcome> outcomes = broken.install(Overwrite::Confirmed);
  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(outcomes.first().result, automation::InstallOutcome::Result::Failed);
  EXPECT_FALSE(broken.installed());

  // A % in the program's own path: the desktop entries say why, the script and the action work.
  const FileManagerEntries percent(path(QStringLiteral("50% off/pdf-vindorax-action")), m_workflow);
  // One install can succeed in part: of the four outcomes two fail, for the desktop entries, and
  // two are done, for the script and the action.
  const QList<automation::InstallOutcome> some = percent.install(Overwrite::Confirmed);
  EXPECT_EQ(automation::withResult(some, automation::InstallOutcome::Result::Failed).size(), 2);
  EXPECT_TRUE(automation::withResult(some, automation::InstallOutcome::Result::Failed)
                  .first()
                  .message.contains(QLatin1String("holds a %")));
  EXPECT_EQ(automation::withResult(some, automation::InstallOutcome::Result::Done).size(), 2);
  percent.remove(Overwrite::Confirmed);
}

TEST_F(EntriesTest, TheRealHostCompressesThroughEveryEntry) {
  // The host with the real optimiser, its progress window on the offscreen platform.
  const FileManagerEntries entries(QStringLiteral(ACTION_HOST_EXECUTABLE),
                                   path(QStringLiteral("none.workflow")));
  // Entries from an earlier test name another host. Removing them with Confirmed lets the install
  // below succeed with OnlyOurs.
  entries.remove(Overwrite::Confirmed);
  ASSERT_TRUE(automation::allDone(entries.install(Overwrite::OnlyOurs)));
  const QString folder = path(QStringLiteral("in $HOME 'q' \"d\" `id`"));
  QDir().mkpath(folder);
  for (const FileManagerEntries::Entry& entry : entries.entries()) {
    // Only %1 is filled in, and $1 stays as text a shell would expand if the quoting failed. The
    // kind's number gives each entry its own input and result, so one entry's output cannot pass
    // for another's.
    const QString name = QStringLiteral("it's $1 \"%1\"").arg(static_cast<int>(entry.kind));
    const QString input = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    // Two pages of one colour: the optimiser makes them smaller, so a result is written.
    ASSERT_TRUE(enginetest::writeFixturePdf(input, {{{612, 792}, 0, "1 0 0"}, {{612, 792}, 0, "0 1 0"}}));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    // A launched host outlives the launcher: it must not write into the launcher's closed pipes.
    process.setStandardOutputFile(path(QStringLiteral("entry-out.txt")));
    process.setStandardErrorFile(path(QStringLiteral("entry-err.txt")));
    if (entry.kind == FileManagerEntries::Kind::NautilusScript) {
      process.start(entry.path, {input});
    } else if (entry.kind == FileManagerEntries::Kind::NemoAction) {
      process.start(
          QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"),
           QStringLiteral("exec ") + expandFieldCodes(keyFileValue(execValue(entry.body)), {input})});
    } else {
      // The KDE kinds get a launcher holding just the entry's Exec value, as in
      // launchDesktopExec(). That helper is not used here because it waits for a record, which the
      // real host does not write.
      const QString launcher = path(QStringLiteral("real-%1.desktop").arg(static_cast<int>(entry.kind)));
      QFile file(launcher);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("[Desktop Entry]\nType=Application\nName=Test\nExec=" + execValue(entry.body).toUtf8() +
                 "\n");
      file.close();
      process.start(QStringLiteral("gio"), {QStringLiteral("launch"), launcher, input});
    }
    // With gio this marks the end of the launcher, not of the compression, so the result is polled
    // for separately.
    ASSERT_TRUE(process.waitForFinished(60000));
    // The result lies beside the input with " 2" added to its name: "x.pdf" gives "x 2.pdf".
    const QString result = QDir(folder).filePath(name + QStringLiteral(" 2.pdf"));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return QFileInfo(result).size() > 0; },
                                                std::chrono::seconds(30)))
        << qPrintable(entry.path);
  }
  entries.remove(Overwrite::Confirmed);
}

}  // namespace
