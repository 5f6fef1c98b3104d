/*
 * Runs the sheet that turns the first selected PDF into one made of page pictures and saves it.
 * Showing the sheet loads the settings and makes it ready; Convert starts a BitmapConversionJob,
 * whose signals lead through the states converting and compressing to a save panel, or back to
 * ready with an alert. The chosen place goes to saveResult(), which closes the sheet on success.
 * Panels and alerts answer through callbacks that may come late, so each one that acts on the
 * sheet first checks that it is still in the same showing.
 */
#include "stages/ConvertToBitmapViewController.h"

#include "shell/Prompter.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>
#include <model/tools/BitmapConversionJob.h>

#include <platform/FileOperations.h>
#include <platform/Log.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QUuid>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace stages {

namespace {

// The proposed resolutions; any other from 36 to 1200 dpi may be typed.
constexpr int kResolutions[] = {72, 96, 150, 200, 300, 400, 600};
// Used twice: by the validator of the field, and again before a typed value is stored, because the
// validator lets unfinished input stand.
constexpr int kMinimumResolution = 36;
constexpr int kMaximumResolution = 1200;
// The quality slider in percent, in steps of 5.
constexpr int kMinimumQuality = 10;
// The slider counts in these steps, so its positions run from 2 (10 %) to 20 (100 %).
constexpr int kQualityStep = 5;
constexpr int kSheetWidth = 480;

// What became of the file at the destination.
struct Replaced {
  bool ok = false;
  bool trashRefused = false;  // it could not go to the Trash and is still there
  // Filled for both kinds of failure, for the log and the alert; empty on success.
  QString error;
};

// Puts the result at destination: the result is first copied beside the destination under a
// hidden name, then an existing file goes to the Trash (or is replaced by the rename), then the
// copy is renamed over the name. A failure leaves the destination and the result as they were.
Replaced replaceDestination(const QString& result, const QString& destination, bool moveReplacedFileToTrash) {
  // The copy must be in the destination's own folder, because a rename works only within one file
  // system. For out.pdf it is called .out.pdf, then a new UUID, then .part, so it cannot collide
  // with another save's copy.
  const QFileInfo target(destination);
  const QString staged =
      QDir(target.absolutePath())
          .filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part"));
  const platform::Result<> copied = platform::copyKeepingDates(result, staged);
  if (!copied) return {false, false, copied.error};
  // The old file is touched only once the copy is complete, so a full disk or an unreadable result
  // shows up before anything is moved.
  if (target.exists() && moveReplacedFileToTrash) {
    const platform::Result<> trashed = platform::moveToTrash(destination);
    if (!trashed) {
      QFile::remove(staged);
      return {false, true, trashed.error};
    }
  }
  // On POSIX systems std::rename() replaces an existing file in one step, which QFile::rename()
  // refuses to do. Without the Trash, this is what removes the old file.
  if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(destination).constData()) != 0) {
    // errno is read before the clean-up, which may change it.
    const QString error = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(staged);
    return {false, false, error};
  }
  // The result is deleted only when its copy is in place; after a failure it is still there for
  // another try.
  QFile::remove(result);
  return {true, false, QString()};
}

}  // namespace

