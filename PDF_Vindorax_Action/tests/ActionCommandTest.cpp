// The workflow action's host: its command object in process, and the real host with the real
// optimiser on paths a file manager would hand over, and on a watched folder.
#include "ActionTestSupport.h"

#include <action/ActionCommand.h>
#include <action/FolderWatcher.h>
#include <action/WorkflowFile.h>

#include <TestPdf.h>

#include <platform/MainQueue.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>

using action::ActionCommand;

namespace actiontest {
namespace {

// What a command reported. A status of -1 means it has not finished, and the waits below look for
// a status of 0 or more.
struct CommandRun {
  int status = -1;
  QStringList out;
  QString err;
};

// Runs the command object in process, with the fixture's folder as its working directory. The
// callbacks keep a reference to the caller's CommandRun, so that object has to outlive the
// command.
class ActionCommandTest : public ActionTest {
 protected:
  // Starts a command; finished() may come later (watching).
  std::unique_ptr<ActionCommand> startCommand(const QStringList& arguments, CommandRun& result) {
    auto command = std::make_unique<ActionCommand>(
        arguments, m_dir.path(), [&result](const QString& text) { result.out.append(text); },
        [&result](const QString& text) { result.err += text + QLatin1Char('\n'); });
    command->setCompressor(batchCompressor());
    // Connected before start(), so that a command which ends inside start(), with no event loop
    // turn, is recorded as well.
    QObject::connect(command.get(), &ActionCommand::finished,
                     [&result](int status) { result.status = status; });
    command->start();
    return command;
  }
  // For commands that end by themselves; one that keeps watching would run into the time limit.
  // The result is declared before the command and therefore destroyed after it, which keeps the
  // callbacks' reference valid.
  CommandRun run(const QStringList& arguments) {
    CommandRun result;
    const std::unique_ptr<ActionCommand> command = startCommand(arguments, result);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return result.status >= 0; }));
    return result;
  }
};

// Each case has to end with status 2 and name its own cause, so that one refusal cannot pass for
// another.
TEST_F(ActionCommandTest, UnusableArgumentsAreStatusTwo) {
  makeInput("a.pdf");
  // Twenty bytes of "x" make a file that exists but is no property list. A missing file would not
  // do here, because WorkflowFile::read answers that with the defaults.
  writeInput(path("bad.workflow"), 20);
  const struct {
    QStringList arguments;
    const char* message;
  } cases[] = {
      {{}, "No files"},
      {{QStringLiteral("--fast"), QStringLiteral("--"), QStringLiteral("a.pdf")}, "Unknown option"},
      {{QStringLiteral("--workflow")}, "needs a path"},
      {{QStringLiteral("--configure"), QStringLiteral("--watch"), path("x")}, "cannot be combined"},
      {{QStringLiteral("--watch"), m_dir.path(), QStringLiteral("a.pdf")}, "Files go with neither"},
      {{QStringLiteral("--configure")}, "--configure needs a graphical session"},
      {{QStringLiteral("--gui"), QStringLiteral("--"), QStringLiteral("a.pdf")},
       "--gui needs a graphical session"},
      {{QStringLiteral("--workflow"), QStringLiteral("bad.workflow"), QStringLiteral("--"),
        QStringLiteral("a.pdf")},
       "cannot be read"},
      {{QStringLiteral("--watch"), path("missing")}, "cannot be watched"},
  };
  for (const auto& c : cases) {
    const CommandRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << qPrintable(c.arguments.join(QLatin1Char(' ')));
    EXPECT_TRUE(result.err.contains(QLatin1String(c.message))) << qPrintable(result.err);
  }
}

