// A run of the workflow action: the input's files, the parameters, one engine run, one end.
#include "action/PDF_Vindorax_Action.h"

#include "action/DescriptorList.h"
#include "action/RVLog.h"

#include <platform/Log.h>
#include <platform/PropertyList.h>
#include <platform/StatisticsFile.h>

#include <QDir>
#include <QFileInfo>

// The definition is a resource of this static library, which has to be registered by hand (and
// outside any namespace).
static void initActionResources() {
  Q_INIT_RESOURCE(action);
}

namespace action {

namespace {

QString boolText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString inputDescription(const QVariant& input) {
  if (!input.isValid()) return QStringLiteral("nil");
  // The exact type is compared too, as canConvert alone also accepts types that merely convert to
  // a list.
  if (input.canConvert<DescriptorList>() && input.userType() == qMetaTypeId<DescriptorList>())
    return input.value<DescriptorList>().description();
  return input.toString();
}

// The engine's error for one input, or for several their list.
QString failureMessage(const QList<engine::InputOutcome>& failures) {
  // The list must not be empty and each entry must carry an error; actionDidFinish calls this only
  // when there are failures. A single error stands without its path, while two give the heading "2
  // files could not be compressed:" and a line for each.
  if (failures.size() == 1) return failures.first().error->description;
  QStringList lines{QStringLiteral("%1 files could not be compressed:").arg(failures.size())};
  for (const engine::InputOutcome& failure : failures)
    lines.append(failure.inputPath + QStringLiteral(": ") + failure.error->description);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

PDF_Vindorax_Action::PDF_Vindorax_Action(QVariantMap definition, engine::ProfileRun::BatchCompress compressor,
                                         QObject* parent)
    : BundleAction(std::move(definition), parent), m_compressor(std::move(compressor)) {}

QVariantMap PDF_Vindorax_Action::bundleDefinition() {
  // The resource has to be registered before the path below can be opened. A definition that
  // cannot be read gives an empty map, and with it empty default parameters.
  initActionResources();
  const platform::Result<QVariant> read =
      platform::PropertyList::readFile(QStringLiteral(":/PDF_Vindorax_Action/Info.plist"));
  return read ? read.value.toMap() : QVariantMap();
}

void PDF_Vindorax_Action::opened() {
  RVLog(QStringLiteral("opened"));
}
void PDF_Vindorax_Action::activated() {
  RVLog(QStringLiteral("activated"));
}
void PDF_Vindorax_Action::closed() {
  RVLog(QStringLiteral("closed"));
}
void PDF_Vindorax_Action::parametersUpdated() {
  RVLog(QStringLiteral("parametersUpdated"));
}
void PDF_Vindorax_Action::updateParameters() {
  RVLog(QStringLiteral("updateParameters"));
}

void PDF_Vindorax_Action::resetToDefaultParameters() {
  RVLog(QStringLiteral("resetToDefaultParameters"));
  const QVariantMap defaults = defaultParameters();
  // Only keys already present are kept: with defaults a=1, b=2 and values a=5, c=7 the result is
  // a=1. The default b is not added, and c is dropped because it has no default.
  QVariantMap values = parameters();
  for (auto it = values.begin(); it != values.end();) {
    if (defaults.contains(it.key())) {
      it.value() = defaults.value(it.key());
      ++it;
    } else {
      // erase returns the next entry, so the iterator is moved on by hand only in the other
      // branch.
      it = values.erase(it);
    }
  }
  // Set before reset() sends its signal, so that listeners who read the parameters then find the
  // new ones.
  setParameters(values);
  reset();
}

// Checks the input, collects its files and hands them to the engine. Each early return goes
// through finishWithError, so a refused run also ends with runFinished, and does so before this
// method returns. A run that starts is ended later by actionDidFinish.
void PDF_Vindorax_Action::run(const QVariant& input) {
  RVLog(QStringLiteral("run action"));
  setProgressValue(0);
  RVLog(QStringLiteral("PDF_Vindorax_Action Input: ") + inputDescription(input));
  if (!input.isValid() || input.userType() != qMetaTypeId<DescriptorList>())
    return finishWithError({QStringLiteral("Invalid or no input files have been provided.")});
  const DescriptorList list = input.value<DescriptorList>();
  if (list.numberOfItems() == 0)
    return finishWithError({QStringLiteral("No input files have been provided.")});

  QStringList inputPaths;
  // descriptorAtIndex counts from 1, hence the bounds.
  for (int index = 1; index <= list.numberOfItems(); ++index) {
    const std::optional<Descriptor> item = list.descriptorAtIndex(index);
    if (!item) continue;
    // Items without a local file are passed over; the run is refused only if no path is left at
    // all.
    if (const std::optional<QUrl> url = item->fileURLValue()) inputPaths.append(url->toLocalFile());
  }
  if (inputPaths.isEmpty()) return finishWithError({QStringLiteral("No input files have been provided.")});

  QStringList quoted;
  for (const QString& path : inputPaths) quoted.append(QLatin1Char('"') + path + QLatin1Char('"'));
  RVLog(QStringLiteral("allFilePathArguments: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));

  // One copy serves the whole run, so parameters set later, such as a workflow read again, do not
  // mix with the ones used here.
  const QVariantMap values = parameters();
  const bool replace = values.value(QLatin1String(ActionKey::replaceExistingFiles)).toBool();
  const bool atInputLocation = values.value(QLatin1String(ActionKey::saveOutputAtInputLocation)).toBool();
  const QVariant outputEntry = values.value(QLatin1String(ActionKey::outputPath));
  // The folder counts only if saving at the input's location is off and the entry is a string.
  // With saving there switched on, an output path that is still in the parameters is ignored and
  // the folder stays empty.
  const QString outputFolder =
      !atInputLocation && outputEntry.typeId() == QMetaType::QString ? outputEntry.toString() : QString();
  const QString postfix = values.value(QLatin1String(ActionKey::postfix)).toString();
  RVLog(QStringLiteral("outputDirectoryPath: ") +
        (outputFolder.isEmpty() ? QStringLiteral("nil") : outputFolder));
  RVLog(QStringLiteral("replaceExistingFiles: ") + boolText(replace));
  RVLog(QStringLiteral("saveOutputAtInputLocation: ") + boolText(atInputLocation));
  RVLog(QStringLiteral("postfix: ") + postfix);

  // A folder that is not there yet is made, rather than failing every file in it.
  if (!outputFolder.isEmpty() && !QFileInfo(outputFolder).isDir() && !QDir().mkpath(outputFolder))
    return finishWithError({QStringLiteral("The output folder %1 could not be made.").arg(outputFolder)});

  // Returns while the engine works. Both callbacks hold this object's pointer, so the action must
  // outlive the run. Without replacing, an existing file is kept and the result gets a new name;
  // with it, the old file goes to the trash.
  engine::ProfileRun::start(
      {.inputPaths = inputPaths, .outputFolder = outputFolder},
      {.profile = values,
       .existing =
           replace ? engine::ExistingDestination::Replace : engine::ExistingDestination::KeepWithNewName,
       .replaced = engine::ReplacedFile::MovedToTrash,
       .execution = engine::Execution::Asynchronous,
       .verbosity = engine::Verbosity::Verbose},
      [this](double fraction, double originalSize, double compressedSize) {
        reportProgress(fraction, originalSize, compressedSize);
      },
      [this](const engine::ProfileRunSummary& summary) { actionDidFinish(summary); }, m_compressor);
}

void PDF_Vindorax_Action::reportProgress(double fraction, double originalSize, double compressedSize) {
  setProgressValue(fraction);
  // The sizes of each progress report are added to the stored statistics, so they have to belong
  // to that report alone and not be running totals.
  addToStatisticsFile(originalSize, compressedSize);
}

void PDF_Vindorax_Action::actionDidFinish(const engine::ProfileRunSummary& summary) {
  // Comes before the finish, which copies the output for its signal. Files that were written are
  // thus delivered even if others failed.
  setOutput(summary.writtenPaths());
  const QList<engine::InputOutcome> failures = summary.failures();
  finishRunningWithError(failures.isEmpty() ? std::nullopt
                                            : std::optional<QString>(failureMessage(failures)));
}

void PDF_Vindorax_Action::addToStatisticsFile(double originalSize, double compressedSize) {
  platform::StatisticsFile file(platform::StatisticsFile::Store::WorkflowAction, platform::log);
  const platform::Result<> added = file.add(platform::StatisticsFile::byteCount(originalSize),
                                            platform::StatisticsFile::byteCount(compressedSize));
  // Statistics that cannot be saved are only logged; the run and its result are not affected.
  if (!added && !added.error.isEmpty()) RVLog(QStringLiteral("WARNING: #46125S: ") + added.error);
}

void PDF_Vindorax_Action::finishWithError(const PDFVindoraxAutomatorError& error) {
  finishRunningWithError(error.localizedDescription());
}

}  // namespace action