ConvertToBitmapViewController::ConvertToBitmapViewController(
    model::FilesArrayController* filesArrayController, shell::Prompter* prompter,
    std::shared_ptr<model::BitmapConversionEngine> engine, QWidget* parent)
    : QDialog(parent),
      m_filesArrayController(filesArrayController),
      m_prompter(prompter),
      m_engine(std::move(engine)) {
  // The file list and the prompter are held as plain pointers, so both have to outlive the sheet;
  // the engine is shared. The assertion is checked in debug builds only.
  Q_ASSERT_X(m_filesArrayController && m_prompter && m_engine, "ConvertToBitmapViewController",
             "the sheet needs the file list, the prompter and the engine");
  setObjectName(QStringLiteral("ConvertToBitmap"));
  setWindowTitle(tr("Convert to Bitmap PDF"));
  setWindowModality(Qt::WindowModal);

  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(tr("Convert to Bitmap PDF"), this);
  QFont headingFont = heading->font();
  headingFont.setBold(true);
  headingFont.setPointSizeF(headingFont.pointSizeF() + 2);
  heading->setFont(headingFont);
  layout->addWidget(heading);
  m_explanation = new QLabel(this);
  m_explanation->setWordWrap(true);
  m_explanation->setTextFormat(Qt::PlainText);
  layout->addWidget(m_explanation);
  layout->addSpacing(8);

  auto* form = new QFormLayout;
  m_imageResolutionComboBox = new QComboBox(this);
  m_imageResolutionComboBox->setObjectName(QStringLiteral("imageResolutionComboBox"));
  m_imageResolutionComboBox->setEditable(true);
  // A typed resolution is used but does not join the list of proposals.
  m_imageResolutionComboBox->setInsertPolicy(QComboBox::NoInsert);
  for (int resolution : kResolutions) m_imageResolutionComboBox->addItem(QString::number(resolution));
  m_imageResolutionComboBox->lineEdit()->setValidator(
      new QIntValidator(kMinimumResolution, kMaximumResolution, m_imageResolutionComboBox));
  auto* resolutionRow = new QHBoxLayout;
  resolutionRow->addWidget(m_imageResolutionComboBox);
  resolutionRow->addWidget(new QLabel(tr("dpi"), this));
  resolutionRow->addStretch(1);
  auto* resolutionLabel = new QLabel(tr("&Resolution:"), this);
  resolutionLabel->setBuddy(m_imageResolutionComboBox);
  form->addRow(resolutionLabel, resolutionRow);

  m_imageQualitySlider = new QSlider(Qt::Horizontal, this);
  m_imageQualitySlider->setObjectName(QStringLiteral("imageQualitySlider"));
  m_imageQualitySlider->setRange(kMinimumQuality / kQualityStep, 100 / kQualityStep);
  // A page step moves the quality by 10 percent.
  m_imageQualitySlider->setPageStep(2);
  m_imageQualitySlider->setTickPosition(QSlider::TicksBelow);
  m_imageQualityText = new QLabel(this);
  // Room for the widest text is kept, so the slider does not change its length while it is dragged
  // from 95 % to 100 %.
  m_imageQualityText->setMinimumWidth(
      m_imageQualityText->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
  auto* qualityRow = new QHBoxLayout;
  auto* smaller = new QLabel(tr("Smaller"), this);
  auto* better = new QLabel(tr("Better"), this);
  smaller->setForegroundRole(QPalette::PlaceholderText);
  better->setForegroundRole(QPalette::PlaceholderText);
  qualityRow->addWidget(smaller);
  qualityRow->addWidget(m_imageQualitySlider, 1);
  qualityRow->addWidget(better);
  qualityRow->addWidget(m_imageQualityText);
  auto* qualityLabel = new QLabel(tr("Image &quality:"), this);
  qualityLabel->setBuddy(m_imageQualitySlider);
  form->addRow(qualityLabel, qualityRow);
  layout->addLayout(form);
  layout->addSpacing(8);

  m_progressIndicator = new QProgressBar(this);
  m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
  m_progressIndicator->setTextVisible(false);
  // Shown while the sheet works; its place is kept meanwhile.
  QSizePolicy keepPlace = m_progressIndicator->sizePolicy();
  keepPlace.setRetainSizeWhenHidden(true);
  m_progressIndicator->setSizePolicy(keepPlace);
  layout->addWidget(m_progressIndicator);
  m_progressText = new QLabel(this);
  m_progressText->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(m_progressText);
  layout->addStretch(1);

  auto* buttons = new QDialogButtonBox(this);
  m_closeButton = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
  m_convertButton = buttons->addButton(tr("Convert"), QDialogButtonBox::AcceptRole);
  m_convertButton->setObjectName(QStringLiteral("convertButton"));
  m_convertButton->setDefault(true);
  layout->addWidget(buttons);
  // The width is fixed so that the height worked out for it in appeared() stays right.
  setFixedWidth(kSheetWidth);
  // Closing goes through hideEvent() to disappeared(), which also stops a running conversion.
  connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_convertButton, &QPushButton::clicked, this,
          &ConvertToBitmapViewController::convertPageContentToBitmap);

  // The controls set the settings; the conversion reads the settings.
  connect(m_imageQualitySlider, &QSlider::valueChanged, this, [this](int step) {
    m_imageQualityText->setText(tr("%1 %").arg(step * kQualityStep));
    // Position 15 is shown as 75 % and stored as 0.75.
    model::Settings().setConvertToBitmapImageQuality(step * kQualityStep / 100.0);
  });
  // Called for each keystroke: on the way to 300, the texts 3 and 30 are below the minimum and are
  // skipped, and only 300 is stored. Empty or out-of-range text leaves the last valid setting in
  // place.
  connect(m_imageResolutionComboBox, &QComboBox::currentTextChanged, this, [](const QString& text) {
    bool ok = false;
    const int resolution = text.toInt(&ok);
    if (ok && resolution >= kMinimumResolution && resolution <= kMaximumResolution)
      model::Settings().setConvertToBitmapImageResolution(resolution);
  });
}

