// The intents host's command object in process (arguments, JSON, prompts, copies), and a few runs
// of the real host with the real optimiser.
#include "IntentsTestSupport.h"

#include <intents/IntentsCommand.h>

#include <CaseName.h>
#include <TestPdf.h>

#include <platform/StatisticsFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace intents;

namespace intentstest {
namespace {

// Runs IntentsCommand in two ways: inside the test process with the test engine, a given standard
// input and an optional scripted prompt, and as the real host in a child process.
// IntentsCommandTest::run and runHost both collect the exit status, the response JSON from
// standard output and the messages from the error output. The tests expect status 0 for success, 1
// when a file of the request failed, and 2 for unusable arguments or a cancelled question.
struct CommandRun {
  // Stays -1 when the command never finishes, so a stuck run is not taken for a success.
  int status = -1;
  QString out;
  QString err;
  // Output that is not JSON gives an empty object. Its missing keys read as 0 or as empty text, so
  // the checks fail instead of crashing.
  QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

// Answers every question with the next number, and files with the given list.
class ScriptedPrompt : public ValuePrompt {
 public:
  // The answers follow the order of the questions, whatever the label says: with {60, 150} the
  // first question gets 60 and the second 150. Once the list is used up, the prompt behaves like a
  // user who cancels.
  std::optional<qint64> askNumber(const QString&, const QString& label, qint64 minimum, qint64 maximum,
                                  qint64) override {
    asked.append(label);
    EXPECT_LE(minimum, maximum);
    if (numbers.isEmpty()) return std::nullopt;
    return numbers.takeFirst();
  }
  std::optional<QStringList> askFiles(const QString&) override {
    asked.append(QStringLiteral("files"));
    return files;
  }
  // Used up by the questions, so a prompt has to be filled again before it serves another run.
  QList<qint64> numbers;
  // Left unset, it makes the question for files a cancelled one.
  std::optional<QStringList> files;
  QStringList asked;
};

class IntentsCommandTest : public IntentsTest {
 protected:
  // The prompt stays with the caller and must live until run returns; null means that the command
  // has nobody to ask.
  CommandRun run(const QStringList& arguments, const QByteArray& input = {}, ValuePrompt* prompt = nullptr) {
    CommandRun result;
    // Both callbacks write into the local result by reference, which holds because the command
    // ends before result does.
    IntentsCommand command(
        arguments, m_dir.path(), [&](const QString& text) { result.out += text; },
        [&](const QString& text) { result.err += text + QLatin1Char('\n'); });
    // The engine, the input reader and the prompt are all set before start(), which may already
    // need them.
    command.setEngine(testEngine());
    command.setStandardInputReader([input] { return input; });
    command.setPrompt(prompt);
    bool finished = false;
    // Connected before start(), so a command that finishes inside start() is noticed as well.
    QObject::connect(&command, &IntentsCommand::finished, [&](int status) {
      result.status = status;
      finished = true;
    });
    command.start();
    // Keeps the event loop running while it waits. EXPECT is used because ASSERT returns without a
    // value and cannot stand in a function that returns one.
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return finished; }));
    return result;
  }
};

struct ArgumentCase {
  const char* name;
  QStringList arguments;
  QByteArray input;
  // A part of the expected error text, so the wording around it may change.
  const char* message;
};

class IntentsArguments : public IntentsCommandTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(IntentsArguments, UnusableArgumentsAreStatusTwoWithAMessage) {
  const ArgumentCase& c = GetParam();
  // The file exists, so a case that names a.pdf fails for its own reason and not for a missing
  // input.
  makeInput("a.pdf");
  const CommandRun result = run(c.arguments, c.input);
  EXPECT_EQ(result.status, 2) << qPrintable(result.err);
  EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.message))) << qPrintable(result.err);
  // A script that reads standard output gets no partial JSON from a refused request.
  EXPECT_TRUE(result.out.isEmpty());
}

