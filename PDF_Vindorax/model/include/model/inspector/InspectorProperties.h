// The metadata inspector's shared model: the texts it shows for the selected originals, the
// state of its tool buttons and its count of reads in progress, with the handlers through which the
// originals' document loaders answer.
#pragma once

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace model {

class OriginalPDFFile;

// The inspector's number style for resolutions: at most one fraction digit, rounded half to
// even, no grouping, the locale's decimal separator ("150.2", "300").
struct NumberFormatter {
  QLocale locale;
  QString string(double value) const;
};

// The shared cells of one refresh of several files; they travel unchanged through the loaders to
// the handlers. Main thread only.
struct InspectorAggregation {
  qint64 remainingFileCount = 0;
  qint32 pageCountTotal = 0;
  qint64 annotationCountTotal = 0;
  qint64 imageCountTotal = 0;
  float resolutionSum = 0;
  float minimumResolution = 9999999;
  float maximumResolution = -9999999;
  qint64 imageStageFileCount = 0;  // the files whose figures the image stage waits for
  quint64 refresh = 0;             // the refresh that made the cells
};

// One instance per process (shared()); every field is changed on the main thread only, and each
// change is announced by its signal. The string "-" stands for no value.
class InspectorProperties : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString fileNameTextField READ fileNameTextField WRITE setFileNameTextField NOTIFY
                 fileNameTextFieldChanged)
  Q_PROPERTY(QString fileSizeTextField READ fileSizeTextField WRITE setFileSizeTextField NOTIFY
                 fileSizeTextFieldChanged)
  Q_PROPERTY(QString contentCreatorTextField READ contentCreatorTextField WRITE setContentCreatorTextField
                 NOTIFY contentCreatorTextFieldChanged)
  Q_PROPERTY(QString pageCountTextField READ pageCountTextField WRITE setPageCountTextField NOTIFY
                 pageCountTextFieldChanged)
  Q_PROPERTY(QString imageCountTextField READ imageCountTextField WRITE setImageCountTextField NOTIFY
                 imageCountTextFieldChanged)
  Q_PROPERTY(QString annotationCountTextField READ annotationCountTextField WRITE setAnnotationCountTextField
                 NOTIFY annotationCountTextFieldChanged)
  Q_PROPERTY(QString titleTextField READ titleTextField WRITE setTitleTextField NOTIFY titleTextFieldChanged)
  Q_PROPERTY(
      QString subjectTextField READ subjectTextField WRITE setSubjectTextField NOTIFY subjectTextFieldChanged)
  Q_PROPERTY(QString keywordsTextField READ keywordsTextField WRITE setKeywordsTextField NOTIFY
                 keywordsTextFieldChanged)
  Q_PROPERTY(QString authorNameTextField READ authorNameTextField WRITE setAuthorNameTextField NOTIFY
                 authorNameTextFieldChanged)
  Q_PROPERTY(QString pdfProducerTextField READ pdfProducerTextField WRITE setPdfProducerTextField NOTIFY
                 pdfProducerTextFieldChanged)
  Q_PROPERTY(QString modificationDateTextField READ modificationDateTextField WRITE
                 setModificationDateTextField NOTIFY modificationDateTextFieldChanged)
  Q_PROPERTY(QString creationDateTextField READ creationDateTextField WRITE setCreationDateTextField NOTIFY
                 creationDateTextFieldChanged)
  Q_PROPERTY(QString averageImageResolutionTextField READ averageImageResolutionTextField WRITE
                 setAverageImageResolutionTextField NOTIFY averageImageResolutionTextFieldChanged)
  Q_PROPERTY(QString minImageResolutionTextField READ minImageResolutionTextField WRITE
                 setMinImageResolutionTextField NOTIFY minImageResolutionTextFieldChanged)
  Q_PROPERTY(QString maxImageResolutionTextField READ maxImageResolutionTextField WRITE
                 setMaxImageResolutionTextField NOTIFY maxImageResolutionTextFieldChanged)
  Q_PROPERTY(bool exportImagesButtonIsEnabled READ exportImagesButtonIsEnabled WRITE
                 setExportImagesButtonIsEnabled NOTIFY exportImagesButtonIsEnabledChanged)
  // Reads in progress: refreshes and loader requests not yet answered (sic).
  Q_PROPERTY(
      qint64 numberOfPropertyFetshes READ numberOfPropertyFetshes NOTIFY numberOfPropertyFetshesChanged)
  // Files the last refresh found selected (sic).
  Q_PROPERTY(qint64 numberOfSelceedFiles READ numberOfSelceedFiles NOTIFY numberOfSelceedFilesChanged)

 public:
  using SelectionProvider = std::function<QList<OriginalPDFFile*>()>;

  // The instance of the process, made on first use.
  static InspectorProperties& shared();
  explicit InspectorProperties(QObject* parent = nullptr);

  // Where the refresh finds the selected originals (the file list's target objects); without
  // one the selection is empty.
  void setSelectionProvider(SelectionProvider provider) { m_selectionProvider = std::move(provider); }

  // Recomputes the whole model from the current selection, asking the originals for what is
  // missing; their answers arrive through the four handlers below. A refresh supersedes the
  // earlier ones: answers to their requests are dropped when they arrive (they neither write a
  // field nor count as reads in progress), so the fields and the count always belong to the
  // selection of the latest refresh.
  void fetchProperties();
  // The number of the latest refresh; a loader hands it back with its answer.
  quint64 currentRefresh() const { return m_refresh; }

  // One file, document information, answering the request of refresh.
  void applyDocumentInfo(qint32 pageCount, const std::optional<QString>& author,
                         const std::optional<QString>& title, const std::optional<QString>& subject,
                         const std::optional<QString>& keywords, const std::optional<QString>& creator,
                         const std::optional<QString>& producer, qint64 annotationCount, quint64 refresh);
  // One of several files, document information.
  void collectPageAndAnnotationCounts(qint32 pageCount, qint64 annotationCount,
                                      const std::shared_ptr<InspectorAggregation>& aggregation,
                                      const NumberFormatter& formatter);
  // One of several files, image figures.
  void accumulateImageStatistics(std::optional<float> average, std::optional<float> minimum,
                                 std::optional<float> maximum, qint64 imageCount,
                                 const std::shared_ptr<InspectorAggregation>& aggregation,
                                 const NumberFormatter& formatter);
  // One file, image figures, answering the request of refresh.
  void publishImageStatistics(std::optional<float> average, std::optional<float> minimum,
                              std::optional<float> maximum, qint64 imageCount,
                              const NumberFormatter& formatter, quint64 refresh);

  QString fileNameTextField() const { return m_fileNameTextField; }
  void setFileNameTextField(const QString& text) {
    assign(m_fileNameTextField, text, &InspectorProperties::fileNameTextFieldChanged);
  }
  QString fileSizeTextField() const { return m_fileSizeTextField; }
  void setFileSizeTextField(const QString& text) {
    assign(m_fileSizeTextField, text, &InspectorProperties::fileSizeTextFieldChanged);
  }
  QString contentCreatorTextField() const { return m_contentCreatorTextField; }
  void setContentCreatorTextField(const QString& text) {
    assign(m_contentCreatorTextField, text, &InspectorProperties::contentCreatorTextFieldChanged);
  }
  QString pageCountTextField() const { return m_pageCountTextField; }
  void setPageCountTextField(const QString& text) {
    assign(m_pageCountTextField, text, &InspectorProperties::pageCountTextFieldChanged);
  }
  QString imageCountTextField() const { return m_imageCountTextField; }
  void setImageCountTextField(const QString& text) {
    assign(m_imageCountTextField, text, &InspectorProperties::imageCountTextFieldChanged);
  }
  QString annotationCountTextField() const { return m_annotationCountTextField; }
  void setAnnotationCountTextField(const QString& text) {
    assign(m_annotationCountTextField, text, &InspectorProperties::annotationCountTextFieldChanged);
  }
  QString titleTextField() const { return m_titleTextField; }
  void setTitleTextField(const QString& text) {
    assign(m_titleTextField, text, &InspectorProperties::titleTextFieldChanged);
  }
  QString subjectTextField() const { return m_subjectTextField; }
  void setSubjectTextField(const QString& text) {
    assign(m_subjectTextField, text, &InspectorProperties::subjectTextFieldChanged);
  }
  QString keywordsTextField() const { return m_keywordsTextField; }
  void setKeywordsTextField(const QString& text) {
    assign(m_keywordsTextField, text, &InspectorProperties::keywordsTextFieldChanged);
  }
  QString authorNameTextField() const { return m_authorNameTextField; }
  void setAuthorNameTextField(const QString& text) {
    assign(m_authorNameTextField, text, &InspectorProperties::authorNameTextFieldChanged);
  }
  QString pdfProducerTextField() const { return m_pdfProducerTextField; }
  void setPdfProducerTextField(const QString& text) {
    assign(m_pdfProducerTextField, text, &InspectorProperties::pdfProducerTextFieldChanged);
  }
  QString modificationDateTextField() const { return m_modificationDateTextField; }
  void setModificationDateTextField(const QString& text) {
    assign(m_modificationDateTextField, text, &InspectorProperties::modificationDateTextFieldChanged);
  }
  QString creationDateTextField() const { return m_creationDateTextField; }
  void setCreationDateTextField(const QString& text) {
    assign(m_creationDateTextField, text, &InspectorProperties::creationDateTextFieldChanged);
  }
  QString averageImageResolutionTextField() const { return m_averageImageResolutionTextField; }
  void setAverageImageResolutionTextField(const QString& text) {
    assign(m_averageImageResolutionTextField, text,
           &InspectorProperties::averageImageResolutionTextFieldChanged);
  }
  QString minImageResolutionTextField() const { return m_minImageResolutionTextField; }
  void setMinImageResolutionTextField(const QString& text) {
    assign(m_minImageResolutionTextField, text, &InspectorProperties::minImageResolutionTextFieldChanged);
  }
  QString maxImageResolutionTextField() const { return m_maxImageResolutionTextField; }
  void setMaxImageResolutionTextField(const QString& text) {
    assign(m_maxImageResolutionTextField, text, &InspectorProperties::maxImageResolutionTextFieldChanged);
  }
  bool exportImagesButtonIsEnabled() const { return m_exportImagesButtonIsEnabled; }
  void setExportImagesButtonIsEnabled(bool enabled);
  qint64 numberOfPropertyFetshes() const { return m_numberOfPropertyFetshes; }
  qint64 numberOfSelceedFiles() const { return m_numberOfSelceedFiles; }
  void raiseNumberOfPropertyFetshes();
  void lowerNumberOfPropertyFetshes();

  // The inspector's formatter for a refresh.
  static NumberFormatter makeNumberFormatter();
  // "%@ dpi" with the formatted value.
  static QString dpiText(float value, const NumberFormatter& formatter);

 Q_SIGNALS:
  void fileNameTextFieldChanged();
  void fileSizeTextFieldChanged();
  void contentCreatorTextFieldChanged();
  void pageCountTextFieldChanged();
  void imageCountTextFieldChanged();
  void annotationCountTextFieldChanged();
  void titleTextFieldChanged();
  void subjectTextFieldChanged();
  void keywordsTextFieldChanged();
  void authorNameTextFieldChanged();
  void pdfProducerTextFieldChanged();
  void modificationDateTextFieldChanged();
  void creationDateTextFieldChanged();
  void averageImageResolutionTextFieldChanged();
  void minImageResolutionTextFieldChanged();
  void maxImageResolutionTextFieldChanged();
  void exportImagesButtonIsEnabledChanged();
  void numberOfPropertyFetshesChanged();
  void numberOfSelceedFilesChanged();

 private:
  void assign(QString& field, const QString& text, void (InspectorProperties::*changed)());
  void setNumberOfSelceedFiles(qint64 count);
  // Forgets the reads of superseded refreshes.
  void clearNumberOfPropertyFetshes();
  QList<OriginalPDFFile*> selection() const;
  void startImageStage(const std::shared_ptr<InspectorAggregation>& aggregation,
                       const NumberFormatter& formatter);

  QString m_fileNameTextField = QStringLiteral("-");
  QString m_fileSizeTextField = QStringLiteral("-");
  QString m_contentCreatorTextField = QStringLiteral("-");
  QString m_pageCountTextField = QStringLiteral("-");
  QString m_imageCountTextField = QStringLiteral("-");
  QString m_annotationCountTextField = QStringLiteral("-");
  QString m_titleTextField = QStringLiteral("-");
  QString m_subjectTextField = QStringLiteral("-");
  QString m_keywordsTextField = QStringLiteral("-");
  QString m_authorNameTextField = QStringLiteral("-");
  QString m_pdfProducerTextField = QStringLiteral("-");
  QString m_modificationDateTextField = QStringLiteral("-");
  QString m_creationDateTextField = QStringLiteral("-");
  QString m_averageImageResolutionTextField = QStringLiteral("-");
  QString m_minImageResolutionTextField = QStringLiteral("-");
  QString m_maxImageResolutionTextField = QStringLiteral("-");
  bool m_exportImagesButtonIsEnabled = false;
  qint64 m_numberOfPropertyFetshes = 0;
  qint64 m_numberOfSelceedFiles = 0;
  quint64 m_refresh = 0;
  SelectionProvider m_selectionProvider;
};

}  // namespace model