// A sheet destroyed while shown does not get to disappeared(), since the base destructor no longer
// reaches this class's hideEvent(). The observer captures this and must not stay registered. After
// a normal close it is already reset and nothing happens here.
ConvertToBitmapViewController::~ConvertToBitmapViewController() {
  if (m_completedAddingFilesToArrayControllerObserver)
    platform::NotificationCenter::defaultCenter().removeObserver(
        *m_completedAddingFilesToArrayControllerObserver);
}

void ConvertToBitmapViewController::present() {
  // Returns at once; the outcome arrives through signals and callbacks.
  open();
}

void ConvertToBitmapViewController::showEvent(QShowEvent* event) {
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. They must not reset the controls under a running conversion. appeared() comes first,
  // so the size is settled when QDialog handles the show.
  if (!event->spontaneous() && !m_shown) appeared();
  QDialog::showEvent(event);
}

void ConvertToBitmapViewController::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Minimising is no reason to stop the work, so only a hide by the program counts.
  if (!event->spontaneous() && m_shown) disappeared();
}

void ConvertToBitmapViewController::appeared() {
  m_shown = true;
  // Numbers the showings. A panel opened in showing 3 and answered in showing 4 is recognised by
  // it and ignored.
  ++m_presentation;
  loadSettings();
  const QList<model::OriginalPDFFile*> selected = m_filesArrayController->selectedFiles();
  m_explanation->setText(
      tr("Every page of “%1” becomes a picture. Text and drawings are not kept as such: the result looks "
         "like the original, but its text can no longer be searched, copied or edited.")
          .arg(selected.isEmpty() ? QString() : selected.first()->fullTitle()));
  makeControlsReady();
  // The explanation's height follows its text at the sheet's width.
  const int height = heightForWidth(kSheetWidth);
  // heightForWidth() gives -1 when the layout has no height that depends on width; the size hint
  // serves then.
  setMinimumHeight(height > 0 ? height : sizeHint().height());
  resize(kSheetWidth, minimumHeight());
  // The observer exists only while the sheet is shown: disappeared() takes it away again, and the
  // next showing registers a new one.
  m_completedAddingFilesToArrayControllerObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(model::RVCompletedAddingFilesToArrayController), this,
      [this](QObject*) { reject(); });
}

void ConvertToBitmapViewController::disappeared() {
  // Cleared before the panels below are rejected, because rejecting one may call its reply
  // straight away. The reply then sees that the sheet is gone and does not make the controls ready
  // again.
  m_shown = false;
  if (m_completedAddingFilesToArrayControllerObserver) {
    platform::NotificationCenter::defaultCenter().removeObserver(
        *m_completedAddingFilesToArrayControllerObserver);
    m_completedAddingFilesToArrayControllerObserver.reset();
  }
  // A conversion still running stops, its files go, and a panel still open closes unanswered.
  if (m_job) {
    // deleteLater() is needed because the job may be further up the call stack: if the save panel
    // answers at once, the job's finished signal leads through saveResult() and accept() to here.
    m_job->stop();
    m_job->deleteLater();
  }
  for (QDialog* panel : findChildren<QDialog*>())
    if (panel->isVisible()) panel->reject();
  // Comes last, so listeners hear of the close when the job and the panels have been dealt with.
  setState(State::closed);
}