// Cases with an empty argument list are read as JSON from standard input, the others as a command
// line. The range cases sit just outside the limits: quality 0 below 1, resolution 1001 above
// 1000. NotAWholeNumber and OptionWithoutValue also lack files and a resolution, yet the message
// must name the bad value. In GuiWithoutDisplay no prompt is set, so --gui itself is refused.
INSTANTIATE_TEST_SUITE_P(
    Intents, IntentsArguments,
    ::testing::Values(
        ArgumentCase{
            "UnknownCommand", {QStringLiteral("shrink"), QStringLiteral("a.pdf")}, {}, "Unknown command"},
        ArgumentCase{
            "UnknownOption", {QStringLiteral("compress"), QStringLiteral("--fast")}, {}, "Unknown option"},
        ArgumentCase{"MissingQuality",
                     {QStringLiteral("compress"), QStringLiteral("--resolution"), QStringLiteral("150"),
                      QStringLiteral("a.pdf")},
                     {},
                     "--quality"},
        ArgumentCase{
            "MissingFiles",
            {QStringLiteral("compress"), QStringLiteral("--quality=60"), QStringLiteral("--resolution=150")},
            {},
            "No files"},
        ArgumentCase{"QualityOutOfRange",
                     {QStringLiteral("bitmap"), QStringLiteral("--quality"), QStringLiteral("0"),
                      QStringLiteral("--resolution"), QStringLiteral("150"), QStringLiteral("a.pdf")},
                     {},
                     "from 1 to 100, not 0"},
        ArgumentCase{"ResolutionOutOfRange",
                     {QStringLiteral("bitmap"), QStringLiteral("--quality"), QStringLiteral("50"),
                      QStringLiteral("--resolution"), QStringLiteral("1001"), QStringLiteral("a.pdf")},
                     {},
                     "1000 dpi, not 1001"},
        ArgumentCase{"NotAWholeNumber",
                     {QStringLiteral("compress"), QStringLiteral("--quality"), QStringLiteral("6.5")},
                     {},
                     "whole number"},
        ArgumentCase{"OptionWithoutValue",
                     {QStringLiteral("compress"), QStringLiteral("--quality")},
                     {},
                     "needs a value"},
        ArgumentCase{"NotAPdf",
                     {QStringLiteral("extract-images"), QStringLiteral("a.pdf"), QStringLiteral("notes.txt")},
                     {},
                     "notes.txt"},
        ArgumentCase{"ExtractionTakesNoQuality",
                     {QStringLiteral("extract-images"), QStringLiteral("--quality"), QStringLiteral("5"),
                      QStringLiteral("a.pdf")},
                     {},
                     "takes no --quality"},
        ArgumentCase{"NoCommandNoJson", {}, {}, "no JSON request"},
        ArgumentCase{"BrokenJson", {}, "{\"intent\": ", "cannot be read"},
        ArgumentCase{"UnknownIntent", {}, "{\"intent\": \"Shrink\", \"files\": []}", "Unknown intent"},
        ArgumentCase{
            "FractionInJson",
            {},
            "{\"intent\": \"CreateCompressedPDF\", \"imageQuality\": 60.5, \"imageResolution\": 150}",
            "whole number"},
        ArgumentCase{"RemoteUrl",
                     {},
                     "{\"intent\": \"RunImageExtraction\", \"files\": [{\"url\": \"https://x.org/a.pdf\"}]}",
                     "does not name a local file"},
        ArgumentCase{
            "GuiWithoutDisplay", {QStringLiteral("--gui"), QStringLiteral("extract-images")}, {}, "--gui"}),
    testsupport::CaseName());

TEST_F(IntentsCommandTest, CommandLineRequestPrintsTheResponse) {
  const QString input = makeInput("in/My Report.pdf", 2000);
  // "--" ends the options, and the path after it is relative to the folder given to the command,
  // not to the working directory of the test.
  const CommandRun result = run({QStringLiteral("compress"), QStringLiteral("--quality"),
                                 QStringLiteral("60"), QStringLiteral("--resolution"), QStringLiteral("150"),
                                 QStringLiteral("--"), QStringLiteral("in/My Report.pdf")});
  EXPECT_EQ(result.status, 0) << qPrintable(result.err);
  const QJsonObject json = result.json();
  EXPECT_EQ(json.value(QStringLiteral("intent")).toString(), QStringLiteral("CreateCompressedPDF"));
  EXPECT_EQ(json.value(QStringLiteral("code")).toInt(), 4);
  const QString written =
      json.value(QStringLiteral("files")).toArray().at(0).toObject().value(QStringLiteral("path")).toString();
  EXPECT_TRUE(written.endsWith(QLatin1String("/My Report.pdf")));
  // The test engine writes half of its input, so 2000 bytes become 1000.
  EXPECT_EQ(QFileInfo(written).size(), 1000);
  EXPECT_EQ(QFileInfo(input).size(), 2000) << "the input is left as it was";
}

