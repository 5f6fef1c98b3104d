// The passes of a pdvx run: options, input collection, output and profile, the batch, statistics.
#include "pdvx/Command.h"

#include "WrittenResultTracker.h"

#include <platform/PropertyList.h>
#include <platform/StatisticsFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace pdvx {

namespace {

// Turns a command line into one batch for the compression engine and a status for the caller.
// run() answers a help request or goes on to collectInputPaths(), which hands its list of PDFs to
// compressInputs(); the status found at the end of that chain is passed back up unchanged. Output
// and profile are settled before the compressor is fetched, so an unusable argument ends the run
// with the engine untouched. During the batch a tracker filters the engine's callbacks, and the
// sizes it confirms go to the statistics file one result at a time.
const QString kHelp = QStringLiteral("--help");
const QString kHelpShort = QStringLiteral("-help");
const QString kVerbose = QStringLiteral("--verbose");
const QString kVerboseShort = QStringLiteral("-verbose");
const QString kSubfolders = QStringLiteral("--subfolders");
const QString kReplace = QStringLiteral("--replace");
const QString kOutput = QStringLiteral("--output");
const QString kPdf = QStringLiteral(".pdf");
const QString kProfileExtension = QStringLiteral(".pdvxcp");

// An argument that names an option or the profile file can never be an input.
bool namesOptionOrProfile(const QString& argument) {
  // The match is by substring, so a path such as "x--output.pdf" ends the inputs too. The help
  // options need no entry, because run() returns before inputs are read when one is present.
  // "--profile" has none either: after a folder it is collected as one more folder.
  for (const QString& text : {kProfileExtension, kSubfolders, kReplace, kVerbose, kOutput})
    if (argument.contains(text)) return true;
  return false;
}

// The URL's text with spaces and other characters percent-encoded, as a file URL is written.
QString fileUrlText(const QString& path) {
  return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
}

// Creates the folder with every missing parent; an existing folder is no error.
bool makeFolder(const QString& path, QString* error) {
  std::error_code code;
  const std::filesystem::path folder(QFile::encodeName(path).toStdString());
  std::filesystem::create_directories(folder, code);
  // create_directories() may give no error when a plain file already has that name, so the result
  // is checked again. The last test keeps an error from is_directory() itself from being replaced
  // by "not a directory".
  if (!code && !std::filesystem::is_directory(folder, code) && !code)
    code = std::make_error_code(std::errc::not_a_directory);
  if (!code) return true;
  *error = QStringLiteral("“%1”: %2").arg(path, QString::fromStdString(code.message()));
  return false;
}

}  // namespace

Command::Command(QStringList arguments, QString workingDirectory, Sink out, Sink log)
    : m_arguments(std::move(arguments)),
      m_workingDirectory(std::move(workingDirectory)),
      m_out(std::move(out)),
      m_log(std::move(log)) {
  // The folder is empty when, for example, PWD is not set for main(). Making it absolute once,
  // here, means resolved() gives the same paths even if the process changes its current directory
  // later.
  if (m_workingDirectory.isEmpty()) m_workingDirectory = QDir::currentPath();
  m_workingDirectory = QDir::current().absoluteFilePath(m_workingDirectory);
}

QString Command::helpText() {
  static const char* const lines[] = {
      "How to use PDF Vindorax's command line interface?",
      "pdvx [paths to original files or a folder of files] [options]",
      "[options]",
      "--output [path to output folder or output files]",
      "By default pdvx saves the compressed file to the same location as the original file. Specify an "
      "output folder if you want all files to be saved to that location. Specify file name(s) if you want "
      "to save the input files at different locations. Make sure to specify as many output locations as "
      "input files separated by a space in the same sequence as the corresponding input file.",
      "--replace",
      "By default pdvx does not replace the original file. If a file with the same name already exists at "
      "the output location, a number will be added to the title of the file. Use this option if you want "
      "pdvx to replace the original file. The original file is not being deleted, but moved to the Trash.",
      "--profile [path to .pdvxcp file]",
      "By default pdvx uses a standard profile for web optimization. Specify the path to a .pdvxcp file "
      "that you want to use for the compression. You can create a profile and export it to .pdvxcp from "
      "the PDF Vindorax main application. If you export multiple profiles onto one file, pvdvx will "
      "choose the first profile it finds.",
      "--subfolders",
      "If you provide one or more folders and this option, pdvx will also compress files within their "
      "subfolders.",
      "--verbose",
      "Makes the compression more verbose/talkative. Mostly useful for debugging.",
  };
  // Every line is preceded by an empty line; the line break that ends the printed piece makes
  // the empty line after the last.
  QString text;
  for (const char* line : lines) text += QLatin1Char('\n') + QString::fromUtf8(line) + QLatin1Char('\n');
  return text;
}

bool Command::argumentsContain(const QString& option) const {
  return m_arguments.contains(option);
}

QString Command::resolved(const QString& path) const {
  // An absolute path ignores the working directory. With working directory /w, "docs/../a.pdf"
  // becomes /w/a.pdf; the cleaning works on the text alone and does not follow links.
  return QDir::cleanPath(QDir(m_workingDirectory).absoluteFilePath(path));
}

