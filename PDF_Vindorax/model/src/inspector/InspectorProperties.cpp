// The metadata inspector's model: the refresh and the handlers of the document loaders.
#include "model/inspector/InspectorProperties.h"

#include "model/documents/OriginalPDFFile.h"

#include <platform/Formatters.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace model {

namespace {

// Start values for the search over several files. If one is still in place at the end, no file
// supplied a resolution and the field shows a dash.
constexpr float kNoMinimum = 9999999;
constexpr float kNoMaximum = -9999999;

QString decimal(qint64 value) {
  return QString::number(value);
}

}  // namespace

QString NumberFormatter::string(double value) const {
  // Infinity and NaN have no digits to round.
  if (!std::isfinite(value)) return QString::number(value);
  // The shortest decimal text of the value, rounded half to even at the first fraction digit, as
  // a decimal number formatter does (150.25 gives 150.2, 150.75 gives 150.8).
  char buffer[400];
  // Fixed notation without a precision writes the fewest digits that identify the value. The
  // largest double needs 309 digits before the point, so the buffer has room.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return QString::number(value);
  std::string text(buffer, end);
  bool negative = false;
  // The sign is set aside so that rounding works on the magnitude, alike for positive and negative
  // values.
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.erase(0, 1);
  }
  std::string integer = text;
  std::string fraction;
  if (const auto dot = text.find('.'); dot != std::string::npos) {
    integer = text.substr(0, dot);
    fraction = text.substr(dot + 1);
  }
  char kept = fraction.empty() ? '0' : fraction[0];
  bool up = false;
  if (fraction.size() > 1) {
    const std::string rest = fraction.substr(1);
    if (rest[0] > '5') {
      up = true;
    } else if (rest[0] == '5') {
      // Any nonzero digit after the 5 puts the value above the half, so 1.2501 becomes 1.3. An
      // exact half goes up only from an odd digit: 0.35 becomes 0.4.
      const bool beyondHalf = rest.find_first_not_of('0', 1) != std::string::npos;
      up = beyondHalf || ((kept - '0') % 2 == 1);
    }
  }
  if (up) {
    if (kept < '9') {
      ++kept;
    } else {
      // The carry runs leftwards through the nines: for 9.96 the kept 9 becomes 0, the integer 9
      // becomes 0, and a 1 is put in front, giving 10.
      kept = '0';
      int i = static_cast<int>(integer.size()) - 1;
      for (; i >= 0; --i) {
        if (integer[i] < '9') {
          ++integer[i];
          break;
        }
        integer[i] = '0';
      }
      if (i < 0) integer.insert(integer.begin(), '1');
    }
  }
  QString result = QString::fromStdString(integer);
  // A zero fraction is left out, so 150.0 reads "150".
  if (kept != '0') result += locale.decimalPoint() + QLatin1Char(kept);
  // A small negative value that rounds to zero, such as -0.04, is shown as "0" without a sign.
  if (negative && result != QLatin1String("0")) result.prepend(locale.negativeSign());
  return result;
}

InspectorProperties& InspectorProperties::shared() {
  // Lives until the process ends; made by the first caller (thread-safe static initialisation).
  static InspectorProperties* instance = new InspectorProperties;
  return *instance;
}

InspectorProperties::InspectorProperties(QObject* parent) : QObject(parent) {}

NumberFormatter InspectorProperties::makeNumberFormatter() {
  return NumberFormatter{QLocale()};
}

QString InspectorProperties::dpiText(float value, const NumberFormatter& formatter) {
  //: 123.5 dpi (meaning dots per inch)
  return QCoreApplication::translate("InspectorProperties", "%1 dpi").arg(formatter.string(value));
}

// Emits the field's change signal only if the text really differs, so repeated refreshes with
// equal values stay silent.
void InspectorProperties::assign(QString& field, const QString& text,
                                 void (InspectorProperties::*changed)()) {
  if (field == text) return;
  field = text;
  Q_EMIT(this->*changed)();
}

void InspectorProperties::setExportImagesButtonIsEnabled(bool enabled) {
  if (m_exportImagesButtonIsEnabled == enabled) return;
  m_exportImagesButtonIsEnabled = enabled;
  Q_EMIT exportImagesButtonIsEnabledChanged();
}