TEST_F(IntentsCommandTest, JsonRequestWithAFailedFileIsStatusOne) {
  makeInput("in/a.pdf");
  // An entry in files may be a plain path or an object with a path and a name of its own; this
  // request mixes both.
  const CommandRun result =
      run({}, R"({"intent": "CreateCompressedPDF", "imageQuality": 70, "imageResolution": 96,
                                       "files": ["in/a.pdf", {"path": "in/missing.pdf", "filename": "M.pdf"}]})");
  EXPECT_EQ(result.status, 1);
  const QJsonObject json = result.json();
  EXPECT_EQ(json.value(QStringLiteral("code")).toInt(), 5);
  // The file that worked is still listed next to the failed one.
  EXPECT_EQ(json.value(QStringLiteral("files")).toArray().size(), 1);
  EXPECT_TRUE(json.value(QStringLiteral("failedFiles"))
                  .toArray()
                  .at(0)
                  .toObject()
                  .value(QStringLiteral("path"))
                  .toString()
                  .endsWith(QLatin1String("in/missing.pdf")));
  // The failure shows in both places: in the JSON for a program and in the error output for a
  // person.
  EXPECT_TRUE(result.err.contains(QLatin1String("missing.pdf")));
}

TEST_F(IntentsCommandTest, MissingValuesAreAskedForWithTheGui) {
  makeInput("in/a.pdf");
  ScriptedPrompt prompt;
  // Neither the two numbers nor the files are on the command line, which makes three questions,
  // with the files asked for last.
  prompt.numbers = {60, 150};
  prompt.files = QStringList{path("in/a.pdf")};
  const CommandRun result = run({QStringLiteral("--gui"), QStringLiteral("compress")}, {}, &prompt);
  EXPECT_EQ(result.status, 0) << qPrintable(result.err);
  EXPECT_EQ(prompt.asked.size(), 3);
  EXPECT_EQ(prompt.asked.last(), QStringLiteral("files"));

  // Has no numbers, so the first question counts as cancelled, even though the file is already
  // given.
  ScriptedPrompt cancelling;
  const CommandRun cancelled =
      run({QStringLiteral("--gui"), QStringLiteral("compress"), QStringLiteral("in/a.pdf")}, {}, &cancelling);
  EXPECT_EQ(cancelled.status, 2);
  EXPECT_TRUE(cancelled.err.contains(QLatin1String("Cancelled")));
}

TEST_F(IntentsCommandTest, CopiesNeverOverwriteAFileInTheFolder) {
  makeInput("in/a.pdf", 2000);
  const QString folder = path("copies");
  // Only 10 bytes long, so its size tells it apart from a copied result of 1000 bytes.
  writeInput(QDir(folder).filePath(QStringLiteral("a.pdf")), 10);
  const QStringList arguments{QStringLiteral("compress"), QStringLiteral("--quality"),
                              QStringLiteral("60"),       QStringLiteral("--resolution"),
                              QStringLiteral("150"),      QStringLiteral("--copy-to"),
                              QStringLiteral("copies"),   QStringLiteral("in/a.pdf")};
  // The same request runs twice. a.pdf is taken from the start, so the first copy becomes "a
  // 2.pdf" and the second "a 3.pdf".
  const CommandRun first = run(arguments);
  const CommandRun second = run(arguments);
  EXPECT_EQ(first.status, 0) << qPrintable(first.err);
  EXPECT_EQ(second.status, 0) << qPrintable(second.err);
  EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("a.pdf"))).size(), 10) << "the file there stays";
  EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("a 2.pdf"))).size(), 1000);
  EXPECT_EQ(QFileInfo(QDir(folder).filePath(QStringLiteral("a 3.pdf"))).size(), 1000);
  // The response names the path that was really used, so a caller need not work out the number.
  EXPECT_EQ(
      second.json().value(QStringLiteral("files")).toArray().at(0).toObject().value(QStringLiteral("copy")),
      QDir(folder).filePath(QStringLiteral("a 3.pdf")));
}