// Checks that "--" ends the options: "-odd name.pdf" begins with a dash and still has to be taken
// as a file. The relative names are found in the working directory given to the command.
TEST_F(ActionCommandTest, RunsTheSavedParametersOnTheFilesAfterTheSeparator) {
  const QString workflow = path("My Workflow.workflow");
  // Both keys are needed: "outputPath" counts only while saving at the input location is off.
  ASSERT_TRUE(action::WorkflowFile::write(workflow, {{QStringLiteral("saveOutputAtInputLocation"), false},
                                                     {QStringLiteral("outputPath"), path("out")}}));
  makeInput("-odd name.pdf");
  makeInput("second.pdf");
  const CommandRun result = run({QStringLiteral("--workflow"), workflow, QStringLiteral("--"),
                                 QStringLiteral("-odd name.pdf"), QStringLiteral("second.pdf")});
  EXPECT_EQ(result.status, 0) << qPrintable(result.err);
  EXPECT_EQ(result.out, (QStringList{path("out/-odd name.pdf"), path("out/second.pdf")}));

  // A file that cannot be processed gives status 1, apart from the 2 for arguments that cannot be
  // used.
  const CommandRun failed = run({QStringLiteral("--"), QStringLiteral("missing.pdf")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.err.contains(QLatin1String("missing.pdf")));
}

// The first command stays alive through the whole test, since its hold on the folder is what the
// second one has to run into.
TEST_F(ActionCommandTest, AFolderIsWatchedOnceAndTheWatchEndsWithItsWorkflow) {
  const QString folder = path("watched");
  QDir().mkpath(folder);
  const QString workflow = path("Folder.workflow");
  ASSERT_TRUE(action::WorkflowFile::write(workflow, {{QStringLiteral("replaceExistingFiles"), false}}));
  CommandRun first;
  const std::unique_ptr<ActionCommand> watching =
      startCommand({QStringLiteral("--watch"), folder, QStringLiteral("--workflow"), workflow}, first);
  ASSERT_TRUE(watching->folderAction());
  EXPECT_EQ(first.status, -1) << "it keeps watching";

  // The added "/." names the same folder in another spelling, so comparing the paths as plain text
  // would miss the double watch.
  const CommandRun second = run({QStringLiteral("--watch"), folder + QStringLiteral("/.")});
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(second.err.contains(QLatin1String("watched already")));

  // Taking the workflow file away is the signal to stop, and it counts as an ordinary end with
  // status 0. The command has to notice this by itself, hence the longer wait.
  QFile::remove(workflow);
  EXPECT_TRUE(testsupport::processEventsUntil([&] { return first.status >= 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(first.status, 0);
}

// The real host with the real optimiser.
struct HostRun {
  int status = -1;
  QString out;
  QString err;
};

// The test's own environment without a display or a choice of Qt platform, so the host cannot
// depend on the desktop session the tests happen to run in.
QProcessEnvironment hostEnvironment(const QString& folder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PWD"), folder);
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return environment;
}

TEST_F(ActionCommandTest, RealHostWatchesAFolderAndCompressesACopiedPdfExactlyOnce) {
  // Spaces, a dollar sign and both kinds of quotes would be changed by a shell. QProcess hands the
  // arguments over as a list, so the host has to cope with the name exactly as it stands.
  const QString folder = path("drop $here 'and' \"there\"");
  QDir().mkpath(folder);
  QProcess host;
  host.setProcessEnvironment(hostEnvironment(m_dir.path()));
  host.start(QStringLiteral(ACTION_HOST_EXECUTABLE), {QStringLiteral("--watch"), folder});
  ASSERT_TRUE(host.waitForStarted());
  // Files there before the watch began are not arrivals: wait until it has begun.
  QString err;
  ASSERT_TRUE(testsupport::processEventsUntil(
      [&] {
        // Output arrives in pieces of any length, so it is gathered and the whole text searched
        // each time.
        err += QString::fromUtf8(host.readAllStandardError());
        return err.contains(QLatin1String("Watching "));
      },
      std::chrono::seconds(60)));
  // Written elsewhere, then moved in: the file appears whole.
  const QString staged = path("staged.pdf");
  ASSERT_TRUE(enginetest::writeFixturePdf(staged, {{{612, 792}, 0, "1 0 0"}, {{612, 792}, 0, "0 1 0"}}));
  ASSERT_TRUE(QFile::rename(staged, QDir(folder).filePath(QStringLiteral("report.pdf"))));
  QString out;
  // The outcome is kept and asserted only after the host has ended, so that a failure can show all
  // its error output.
  const bool written = testsupport::processEventsUntil(
      [&] {
        out += QString::fromUtf8(host.readAllStandardOutput());
        return out.contains(QLatin1String("report 2.pdf"));
      },
      std::chrono::seconds(60));
  // Two and a half stable periods in real time: 2500 milliseconds for each second of
  // stableSeconds. Had the watcher taken "report 2.pdf" for an arrival, it would have had time to
  // find it stable and start on it.
  QTest::qWait(static_cast<int>(action::FolderWatcher::stableSeconds * 2500));
  out += QString::fromUtf8(host.readAllStandardOutput());
  ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
  ASSERT_TRUE(host.waitForFinished(30000));
  err += QString::fromUtf8(host.readAllStandardError());
  ASSERT_TRUE(written) << qPrintable(err);
  // The host has to turn SIGTERM into an orderly end with code 0.
  EXPECT_EQ(host.exitCode(), 0) << qPrintable(err);
  // The listing is sorted by name, and the space in "report 2.pdf" comes before the dot in
  // "report.pdf".
  EXPECT_EQ(QDir(folder).entryList(QDir::Files),
            (QStringList{QStringLiteral("report 2.pdf"), QStringLiteral("report.pdf")}))
      << "compressed once, and the result not again";
  // One ".pdf" in the whole output means one written path was printed. The folder's name holds no
  // ".pdf" that could add to the count.
  EXPECT_EQ(out.count(QLatin1String(".pdf")), 1) << qPrintable(out);
}

}  // namespace
}  // namespace actiontest