ExitStatus Command::run() {
  if (m_statisticsPath.isEmpty())
    m_statisticsPath = platform::StatisticsFile::pathOf(platform::StatisticsFile::Store::CommandLineTool);
  m_verboseOutput = false;
  if (argumentsContain(kHelp) || argumentsContain(kHelpShort)) {
    m_out(helpText());
    return ExitStatus::Success;
  }
  m_verboseOutput = argumentsContain(kVerbose) || argumentsContain(kVerboseShort);
  return collectInputPaths();
}

ExitStatus Command::collectInputPaths() {
  // Inputs are a leading run of files, else a leading run of folders; never both.
  QStringList files;
  // The first argument decides the kind of run. "a.pdf docs b.pdf" stops at docs and compresses
  // a.pdf alone; "--verbose a.pdf" stops at once and yields no files. The test for ".pdf" is
  // case-sensitive, so "UP.PDF" falls through to the folder loop.
  for (const QString& argument : m_arguments) {
    if (!argument.contains(kPdf) || namesOptionOrProfile(argument)) break;
    files << resolved(argument);
  }
  if (!files.isEmpty()) return compressInputs(files);

  QStringList folders;
  for (const QString& argument : m_arguments) {
    if (argument.contains(kPdf) || namesOptionOrProfile(argument)) break;
    folders << resolved(argument);
  }
  if (folders.isEmpty()) {
    m_out(QStringLiteral("ERROR: No input paths have been provided."));
    m_out(helpText());
    return ExitStatus::ArgumentError;
  }

  const QStringList found = pdfFilesInFolders(folders);
  // A folder that cannot be listed adds nothing and does not stop the search, so a mistyped name
  // ends here only when no other folder holds a PDF.
  if (found.isEmpty()) {
    m_out(QStringLiteral("ERROR: #q35gFE22 No PDF files have been found in that folder."));
    return ExitStatus::ArgumentError;
  }
  if (m_verboseOutput)
    m_out(QStringLiteral("You have specified a folder that contains %1 files").arg(found.size()));
  return compressInputs(found);
}

QStringList Command::pdfFilesInFolders(const QStringList& folders) {
  const bool subfolders = argumentsContain(kSubfolders);
  QStringList found;
  for (const QString& folder : folders) collectPdfFiles(folder, subfolders, &found);
  return found;
}

void Command::collectPdfFiles(const QString& folder, bool subfolders, QStringList* found) {
  // QDir lists without telling why it cannot; opening the folder once gives the reason.
  std::error_code code;
  std::filesystem::directory_iterator probe(QFile::encodeName(folder).toStdString(), code);
  if (code) {
    m_log(QStringLiteral("ERROR #khz45Iq39- ") + fileUrlText(folder) + QStringLiteral(" - ") +
          QString::fromStdString(code.message()));
    return;
  }
  // Hidden entries are left out; name order keeps a run independent of the file system's order.
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  // Files and folders come in one name order, and a subfolder is searched where it stands:
  // one.pdf, sub/three.pdf and two.pdf are found in that order. The suffix is compared in lower
  // case, so C.PDF counts here although it would not as an argument. Links to folders are not
  // entered, which keeps a link to a parent from recursing without end.
  for (const QFileInfo& entry : entries) {
    // A folder named like a PDF is listed too; the engine then reports that it cannot open it.
    if (entry.suffix().toLower() == QLatin1String("pdf")) *found << entry.filePath();
    if (subfolders && entry.isDir() && !entry.isSymLink())
      collectPdfFiles(entry.filePath(), subfolders, found);
  }
}

// No status means the run goes on; a status means stop with it. When the run goes on, at most one
// result is filled: neither without "--output", else the folder or one path per input.
std::optional<ExitStatus> Command::readOutputLocation(const QStringList& inputPaths, QString* outputFolder,
                                                      QStringList* outputPaths) {
  const qsizetype outputIndex = m_arguments.indexOf(kOutput);
  if (outputIndex < 0) return std::nullopt;
  if (outputIndex == m_arguments.size() - 1) {
    m_out(QStringLiteral("ERROR: The output flag has been set without specifying an output path"));
    return ExitStatus::ArgumentError;
  }
  // Whatever follows the flag is the location, even another option: "--output --replace" makes a
  // folder called "--replace", and compressInputs() still finds the option and replaces.
  const QString location = m_arguments.at(outputIndex + 1);
  if (!location.contains(kPdf) || location.contains(kProfileExtension)) {
    // The folder text is used as typed: a relative one is relative to the current directory.
    QString error;
    if (!makeFolder(location, &error)) {
      m_out(QStringLiteral("ERROR: Unable to create output directory ") + error);
      return ExitStatus::ArgumentError;
    }
    *outputFolder = location;
    return std::nullopt;
  }
  for (qsizetype i = outputIndex + 1; i < m_arguments.size(); ++i) {
    const QString& argument = m_arguments.at(i);
    if (!argument.contains(kPdf) || argument.contains(kProfileExtension)) break;
    *outputPaths << resolved(argument);
  }
  if (outputPaths->size() != inputPaths.size()) {
    m_out(QStringLiteral("ERROR: Please make sure there are as many output paths as input paths"));
    return ExitStatus::ArgumentError;
  }
  return std::nullopt;
}