// The counter holds the number of answers still awaited. It is raised before each request and
// lowered once by the handler that takes the answer.
void InspectorProperties::raiseNumberOfPropertyFetshes() {
  ++m_numberOfPropertyFetshes;
  Q_EMIT numberOfPropertyFetshesChanged();
}

void InspectorProperties::lowerNumberOfPropertyFetshes() {
  --m_numberOfPropertyFetshes;
  Q_EMIT numberOfPropertyFetshesChanged();
}

void InspectorProperties::clearNumberOfPropertyFetshes() {
  if (m_numberOfPropertyFetshes == 0) return;
  m_numberOfPropertyFetshes = 0;
  Q_EMIT numberOfPropertyFetshesChanged();
}

void InspectorProperties::setNumberOfSelceedFiles(qint64 count) {
  if (m_numberOfSelceedFiles == count) return;
  m_numberOfSelceedFiles = count;
  Q_EMIT numberOfSelceedFilesChanged();
}

QList<OriginalPDFFile*> InspectorProperties::selection() const {
  // Without a provider the selection is empty. Null entries are removed so that callers can use
  // the pointers directly.
  QList<OriginalPDFFile*> files = m_selectionProvider ? m_selectionProvider() : QList<OriginalPDFFile*>();
  files.removeAll(nullptr);
  return files;
}

// Resets the fields to dashes and then requests the figures of the current selection. A single
// file has separate loads for its document information and its images; several files share one
// aggregation object that adds up their answers.
void InspectorProperties::fetchProperties() {
  // The answers still due to earlier refreshes no longer count: they are dropped on arrival.
  ++m_refresh;
  clearNumberOfPropertyFetshes();
  // This extra count stands for the refresh itself and is taken back at the end, so the counter
  // cannot touch zero between two requests even if an answer arrives within the call.
  raiseNumberOfPropertyFetshes();
  const NumberFormatter formatter = makeNumberFormatter();
  const QLocale locale;
  const QString none = QStringLiteral("-");
  // Clears what the previous selection left behind; fields that receive no answer keep the dash.
  for (auto setter :
       {&InspectorProperties::setFileNameTextField, &InspectorProperties::setFileSizeTextField,
        &InspectorProperties::setContentCreatorTextField, &InspectorProperties::setPageCountTextField,
        &InspectorProperties::setImageCountTextField, &InspectorProperties::setAnnotationCountTextField,
        &InspectorProperties::setTitleTextField, &InspectorProperties::setSubjectTextField,
        &InspectorProperties::setKeywordsTextField, &InspectorProperties::setAuthorNameTextField,
        &InspectorProperties::setPdfProducerTextField, &InspectorProperties::setModificationDateTextField,
        &InspectorProperties::setCreationDateTextField,
        &InspectorProperties::setAverageImageResolutionTextField,
        &InspectorProperties::setMinImageResolutionTextField,
        &InspectorProperties::setMaxImageResolutionTextField})
    (this->*setter)(none);

  const QList<OriginalPDFFile*> files = selection();
  setNumberOfSelceedFiles(files.size());
  // The tools work on every selected file: they are offered when there is one and none of them is
  // protected (a protected file is not read, so it has nothing to extract).
  const bool anyProtected = std::any_of(files.begin(), files.end(), [](const OriginalPDFFile* file) {
    return file->isOwnerPasswordProtected() || file->isUserPasswordProtected();
  });
  // For exactly one file the button is set in the branch for a single file below.
  if (files.size() != 1) setExportImagesButtonIsEnabled(!files.isEmpty() && !anyProtected);

  if (files.size() >= 2) {
    qint64 total = 0;
    for (OriginalPDFFile* file : files) {
      // A sum beyond the 64-bit range stays at the maximum instead of wrapping to a negative size.
      if (__builtin_add_overflow(total, file->fileSize(), &total)) total = std::numeric_limits<qint64>::max();
    }
    const QString sizeText = platform::byteCountString(total);
    setFileSizeTextField(sizeText.isNull() ? none : sizeText);
    auto aggregation = std::make_shared<InspectorAggregation>();
    // Set to the full number before the first load starts; counting up along the way would let an
    // early answer reach zero and publish partial totals.
    aggregation->remainingFileCount = files.size();
    // Ties the totals to this refresh, so answers that arrive after a newer one are recognised as
    // stale.
    aggregation->refresh = m_refresh;
    for (OriginalPDFFile* file : files) {
      raiseNumberOfPropertyFetshes();
      file->loadDocumentInfoForMultipleFiles(aggregation, this, formatter);
    }
  } else if (!files.isEmpty()) {
    OriginalPDFFile* file = files.first();
    setFileNameTextField(file->title());
    setFileSizeTextField(file->fileSizeString());
    const auto dateText = [&](const std::optional<QDateTime>& date) {
      return date ? locale.toString(*date, QLocale::ShortFormat) : none;
    };
    setModificationDateTextField(dateText(file->pdfModificationDate()));
    setCreationDateTextField(dateText(file->pdfCreationDate()));
    // Raised before the call, because the answer lowers the counter again. applyDocumentInfo() and
    // publishImageStatistics() each take back one count.
    raiseNumberOfPropertyFetshes();
    file->loadDocumentInfo(this);
    setExportImagesButtonIsEnabled(!file->isOwnerPasswordProtected() && !file->isUserPasswordProtected());
    setImageCountTextField(none);
    raiseNumberOfPropertyFetshes();
    file->loadImageResolutionInfo(this, formatter);
  }
  lowerNumberOfPropertyFetshes();
}