void ConvertToBitmapViewController::loadSettings() {
  const model::Settings settings;
  // Without the blockers, showing the settings would write them back rounded: a stored quality of
  // 0.77 gives position 15 and would be saved as 0.75 merely by opening the sheet.
  const QSignalBlocker blockQuality(m_imageQualitySlider);
  const QSignalBlocker blockResolution(m_imageResolutionComboBox);
  // Rounded, not cut off: 0.35 as a float is slightly below 0.35 and gives 6.9999999, which a
  // plain cast would turn into 6 (30 %) instead of 7 (35 %).
  const int step =
      int(std::lround(double(float(settings.ConvertToBitmapImageQuality())) * 100 / kQualityStep));
  m_imageQualitySlider->setValue(step);
  // The slider's signal is blocked, so the text is set here. It is read back from the slider
  // because setValue() clamps: a stored 0.05 gives position 1, becomes 2 and is shown as 10 %.
  m_imageQualityText->setText(tr("%1 %").arg(m_imageQualitySlider->value() * kQualityStep));
  m_imageResolutionComboBox->setEditText(QString::number(settings.ConvertToBitmapImageResolution()));
}

void ConvertToBitmapViewController::setControlsEnabled(bool enabled) {
  // The Close button is left out on purpose of all this: it has to work during a conversion, as
  // the way to stop it.
  m_convertButton->setEnabled(enabled);
  m_imageQualitySlider->setEnabled(enabled);
  m_imageResolutionComboBox->setEnabled(enabled);
}

void ConvertToBitmapViewController::setState(State state) {
  // Repeated calls with the same state are silent, so listeners hear of real changes only. The
  // member is set before the signal, so it already holds the new state when they run.
  if (m_state == state) return;
  m_state = state;
  Q_EMIT stateChanged(state);
}

void ConvertToBitmapViewController::makeControlsReady() {
  // Also ends the busy display, which showCompressing() switches on with the range 0 to 0.
  m_progressIndicator->setRange(0, 1);
  m_progressIndicator->setValue(0);
  m_progressIndicator->hide();
  m_progressText->clear();
  setControlsEnabled(true);
  // Follows the enabling, since a disabled button cannot take the focus.
  m_convertButton->setFocus();
  setState(State::ready);
}

void ConvertToBitmapViewController::convertPageContentToBitmap() {
  // A second request during converting or compressing is ignored. While a destination is being
  // chosen, a new conversion may begin, for instance with another resolution.
  if (m_state != State::ready && m_state != State::choosingDestination) return;
  const QList<model::OriginalPDFFile*> selected = m_filesArrayController->selectedFiles();
  if (selected.isEmpty()) return;
  // The job of an earlier conversion in this showing is still held, because its result was waiting
  // to be saved; the new conversion gives that up.
  if (m_job) {
    m_job->stop();
    m_job->deleteLater();
  }
  m_progressIndicator->setRange(0, 1);
  m_progressIndicator->setValue(0);
  m_progressIndicator->show();
  m_progressText->setText(tr("Rendering the pages…"));
  setControlsEnabled(false);
  setState(State::converting);

  auto* job = new model::BitmapConversionJob(selected.first(), m_engine, this);
  // The job is stored and all its signals are connected before start(), so a signal sent from
  // within start() would not be lost.
  m_job = job;
  connect(job, &model::BitmapConversionJob::compressing, this,
          &ConvertToBitmapViewController::showCompressing);
  connect(job, &model::BitmapConversionJob::finished, this,
          &ConvertToBitmapViewController::chooseDestination);
  connect(job, &model::BitmapConversionJob::failed, this,
          [this](model::BitmapConversionJob::Failure failure, const QString& detail) {
            // Only notSmaller brings its own advice; the other two pass on the job's detail.
            switch (failure) {
              case model::BitmapConversionJob::Failure::conversion:
                showFailure(tr("The file could not be converted to a bitmap PDF."), detail);
                break;
              case model::BitmapConversionJob::Failure::notSmaller:
                showFailure(tr("The bitmap PDF could not be made smaller."),
                            tr("Compressing the page pictures did not make the file smaller. Try a lower "
                               "resolution or image quality."));
                break;
              case model::BitmapConversionJob::Failure::compression:
                showFailure(tr("The bitmap PDF could not be compressed."), detail);
                break;
            }
          });
  job->start();
}

void ConvertToBitmapViewController::showCompressing() {
  m_progressIndicator->setValue(m_progressIndicator->maximum());
  m_progressIndicator->setRange(0, 0);  // busy
  m_progressText->setText(tr("Compressing the page pictures…"));
  setState(State::compressing);
}