std::optional<ExitStatus> Command::readProfile(engine::ProfileDictionary* profile) {
  // The profile is found by its extension wherever it stands; the word "--profile" is not looked
  // at. With several such arguments the first one counts.
  const auto profileArgument = std::find_if(m_arguments.cbegin(), m_arguments.cend(),
                                            [](const QString& a) { return a.contains(kProfileExtension); });
  if (profileArgument == m_arguments.cend()) return std::nullopt;
  const QString profilePath = resolved(*profileArgument);
  const platform::Result<QVariant> read = platform::PropertyList::readFile(profilePath);
  if (!read.ok) {
    m_out(QStringLiteral("ERROR: Failed to read profile at ") + *profileArgument + QStringLiteral(". ") +
          read.error);
    return ExitStatus::ArgumentError;
  }
  const QString fileName = QFileInfo(profilePath).fileName();
  if (read.value.typeId() == QMetaType::QVariantList) {
    const QVariantList list = read.value.toList();
    // One entry of another type rejects the whole list, even when the first is a dictionary. The
    // emptiness test is needed as well, since all_of() is true for an empty list and first() needs
    // an element.
    const bool allDictionaries = std::all_of(
        list.cbegin(), list.cend(), [](const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; });
    if (!list.isEmpty() && allDictionaries) {
      *profile = list.first().toMap();
      if (m_verboseOutput)
        m_out(QStringLiteral("Using profile first profile found in ") + fileName + QStringLiteral("."));
    }
  } else if (read.value.typeId() == QMetaType::QVariantMap) {
    *profile = read.value.toMap();
    if (m_verboseOutput) m_out(QStringLiteral("Using profile ") + fileName + QStringLiteral("."));
  }
  // Anything else selects the library's default profile, silently.
  return std::nullopt;
}

ExitStatus Command::compressInputs(const QStringList& inputPaths) {
  QString outputFolder;
  QStringList outputPaths;
  if (const std::optional<ExitStatus> stop = readOutputLocation(inputPaths, &outputFolder, &outputPaths))
    return *stop;
  const engine::ExistingDestination existing = argumentsContain(kReplace)
                                                   ? engine::ExistingDestination::Replace
                                                   : engine::ExistingDestination::KeepWithNewName;
  engine::ProfileDictionary profile;
  if (const std::optional<ExitStatus> stop = readProfile(&profile)) return *stop;

  bool failed = false;
  // Suppose two results are smaller and the second cannot be moved into place. Progress for the
  // second records the first; the completion with 1 written path then drops the second, because 1
  // is not more than the 1 already recorded. The statistics gain one file's sizes.
  WrittenResultTracker tracker([this](double originalSize, double compressedSize) {
    addToStatisticsFile(originalSize, compressedSize);
  });

  engine::PDFCompressor& compressor =
      m_compressorProvider ? m_compressorProvider() : engine::PDFCompressor::shared();
  compressor.setOutputSink(m_out);
  // The callbacks hold references to the locals tracker and failed, so the batch must stay
  // synchronous: in the background it could call them after this method has returned.
  compressor.batchCompress(
      inputPaths, outputFolder, outputPaths, profile, existing, engine::ReplacedFile::MovedToTrash,
      engine::Execution::Synchronous, m_verboseOutput ? engine::Verbosity::Verbose : engine::Verbosity::Quiet,
      [&tracker](double, double originalSize, double compressedSize) {
        tracker.progressed(originalSize, compressedSize);
      },
      [this, &tracker, &failed](const QStringList& writtenPaths,
                                const std::optional<engine::EngineError>& error) {
        // Comes before the error is looked at, since a completion settles the held-back result
        // with or without an error.
        tracker.completed(static_cast<int>(writtenPaths.size()));
        if (!error) return;
        failed = true;
        m_out(QStringLiteral("ERROR: Unable to complete compression via comamnd line tool. ") +
              error->description);
        if (error->description.contains(QLatin1String("permission")))
          m_out(QStringLiteral("Did you grant access in the preferences of the main app?"));
      });
  // Detaches this run's sink from the compressor, which may be the shared one and outlive the run.
  compressor.setOutputSink({});
  // Must follow the batch: only once it has returned does the lack of a completion mean that the
  // last result was written.
  tracker.finished();
  return failed ? ExitStatus::CompressionFailed : ExitStatus::Success;
}

void Command::addToStatisticsFile(double originalSize, double compressedSize) {
  platform::StatisticsFile file(m_statisticsPath, m_log);
  const platform::Result<> result = file.add(platform::StatisticsFile::byteCount(originalSize),
                                             platform::StatisticsFile::byteCount(compressedSize));
  // A statistics problem is printed but does not change the exit status, which reports on the
  // compression alone.
  if (!result.error.isEmpty()) m_out(result.error);
}

}  // namespace pdvx