void InspectorProperties::applyDocumentInfo(qint32 pageCount, const std::optional<QString>& author,
                                            const std::optional<QString>& title,
                                            const std::optional<QString>& subject,
                                            const std::optional<QString>& keywords,
                                            const std::optional<QString>& creator,
                                            const std::optional<QString>& producer, qint64 annotationCount,
                                            quint64 refresh) {
  // A stale answer returns without lowering the counter: the newer refresh has already cleared it,
  // and the counts in it now belong to that refresh.
  if (refresh != m_refresh) return;
  const QString none = QStringLiteral("-");
  setContentCreatorTextField(creator.value_or(none));
  setPageCountTextField(decimal(pageCount));
  setPdfProducerTextField(producer.value_or(none));
  setTitleTextField(title.value_or(none));
  setAuthorNameTextField(author.value_or(none));
  setSubjectTextField(subject.value_or(none));
  setKeywordsTextField(keywords.value_or(none));
  setAnnotationCountTextField(decimal(annotationCount));
  lowerNumberOfPropertyFetshes();
}

// First stage for several files: adds one file's page and annotation counts to the totals. The
// answer that brings remainingFileCount to zero publishes them and starts the image stage.
void InspectorProperties::collectPageAndAnnotationCounts(
    qint32 pageCount, qint64 annotationCount, const std::shared_ptr<InspectorAggregation>& aggregation,
    const NumberFormatter& formatter) {
  if (!aggregation || aggregation->refresh != m_refresh) return;
  InspectorAggregation& cells = *aggregation;
  cells.remainingFileCount -= 1;
  // 32-bit page total, wrapping as the cell's width does, without overflow in signed arithmetic.
  cells.pageCountTotal =
      static_cast<qint32>(static_cast<quint32>(cells.pageCountTotal) + static_cast<quint32>(pageCount));
  // The annotation total stops at the 64-bit maximum on overflow, unlike the page total, which
  // wraps.
  if (__builtin_add_overflow(cells.annotationCountTotal, annotationCount, &cells.annotationCountTotal))
    cells.annotationCountTotal = std::numeric_limits<qint64>::max();
  if (cells.remainingFileCount == 0) {
    setPageCountTextField(decimal(cells.pageCountTotal));
    setAnnotationCountTextField(decimal(cells.annotationCountTotal));
    // Started before this answer's own count is lowered, so the counter does not drop to zero
    // between the two stages.
    startImageStage(aggregation, formatter);
  }
  lowerNumberOfPropertyFetshes();
}

