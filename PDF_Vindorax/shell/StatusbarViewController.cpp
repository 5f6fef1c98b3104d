#include "shell/StatusbarViewController.h"

#include "shell/AppDelegate.h"

#include <model/application/DockTile.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/filelist/StatusSummary.h>
#include <model/saving/FileWriter.h>

#include <platform/MainQueue.h>
#include <platform/NotificationCenter.h>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace shell {

namespace {
constexpr int kMostDots = 3;
constexpr int kBarHeight = 26;
}  // namespace

StatusbarViewController::StatusbarViewController(QWidget* parent)
    : PDFVindoraxViewController(parent),
      m_left(new QLabel(this)),
      m_centre(new QLabel(this)),
      m_importControls(new QWidget(this)),
      m_openProgress(new QProgressBar(m_importControls)),
      m_stopButton(new QToolButton(m_importControls)),
      m_writingProgress(new QProgressBar(this)) {
  setObjectName(QStringLiteral("StatusbarViewController"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 2, 10, 2);
  m_left->setObjectName(QStringLiteral("leftStatusTextField"));
  m_centre->setObjectName(QStringLiteral("centeredStatusTextField"));
  m_centre->setAlignment(Qt::AlignCenter);
  m_openProgress->setObjectName(QStringLiteral("openProgressIndicator"));
  m_openProgress->setTextVisible(false);
  m_openProgress->setFixedWidth(120);
  m_openProgress->setMaximumHeight(10);
  m_stopButton->setObjectName(QStringLiteral("stopButton"));
  m_stopButton->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
  m_stopButton->setText(tr("Stop"));
  m_stopButton->setToolTip(tr("Stop adding files"));
  m_stopButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_stopButton->setAutoRaise(true);
  m_writingProgress->setObjectName(QStringLiteral("writingProgressIndicator"));
  m_writingProgress->setTextVisible(false);
  m_writingProgress->setFixedWidth(80);
  m_writingProgress->setMaximumHeight(10);
  m_writingProgress->setToolTip(tr("Saving files"));
  auto* importLayout = new QHBoxLayout(m_importControls);
  importLayout->setContentsMargins(0, 0, 0, 0);
  importLayout->addWidget(m_openProgress);
  importLayout->addWidget(m_stopButton);
  m_importControls->installEventFilter(this);
  layout->addWidget(m_left, 1);
  layout->addWidget(m_centre, 1);
  auto* right = new QHBoxLayout;
  right->addStretch(1);
  right->addWidget(m_writingProgress);
  right->addWidget(m_importControls);
  layout->addLayout(right, 1);
  m_openProgress->hide();
  m_stopButton->hide();
  m_writingProgress->hide();
  connect(m_stopButton, &QToolButton::clicked, this, &StatusbarViewController::stopImportingFiles);
  if (AppDelegate* delegate = AppDelegate::shared())
    connect(delegate, &AppDelegate::writeProgressChanged, this,
            &StatusbarViewController::updateWritingProgress);
}

StatusbarViewController::~StatusbarViewController() {
  platform::NotificationCenter::defaultCenter().removeObservers(this);
}

QSize StatusbarViewController::sizeHint() const {
  return {QWidget::sizeHint().width(), kBarHeight};
}

void StatusbarViewController::viewDidAppear() {
  m_openProgress->hide();
  m_stopButton->hide();
  platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(QString::fromLatin1(model::RVCompressionStateHasChangedNotification), this,
                     [this](QObject*) { scheduleStatusUpdate(); });
  center.addObserver(QString::fromLatin1(model::RVCompletedAddingFilesToArrayController), this,
                     [this](QObject*) { scheduleStatusUpdate(); });
  // The adding progress moves with every file taken in.
  connect(filesArrayController(), &model::FilesArrayController::intakeProgressChanged, this,
          &StatusbarViewController::scheduleStatusUpdate, Qt::UniqueConnection);
  connect(filesArrayController(), &model::ExtendedArrayController::arrangedObjectsChanged, this,
          &StatusbarViewController::scheduleStatusUpdate, Qt::UniqueConnection);
  scheduleStatusUpdate();
}

void StatusbarViewController::viewDidDisappear() {
  platform::NotificationCenter::defaultCenter().removeObservers(this);
  disconnect(filesArrayController(), nullptr, this, nullptr);
  m_cursorIsOnLeftStatusText = false;
}

void StatusbarViewController::scheduleStatusUpdate() {
  platform::MainQueue::after(
      StatusDelay::recount, [this] { updateStatus(); }, this);
}

void StatusbarViewController::updateStatus() {
  model::FilesArrayController* files = filesArrayController();
  const model::StatusCounts counts = model::countStatus(files->files());
  files->setNumberOfFilesBeingCompressed(counts.compressing);
  m_centre->setText(model::centeredStatusText(counts));

  model::DockTile* tile = AppDelegate::shared() ? AppDelegate::shared()->dockTile() : nullptr;
  if (counts.compressing > 0 && !m_dockIconBadgeAnimationIsRunning) {
    m_dockIconBadgeAnimationIsRunning = true;
    stepDockBadge();
    advanceDockBadgeAnimation();
  } else if (counts.compressing == 0) {
    m_dockIconBadgeAnimationIsRunning = false;
    // Only the dots go; a mark set at launch stays.
    if (tile) tile->setActivity(QString());
  }

  const qint64 total = files->totalNumberOfFilesTryingToAdd();
  if (total != 0) {
    m_openProgress->setMaximum(int(total));
    m_openProgress->setValue(int(total - files->remainingFilesToAdd().size()));
    m_importControls->show();
    if (!m_pointerOnImportControls) m_openProgress->show();
  } else {
    m_openProgress->hide();
    m_stopButton->hide();
  }
  m_left->setText(model::leftStatusText(counts, m_cursorIsOnLeftStatusText
                                                    ? model::PointerOverStatusBar::yes
                                                    : model::PointerOverStatusBar::no));
}

void StatusbarViewController::advanceDockBadgeAnimation() {
  // One chain of steps at a time, however often the animation is started.
  if (m_badgeStepScheduled) return;
  m_badgeStepScheduled = true;
  platform::MainQueue::after(
      StatusDelay::badgeStep,
      [this] {
        m_badgeStepScheduled = false;
        if (!m_dockIconBadgeAnimationIsRunning) return;
        stepDockBadge();
        advanceDockBadgeAnimation();
      },
      this);
}

void StatusbarViewController::stepDockBadge() {
  m_numberOfDotsInBadgeAnimation =
      m_numberOfDotsInBadgeAnimation < kMostDots ? m_numberOfDotsInBadgeAnimation + 1 : 0;
  if (AppDelegate* delegate = AppDelegate::shared())
    delegate->dockTile()->setActivity(QString(std::max(1, m_numberOfDotsInBadgeAnimation), QLatin1Char('.')));
}

void StatusbarViewController::stopImportingFiles() {
  filesArrayController()->clearRemainingFilesToAdd();
  m_stopButton->show();
}

void StatusbarViewController::updateWritingProgress() {
  const AppDelegate* delegate = AppDelegate::shared();
  if (!delegate) return;
  // The writes in progress against what of them is written; the total since launch only grows.
  const qint64 toWrite = delegate->fileWriter()->bytesOfWritesInProgress();
  m_writingProgress->setVisible(delegate->numberOfFilesBeingWritten() > 0);
  // Byte counts scaled into the progress bar's int range.
  const qint64 scale = std::max<qint64>(1, toWrite / 1000000);
  m_writingProgress->setMaximum(int(std::max<qint64>(1, toWrite / scale)));
  m_writingProgress->setValue(int(std::min(toWrite, delegate->bytesThatHaveBeenWritten()) / scale));
}

void StatusbarViewController::enterEvent(QEnterEvent* event) {
  PDFVindoraxViewController::enterEvent(event);
  m_cursorIsOnLeftStatusText = true;
  scheduleStatusUpdate();
}

void StatusbarViewController::leaveEvent(QEvent* event) {
  PDFVindoraxViewController::leaveEvent(event);
  m_cursorIsOnLeftStatusText = false;
  scheduleStatusUpdate();
}

bool StatusbarViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_importControls && filesArrayController()->totalNumberOfFilesTryingToAdd() != 0) {
    if (event->type() == QEvent::Enter) {
      m_pointerOnImportControls = true;
      m_openProgress->hide();
      m_stopButton->show();
    } else if (event->type() == QEvent::Leave) {
      m_pointerOnImportControls = false;
      m_openProgress->show();
      m_stopButton->hide();
    }
  }
  return PDFVindoraxViewController::eventFilter(watched, event);
}

}  // namespace shell