// The real host with the real optimiser, as a script would run it.
struct HostRun {
  int status = -1;
  QJsonObject json;
  QString err;
};

HostRun runHost(const QStringList& arguments, const QString& folder, const QByteArray& input = {}) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // setWorkingDirectory changes the child's directory but not its PWD variable, so both are set to
  // agree.
  environment.insert(QStringLiteral("PWD"), folder);
  // Without DISPLAY the host starts as it would from a script with no X display.
  environment.remove(QStringLiteral("DISPLAY"));
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(folder);
  // The arguments go over as a list without a shell, so "Two Pages.pdf" needs no quoting.
  process.start(QStringLiteral(INTENTS_HOST_EXECUTABLE), arguments);
  process.write(input);
  // Ends the child's standard input, without which a host that reads to the end of it would wait
  // until the timeout.
  process.closeWriteChannel();
  HostRun run;
  // A run that takes more than 300000 ms (five minutes) or crashes returns with status -1 and
  // empty JSON, which the callers' checks then report.
  if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) return run;
  run.status = process.exitCode();
  run.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

TEST_F(IntentsCommandTest, RealHostCompressesAndConvertsAndCountsTheStatistics) {
  // Two pages with different content, so the page count of the converted file can be checked
  // below.
  ASSERT_TRUE(enginetest::writeFixturePdf(path("Two Pages.pdf"),
                                          {{{612, 792}, 0, "1 0 0"}, {{612, 792}, 0, "0 0 1"}}));
  const platform::StatisticsTotals before =
      platform::StatisticsFile(platform::StatisticsFile::Store::GroupSuite).read();
  const HostRun compressed =
      runHost({QStringLiteral("compress"), QStringLiteral("--quality"), QStringLiteral("50"),
               QStringLiteral("--resolution"), QStringLiteral("72"), QStringLiteral("Two Pages.pdf")},
              m_dir.path());
  EXPECT_EQ(compressed.status, 0) << qPrintable(compressed.err);
  EXPECT_EQ(compressed.json.value(QStringLiteral("code")).toInt(), 4);
  // The real optimiser decides the exact sizes, so only growth is checked. The child writes to the
  // same store that this process reads.
  EXPECT_GT(platform::StatisticsFile(platform::StatisticsFile::Store::GroupSuite).read().originalSize,
            before.originalSize);

  // With no arguments the host takes the request from standard input and finds the relative path
  // in its working directory.
  const HostRun bitmap = runHost({}, m_dir.path(),
                                 R"({"intent": "CreateBitmapPDF", "imageQuality": 50, "imageResolution": 36,
                                     "files": ["Two Pages.pdf"]})");
  EXPECT_EQ(bitmap.status, 0) << qPrintable(bitmap.err);
  const QString result = bitmap.json.value(QStringLiteral("files"))
                             .toArray()
                             .at(0)
                             .toObject()
                             .value(QStringLiteral("path"))
                             .toString();
  // Reads the written file back as a PDF, which shows more than the status: both pages came
  // through.
  EXPECT_EQ(enginetest::readPdfFacts(result).pageCount, 2);

  // The quality is valid, so the message can only be about the resolution; the status 2 seen in
  // process must also be the exit code of the real host.
  const HostRun wrong =
      runHost({QStringLiteral("bitmap"), QStringLiteral("--resolution"), QStringLiteral("0"),
               QStringLiteral("--quality"), QStringLiteral("50"), QStringLiteral("Two Pages.pdf")},
              m_dir.path());
  EXPECT_EQ(wrong.status, 2);
  EXPECT_TRUE(wrong.err.contains(QLatin1String("resolution")));
}

}  // namespace
}  // namespace intentstest