void ConvertToBitmapViewController::showFailure(const QString& message, const QString& detail) {
  // The controls are usable again before the alert appears, since the prompter may answer at once
  // or much later.
  makeControlsReady();
  m_prompter->alert(this, {shell::AlertRequest::Style::warning, message, detail, {}, {}}, [](int, bool) {});
}

void ConvertToBitmapViewController::chooseDestination(const QString& resultPath) {
  makeControlsReady();
  // makeControlsReady() ends in ready, so this has to follow it; listeners hear both states. It
  // has to come before the panel, whose reply may run before savePanel() returns and looks at this
  // state.
  setState(State::choosingDestination);
  // Covers a sheet that was destroyed before the answer; the number below covers one that was
  // closed and shown again.
  QPointer<ConvertToBitmapViewController> self(this);
  const quint64 presentation = m_presentation;
  m_prompter->savePanel(this,
                        {tr("Save Bitmap PDF"), tr("Choose where the bitmap PDF is saved."), QString(),
                         tr("PDF files (*.pdf)"), QStringLiteral("pdf")},
                        [self, presentation, resultPath](const QUrl& chosen) {
                          // Closed meanwhile: the result is gone with its job.
                          if (!self || !self->m_shown || self->m_presentation != presentation) return;
                          // A cancelled panel gives an empty URL, and a place that is not a local
                          // file is treated the same way. The controls are reset only while the
                          // state is still choosingDestination, so a conversion started meanwhile
                          // keeps its progress display.
                          if (chosen.isEmpty() || !chosen.isLocalFile()) {
                            // The result stays; the sheet is ready to save or convert again.
                            if (self->m_state == State::choosingDestination) self->makeControlsReady();
                            return;
                          }
                          // The Trash setting is read when the answer comes, so a change made
                          // while the panel was open counts.
                          self->saveResult(resultPath, chosen.toLocalFile(),
                                           model::Settings().MoveReplacedFileToTrash());
                        });
}

void ConvertToBitmapViewController::saveResult(const QString& resultPath, const QString& destination,
                                               bool moveReplacedFileToTrash) {
  const Replaced replaced = replaceDestination(resultPath, destination, moveReplacedFileToTrash);
  if (replaced.ok) {
    // Closes the sheet and, through disappeared(), drops the job. This is fine only now that the
    // result has been copied to its destination.
    accept();
    return;
  }
  // After a failure the sheet stays open and ready, so the user can convert again or answer the
  // question below.
  makeControlsReady();
  if (replaced.trashRefused) {
    platform::log(QStringLiteral("WARNING: #h5r0I - ") + replaced.error);
    // The file stays unless the user lets it go for good.
    QPointer<ConvertToBitmapViewController> self(this);
    const quint64 presentation = m_presentation;
    m_prompter->alert(this,
                      {shell::AlertRequest::Style::warning,
                       tr("“%1” could not be moved to the Trash.").arg(QFileInfo(destination).fileName()),
                       replaced.error + QStringLiteral("\n\n") +
                           tr("Do you want to replace it anyway? It will be deleted immediately."),
                       {tr("Replace"), tr("Cancel")},
                       {},
                       1},
                      [self, presentation, resultPath, destination](int button, bool) {
                        if (!self || !self->m_shown || self->m_presentation != presentation) return;
                        // The number follows the order of the button list, so 0 is Replace. The
                        // second try passes false and does not use the Trash, so it cannot be
                        // refused by it again and the question is asked at most once per save. Any
                        // other answer leaves the existing file alone.
                        if (button == 0) self->saveResult(resultPath, destination, false);
                      });
    return;
  }
  // Reached when the copy or the rename failed: there is nothing to decide, so the user is only
  // told the reason.
  m_prompter->beep();
  platform::log(QStringLiteral("ERROR: #<hRq436t4 - ") + replaced.error);
  m_prompter->alert(this,
                    {shell::AlertRequest::Style::warning,
                     tr("The bitmap PDF could not be saved as “%1”.").arg(QFileInfo(destination).fileName()),
                     replaced.error,
                     {},
                     {}},
                    [](int, bool) {});
}

}  // namespace stages