void InspectorProperties::startImageStage(const std::shared_ptr<InspectorAggregation>& aggregation,
                                          const NumberFormatter& formatter) {
  // The selection as it is now. The stage waits for exactly the files it asks, so a selection that
  // changed since the refresh can neither stall it nor publish it early.
  const QList<OriginalPDFFile*> files = selection();
  InspectorAggregation& cells = *aggregation;
  // The cells of the first stage are reused. The file count must be complete before the loop,
  // since files with cached figures report from inside it and would otherwise finish the stage
  // early.
  cells.remainingFileCount = files.size();
  cells.imageStageFileCount = files.size();
  cells.imageCountTotal = 0;
  cells.resolutionSum = 0;
  cells.minimumResolution = kNoMinimum;
  cells.maximumResolution = kNoMaximum;
  QPointer<InspectorProperties> self(this);
  for (OriginalPDFFile* file : files) {
    raiseNumberOfPropertyFetshes();
    // Every file reports exactly once by one of three ways: cached figures at once, an unprotected
    // file after its image list is read, and a protected file at once with no figures. Without
    // that last report the stage would never reach zero.
    if (file->hasCachedImageFigures()) {
      accumulateImageStatistics(file->averageResoulution(), file->minResolution(), file->maxResolution(),
                                file->numberOfImages().value_or(0), aggregation, formatter);
    } else if (!file->isUserPasswordProtected() && !file->isOwnerPasswordProtected()) {
      // The callback holds the aggregation and a copy of the formatter, so both outlive this call;
      // the QPointer covers the inspector itself.
      file->createAndReadImageList([self, aggregation, formatter](const ImageListFigures& figures) {
        if (!self) return;
        self->accumulateImageStatistics(figures.averageResolution, figures.minimumResolution,
                                        figures.maximumResolution, figures.numberOfImages, aggregation,
                                        formatter);
      });
    } else {
      accumulateImageStatistics(std::nullopt, std::nullopt, std::nullopt, 0, aggregation, formatter);
    }
  }
}

// Second stage for several files: merges one file's image figures into the totals and publishes
// them when the last file has reported.
void InspectorProperties::accumulateImageStatistics(std::optional<float> average,
                                                    std::optional<float> minimum,
                                                    std::optional<float> maximum, qint64 imageCount,
                                                    const std::shared_ptr<InspectorAggregation>& aggregation,
                                                    const NumberFormatter& formatter) {
  // Stale answers are dropped without lowering the counter, for the same reason as in
  // applyDocumentInfo().
  if (!aggregation || aggregation->refresh != m_refresh) return;
  InspectorAggregation& cells = *aggregation;
  cells.remainingFileCount -= 1;
  if (__builtin_add_overflow(cells.imageCountTotal, imageCount, &cells.imageCountTotal))
    cells.imageCountTotal = std::numeric_limits<qint64>::max();
  // A file without an average adds 0 here but still counts in the divisor.
  cells.resolutionSum += average.value_or(0);
  if (minimum && cells.minimumResolution > *minimum) cells.minimumResolution = *minimum;
  if (maximum && *maximum > cells.maximumResolution) cells.maximumResolution = *maximum;
  if (cells.remainingFileCount == 0) {
    setImageCountTextField(decimal(cells.imageCountTotal));
    // The mean of the per-file averages over every file of the stage, those without images too.
    const float divisor = static_cast<float>(cells.imageStageFileCount);
    // With one file averaging 300 dpi and one without images, 300 / 2 gives 150 dpi.
    const float meanResolution = divisor > 0 ? cells.resolutionSum / divisor : 0;
    setAverageImageResolutionTextField(dpiText(meanResolution, formatter));
    setMinImageResolutionTextField(cells.minimumResolution == kNoMinimum
                                       ? QStringLiteral("-")
                                       : dpiText(cells.minimumResolution, formatter));
    setMaxImageResolutionTextField(cells.maximumResolution == kNoMaximum
                                       ? QStringLiteral("-")
                                       : dpiText(cells.maximumResolution, formatter));
  }
  lowerNumberOfPropertyFetshes();
}

void InspectorProperties::publishImageStatistics(std::optional<float> average, std::optional<float> minimum,
                                                 std::optional<float> maximum, qint64 imageCount,
                                                 const NumberFormatter& formatter, quint64 refresh) {
  // Answers for a single file come here; one from an earlier refresh must leave fields and counter
  // alone.
  if (refresh != m_refresh) return;
  setImageCountTextField(decimal(imageCount));
  // A missing figure leaves the dash that fetchProperties() put in the field.
  if (average) setAverageImageResolutionTextField(dpiText(*average, formatter));
  if (minimum) setMinImageResolutionTextField(dpiText(*minimum, formatter));
  if (maximum) setMaxImageResolutionTextField(dpiText(*maximum, formatter));
  lowerNumberOfPropertyFetshes();
}

}  // namespace model
