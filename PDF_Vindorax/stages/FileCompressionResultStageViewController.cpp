/*
 * Shows the selected result of the selected original through its life: waiting, compressing,
 * protected, failed or successful. The file model's state signal leads to
 * selectedCompressedFileStateDidChange, which picks the visible widgets through configureSubviews
 * and then fills in texts, buttons and tracking. While a result compresses, a polling loop
 * refreshes its size and a pulse animates the icon; both end when that state or the selection
 * changes. Delayed work carries a request number, and a callback whose number is no longer the
 * latest does nothing. The work starts with the first viewDidAppear, which supplies the files
 * controller.
 */
#include "stages/FileCompressionResultStageViewController.h"

#include "shell/AppDelegate.h"
#include "shell/RVDropPDFFileView.h"
#include "stages/CompressionProgressView.h"
#include "stages/DraggableFileIconImageView.h"
#include "stages/OriginalFileViewDelegateController.h"
#include "stages/StatisticsSharingServicePickerDelegate.h"
#include "widgets/Animations.h"
#include "widgets/FadingToolButton.h"
#include "widgets/ProgressSpinner.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/documents/PasswordUnlock.h>
#include <model/filelist/FilesArrayController.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace stages {

namespace {

constexpr int kPasswordFieldWidth = 240;
constexpr int kActionIconSize = 16;
// The share button shows only its picture, a little larger than the help button's.
constexpr int kShareIconSize = 22;

// Appends one step to the group and returns it so that the caller can connect to valueChanged.
// Steps play in the order of the calls, and the group owns them.
QVariantAnimation* addStep(QSequentialAnimationGroup* group, double from, double to, int milliseconds,
                           QEasingCurve::Type easing) {
  auto* step = new QVariantAnimation(group);
  step->setStartValue(from);
  step->setEndValue(to);
  step->setDuration(milliseconds);
  step->setEasingCurve(easing);
  group->addAnimation(step);
  return step;
}

// A null file gets the plain text at the end.
QString passwordProtectedText(const model::OriginalPDFFile* file) {
  // A file that opens without a password but restricts changes needs its owner password; the
  // plain "password protected" would not tell which one.
  if (file && file->isOwnerPasswordProtected() && !file->isUserPasswordProtected())
    return FileCompressionResultStageViewController::tr(
        "This file opens without a password but does not allow changes. Enter its owner password to "
        "compress it.");
  //: Message when user tries to compress a file that cannot be read because it is protected with a password.
  return FileCompressionResultStageViewController::tr("This file is password protected.");
}

}  // namespace

FileCompressionResultStageViewController::FileCompressionResultStageViewController(QWidget* parent)
    : shell::PDFVindoraxViewController(parent),
      m_dropView(new shell::RVDropPDFFileView(this)),
      m_resultsStackView(new QWidget(m_dropView)),
      m_iconSlot(new QWidget(m_resultsStackView)),
      m_icon(new DraggableFileIconImageView(m_iconSlot)),
      m_progress(new CompressionProgressView(m_resultsStackView)),
      m_passwordRow(new QWidget(m_resultsStackView)),
      m_password(new QLineEdit(m_passwordRow)),
      m_sizeText(new QLabel(m_resultsStackView)),
      m_message(new QLabel(m_resultsStackView)),
      m_actionButton(new widgets::FadingToolButton(m_resultsStackView)),
      m_sharingDelegate(new StatisticsSharingServicePickerDelegate(this)),
      m_iconWidthFade(this, m_iconWidth, [this](double value) { setIconWidth(qRound(value)); }),
      m_iconHeightFade(this, m_iconHeight, [this](double value) { setIconHeight(qRound(value)); }),
      m_pulse(new QSequentialAnimationGroup(this)),
      m_shake(new QSequentialAnimationGroup(this)) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  // The drop view fills the whole stage and all other widgets live inside it, so a drop is
  // accepted anywhere on the stage.
  root->addWidget(m_dropView);
  auto* dropLayout = new QVBoxLayout(m_dropView);
  dropLayout->setContentsMargins(0, 0, 0, 0);
  dropLayout->addWidget(m_resultsStackView);

  m_resultsStackView->setObjectName(QStringLiteral("resultsStackView"));
  m_password->setObjectName(QStringLiteral("passwordSecureTextField"));
  m_sizeText->setObjectName(QStringLiteral("compressedSizeTextField"));
  m_message->setObjectName(QStringLiteral("messageTextField"));
  m_actionButton->setObjectName(QStringLiteral("actionButton"));

  // The icon keeps a slot of the full dimension, so that its pulse does not move the texts.
  auto* slotLayout = new QVBoxLayout(m_iconSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  slotLayout->addWidget(m_icon, 0, Qt::AlignCenter);
  // Applies the starting values of the members to the widgets, which have no fixed size until
  // then.
  setIconWidth(m_iconWidth);
  setIconHeight(m_iconHeight);

  m_password->setEchoMode(QLineEdit::Password);
  // Left-aligned: a centred field hides its placeholder while it has the focus.
  m_password->setFixedWidth(kPasswordFieldWidth);
  auto* passwordLayout = new QHBoxLayout(m_passwordRow);
  passwordLayout->addStretch(1);
  passwordLayout->addWidget(m_password);
  passwordLayout->addStretch(1);
  // Must come after the row's layout is made, since setPasswordOffset writes to the margins of
  // that layout.
  setPasswordOffset(0);
  connect(m_password, &QLineEdit::returnPressed, this, &FileCompressionResultStageViewController::unlockFile);

  for (QLabel* label : {m_sizeText, m_message}) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Plain text keeps characters such as < in a text from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  m_actionButton->setIconSize(QSize(kActionIconSize, kActionIconSize));
  connect(m_actionButton, &QToolButton::clicked, this,
          &FileCompressionResultStageViewController::performStateRelatedAction);
  connect(m_progress->startStopCompressionButton(), &QToolButton::clicked, this,
          &FileCompressionResultStageViewController::startStopCompressionOfSelectedFile);

  auto* stack = new QVBoxLayout(m_resultsStackView);
  stack->setSpacing(10);
  // This stretch and the one at the end keep the visible widgets together in the middle, whichever
  // of them a state hides.
  stack->addStretch(1);
  stack->addWidget(m_iconSlot, 0, Qt::AlignHCenter);
  stack->addWidget(m_progress, 0, Qt::AlignHCenter);
  stack->addWidget(m_sizeText);
  stack->addWidget(m_message);
  stack->addWidget(m_passwordRow);
  stack->addWidget(m_actionButton, 0, Qt::AlignHCenter);
  stack->addStretch(1);
  // Sets the fonts and the icon dimension for the starting size. resizeEvent asks for a layout
  // only when the icon size switches, so without this call a stage that never crosses the limit
  // would keep the default fonts.
  applyIconLayout();

  // The pulse: the icon's height goes down to the pulse height and back, again and again, with
  // the dimension of the icon size that holds at each moment.
  const auto pulse = [this](const QVariant& value) {
    // Ticks outside a pulse are dropped, so that they cannot write over a height that is being
    // faded.
    if (!m_isInAnimationOfIcon) return;
    const int full = dimension(m_iconSize);
    // The value is the share of the way down. If the dimension were 100 and the pulse height 80,
    // then 0 gives 100, 0.5 gives 90 and 1 gives 80.
    setIconHeight(qRound(full - (full - pulseHeight(m_iconSize)) * value.toDouble()));
  };
  // One half runs down from 0 to 1, the other back from 1 to 0, so each loop ends at the height
  // where the next begins and the icon does not jump.
  for (QVariantAnimation* half : {addStep(m_pulse, 0, 1, kPulseHalfMs, QEasingCurve::InOutQuad),
                                  addStep(m_pulse, 1, 0, kPulseHalfMs, QEasingCurve::InOutQuad)})
    connect(half, &QVariantAnimation::valueChanged, this, pulse);
  // Loops without end; stopIconPulse is what ends it.
  m_pulse->setLoopCount(-1);

  // Builds the shake as one chain in which each step starts where the last one ended. The first
  // round goes from 0 to the left and then to the right; later rounds start from the right. With a
  // kShakeCount of 3 that makes six moves, and the settling step brings the field back to 0 as the
  // seventh.
  double from = 0;
  QList<QVariantAnimation*> moves;
  for (int i = 0; i < kShakeCount; ++i) {
    moves << addStep(m_shake, from, -kShakeOffset, kShakeMoveMs, QEasingCurve::Linear)
          << addStep(m_shake, -kShakeOffset, kShakeOffset, kShakeMoveMs, QEasingCurve::Linear);
    from = kShakeOffset;
  }
  moves << addStep(m_shake, from, 0, kShakeSettleMs, QEasingCurve::OutQuad);
  for (QVariantAnimation* move : moves)
    connect(move, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setPasswordOffset(value.toDouble()); });

  // Before anything is selected the stage looks as for a waiting result, without its button.
  m_progress->hide();
  m_sizeText->hide();
  m_message->hide();
  m_iconSlot->hide();
  m_passwordRow->hide();
  // The button is made transparent here, not hidden. Its opacity belongs to the pointer handling
  // and its visibility to configureSubviews; it can be seen only when both allow it.
  m_actionButton->setOpacity(0);
  // Comes last because the getter creates the delegate with the stack view, which must exist by
  // then.
  m_dropView->setDelegate(originalPDFFileViewDelegateController());
}

// The animation groups are children of this object, so they are deleted only after its own
// members, such as the fades, are gone. Stopping them here ends their ticks while those members
// still exist.
FileCompressionResultStageViewController::~FileCompressionResultStageViewController() {
  m_pulse->stop();
  m_shake->stop();
}

// Creates the delegate on the first call and returns the same one afterwards. It starts without a
// files controller; viewDidAppear hands that over.
OriginalFileViewDelegateController*
FileCompressionResultStageViewController::originalPDFFileViewDelegateController() {
  if (!m_dropDelegate)
    m_dropDelegate = new OriginalFileViewDelegateController(nullptr, m_resultsStackView, this);
  return m_dropDelegate;
}

// Null when no original is selected or when the original has no selected result. Callers must
// check, and should ask again after a delay, because the selection can change meanwhile.
model::CompressedPDFFile* FileCompressionResultStageViewController::selectedVariant() {
  model::OriginalPDFFile* file = selectedOriginalFile();
  return file ? file->selectedCompressedFile() : nullptr;
}

void FileCompressionResultStageViewController::viewDidAppear() {
  // The connections are made once and stay while the stage is hidden, so its contents keep up with
  // the selection. Without the flag each new appearance would connect again and handle every
  // change several times.
  if (!m_observing) {
    m_observing = true;
    model::FilesArrayController* files = filesArrayController();
    m_icon->setFilesArrayController(files);
    OriginalFileViewDelegateController* delegate = originalPDFFileViewDelegateController();
    delegate->setFilesArrayController(files);
    delegate->takeSplitViewItemsAround(this);
    connect(files, &model::FilesArrayController::selectedCompressedFileStateChanged, this,
            &FileCompressionResultStageViewController::selectedCompressedFileStateDidChange);
    // What is selected when the stage first shows is shown at once, not at the next change.
    selectedCompressedFileStateDidChange();
  }
  // Runs on every appearance, as the counterpart of viewDidDisappear: the spinner turns only while
  // the stage is shown.
  m_progress->progressIndicator()->startAnimation();
}

void FileCompressionResultStageViewController::viewDidDisappear() {
  m_progress->progressIndicator()->stopAnimation();
}

// Runs for a change of state and for a change of selection. configureSubviews does nothing when
// the state is the same as before, so whatever depends on the result itself is set here: going
// from one successful result to another keeps the widgets but replaces both texts.
void FileCompressionResultStageViewController::selectedCompressedFileStateDidChange() {
  model::CompressedPDFFile* variant = selectedVariant();
  showIcon(variant);
  // With nothing selected the stage takes the waiting look, and a pulse left from the previous
  // result is stopped.
  if (!variant) {
    configureSubviews(model::CompressionState::waitingForCompressionToBegin);
    stopIconPulse();
    return;
  }
  const model::CompressionState state = variant->state();
  configureSubviews(state);
  widgets::FadingToolButton* startStop = m_progress->startStopCompressionButton();
  widgets::ProgressSpinner* spinner = m_progress->progressIndicator();
  switch (state) {
    case model::CompressionState::waitingForCompressionToBegin:
      // The start button and the stop button are one widget, so each of the two states has to set
      // every property that the other one changes: icon, style, text, tooltip, frame and opacity.
      startStop->setIcon(QIcon());
      startStop->setToolButtonStyle(Qt::ToolButtonTextOnly);
      startStop->setText(tr("Compress"));
      startStop->setToolTip(QString());
      startStop->setAutoRaise(false);
      setTracksPointer(false);
      m_progress->setShowButtonOnMouseover(false);
      m_progress->updateTrackingAreas();
      startStop->setOpacity(1);
      spinner->setOpacity(0);
      break;
    case model::CompressionState::passwordProtected: {
      const model::OriginalPDFFile* file = variant->originalFile();
      m_message->setText(passwordProtectedText(file));
      // Without an original there is no password to ask for, and the placeholder stays as it was.
      switch (file ? model::passwordAsked(*file) : model::PasswordKind::none) {
        case model::PasswordKind::owner:
          m_password->setPlaceholderText(QStringLiteral("Owner Password"));
          break;
        case model::PasswordKind::user:
          m_password->setPlaceholderText(QStringLiteral("User Password"));
          break;
        case model::PasswordKind::none:
          break;
      }
      setTracksPointer(true);
      break;
    }
    case model::CompressionState::compressing:
      startStop->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
      startStop->setToolButtonStyle(Qt::ToolButtonIconOnly);
      startStop->setText(tr("Stop"));
      startStop->setToolTip(tr("Stop"));
      startStop->setAutoRaise(true);
      // The spinner takes the button's place, and the button is left to appear on mouseover.
      startStop->setOpacity(0);
      spinner->setOpacity(1);
      m_progress->setShowButtonOnMouseover(true);
      m_progress->updateTrackingAreas();
      // The first poll runs at once, so the size label that configureSubviews has made visible
      // gets its text without waiting for the interval.
      startSizePolling(variant);
      // There is no action button while compressing, so a pending fade-in is cancelled as well.
      setTracksPointer(false);
      break;
    case model::CompressionState::failed:
      //: Status text when compression failed.
      m_message->setText(tr("The file size could not be reduced with the selected profile."));
      setTracksPointer(true);
      break;
    case model::CompressionState::successful:
      m_message->setText(variant->procentualReductionString());
      m_sizeText->setText(variant->originalToCompressedSizeString());
      setTracksPointer(true);
      break;
  }
  // Safe to repeat for each state: when no pulse is running, the icon height is left alone.
  if (state != model::CompressionState::compressing) stopIconPulse();
}

// Decides what is visible, and acts only when the state differs from the last one. That way the
// pulse is started on entering the compressing state and not at each further notice of it.
void FileCompressionResultStageViewController::configureSubviews(model::CompressionState state) {
  if (m_previousState == state) return;
  m_previousState = state;
  using State = model::CompressionState;
  const bool protectedFile = state == State::passwordProtected;
  // The colour is taken from the palette of this moment, which is why changeEvent sets it again
  // when the palette changes.
  m_dropView->setBackgroundColor(protectedFile ? std::optional<QColor>(palette().color(QPalette::Window))
                                               : std::nullopt);
  m_password->setEnabled(protectedFile);
  // Only the three states that show the action button choose a style. In the others it is hidden
  // and keeps its last one.
  if (state == State::passwordProtected || state == State::failed) setActionStyle(ActionStyle::help);
  if (state == State::successful) setActionStyle(ActionStyle::share);
  // The icon stays in the failed and successful states too, so a result that is shown first in
  // one of them can still be dragged.
  m_iconSlot->setVisible(true);
  // Waiting shows the progress view; compressing adds the size text to it. Failed shows message
  // and button, protected adds the password row to these, and successful adds the size text
  // instead.
  m_progress->setVisible(state == State::waitingForCompressionToBegin || state == State::compressing);
  m_passwordRow->setVisible(protectedFile);
  m_sizeText->setVisible(state == State::compressing || state == State::successful);
  m_message->setVisible(protectedFile || state == State::failed || state == State::successful);
  m_actionButton->setVisible(protectedFile || state == State::failed || state == State::successful);
  if (state == State::compressing) startIconPulse();
}

void FileCompressionResultStageViewController::changeEvent(QEvent* event) {
  shell::PDFVindoraxViewController::changeEvent(event);
  // The protected state's background follows a change of theme.
  if (event->type() == QEvent::PaletteChange && m_previousState == model::CompressionState::passwordProtected)
    m_dropView->setBackgroundColor(palette().color(QPalette::Window));
}

void FileCompressionResultStageViewController::setActionStyle(ActionStyle style) {
  if (m_actionStyle == style) return;
  m_actionStyle = style;
  if (style == ActionStyle::help) {
    m_actionButton->setIcon(
        QIcon::fromTheme(QStringLiteral("help-contents"), QIcon::fromTheme(QStringLiteral("help-about"))));
    m_actionButton->setText(tr("Help"));
    m_actionButton->setToolTip(tr("Open the help page"));
    m_actionButton->setAutoRaise(false);
    m_actionButton->setIconSize(QSize(kActionIconSize, kActionIconSize));
    // Reads the icon set above, so the order matters: if the theme has neither help picture, the
    // button shows its text alone.
    m_actionButton->setToolButtonStyle(m_actionButton->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                       : Qt::ToolButtonTextBesideIcon);
  } else {
    // The share button is its picture alone, without a frame; the name stays for the tooltip
    // and for readers of the screen, and shows where the theme has no share picture.
    m_actionButton->setIcon(QIcon::fromTheme(QStringLiteral("document-share"),
                                             QIcon::fromTheme(QStringLiteral("emblem-shared"))));
    m_actionButton->setText(tr("Share"));
    m_actionButton->setToolTip(tr("Share the reduction"));
    m_actionButton->setAutoRaise(true);
    m_actionButton->setIconSize(QSize(kShareIconSize, kShareIconSize));
    m_actionButton->setToolButtonStyle(m_actionButton->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                       : Qt::ToolButtonIconOnly);
  }
}

void FileCompressionResultStageViewController::setTracksPointer(bool tracks) {
  // Only the change from off to on counts as a start. Going from one tracked state to another does
  // not ask for the fade-in again.
  const bool started = tracks && !m_tracksPointer;
  m_tracksPointer = tracks;
  if (!tracks) ++m_hoverRequest;  // a pending fade-in gives way
  // A pointer that rests on the stage when a result arrives gets no enter event: it shows the
  // button all the same.
  if (started && underMouse()) showActionButtonSoon();
}

// Fades the button in after a delay, unless something newer has happened. If entering made request
// 5 and leaving raised the number to 6, the callback for 5 finds a mismatch and returns.
void FileCompressionResultStageViewController::showActionButtonSoon() {
  const quint64 request = ++m_hoverRequest;
  platform::MainQueue::after(
      kHoverDelaySeconds,
      [this, request] {
        if (request != m_hoverRequest || !m_tracksPointer) return;
        // Checked when the delay is over, not when it starts, so a drag that came in meanwhile
        // also keeps the button away.
        if (m_dropDelegate && m_dropDelegate->dragIsInView()) return;
        m_actionButton->fadeTo(1);
      },
      this);
}

void FileCompressionResultStageViewController::enterEvent(QEnterEvent* event) {
  if (m_tracksPointer) showActionButtonSoon();
  shell::PDFVindoraxViewController::enterEvent(event);
}

void FileCompressionResultStageViewController::leaveEvent(QEvent* event) {
  // The open share menu takes the pointer; the button it belongs to stays until the menu closes.
  if (m_tracksPointer && !(m_sharingMenu && m_sharingMenu->isVisible())) {
    // Cancels a fade-in still waiting for its delay. Otherwise a pointer that only crosses the
    // stage would make the button appear after it had left.
    ++m_hoverRequest;
    m_actionButton->fadeTo(0);
  }
  shell::PDFVindoraxViewController::leaveEvent(event);
}

// Follows the icon of one result at a time. This is called on every state change, so the
// connection is replaced only when the result differs; repeated calls for the same one do not pile
// up connections.
void FileCompressionResultStageViewController::showIcon(model::CompressedPDFFile* variant) {
  if (variant != m_iconVariant) {
    disconnect(m_iconConnection);
    m_iconVariant = variant;
    if (variant)
      m_iconConnection = connect(variant, &model::PDFFile::iconChanged, m_icon, [this] {
        m_icon->setDocumentIcon(m_iconVariant ? m_iconVariant->icon() : model::DocumentIcon());
      });
  }
  m_icon->setDocumentIcon(variant ? variant->icon() : model::DocumentIcon());
}

// ---- Size polling -------------------------------------------------------------------------

void FileCompressionResultStageViewController::startSizePolling(model::CompressedPDFFile* variant) {
  // One polling loop at a time: a second start for the same result keeps the running loop.
  if (m_polledVariant == variant) return;
  m_polledVariant = variant;
  // The new generation ends an older loop for another result: its next tick sees the wrong number
  // and does not schedule itself again.
  pollSize(variant, ++m_pollGeneration);
}

void FileCompressionResultStageViewController::pollSize(QPointer<model::CompressedPDFFile> variant,
                                                        quint64 generation) {
  // An outdated loop leaves m_polledVariant alone, since that now belongs to the loop that
  // replaced it.
  if (generation != m_pollGeneration) return;
  // The loop ends with its result: when it is gone, no longer selected or no longer compressing.
  if (!variant || variant != selectedVariant() || !variant->isCompressing()) {
    // Forgetting the result lets startSizePolling begin a new loop if the same one is compressed
    // again.
    m_polledVariant = nullptr;
    return;
  }
  // The file grows while it is being written, so the cached size is dropped before each reading.
  variant->dropCachedFileSize();
  m_sizeText->setText(variant->sizeText());
  platform::MainQueue::after(
      kSizePollSeconds, [this, variant, generation] { pollSize(variant, generation); }, this);
}

// ---- Icon size and pulse ------------------------------------------------------------------

void FileCompressionResultStageViewController::resizeEvent(QResizeEvent* event) {
  shell::PDFVindoraxViewController::resizeEvent(event);
  const double width = this->width();
  // A width equal to smallIconLimit counts as big; anything below it is small. Most resizes do not
  // switch the size and end at the comparison below.
  IconSizeType wanted = m_iconSize;
  if (width >= smallIconLimit && m_iconSize == IconSizeType::small) wanted = IconSizeType::big;
  if (width < smallIconLimit && m_iconSize == IconSizeType::big) wanted = IconSizeType::small;
  if (wanted == m_iconSize) return;
  m_iconSize = wanted;
  // If the width crosses the limit and comes back within the delay, two layouts are pending, and
  // only the one with the latest number runs.
  const quint64 request = ++m_layoutRequest;
  // The layout reads the icon size when it runs; a later switch makes this one give way.
  platform::MainQueue::after(
      kIconLayoutDelaySeconds,
      [this, request] {
        if (request == m_layoutRequest) applyIconLayout();
      },
      this);
}

void FileCompressionResultStageViewController::applyIconLayout() {
  const int full = dimension(m_iconSize);
  // The width fades even during a pulse, because the pulse changes only the height.
  m_iconWidthFade.fadeTo(full, widgets::kAnimationMs);
  QFont size = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  size.setPointSize(fontSize(m_iconSize));
  size.setWeight(QFont::Normal);
  m_sizeText->setFont(size);
  QFont message = font();
  message.setPointSize(fontSize(m_iconSize));
  m_message->setFont(message);
  // While the icon pulses, the pulse brings its height to the new dimension.
  if (!m_isInAnimationOfIcon) fadeIconHeight(full, widgets::kAnimationMs);
}

// The pulse writes the height directly, without going through this fade. The fade is therefore
// first set to the height now shown; otherwise it would start from its own old value and the icon
// would jump.
void FileCompressionResultStageViewController::fadeIconHeight(int height, int milliseconds) {
  m_iconHeightFade.set(m_iconHeight);
  m_iconHeightFade.fadeTo(height, milliseconds);
}

void FileCompressionResultStageViewController::setIconWidth(int width) {
  m_iconWidth = width;
  m_iconSlot->setFixedSize(width, std::max(width, m_iconHeight));
  m_icon->setFixedSize(width, m_iconHeight);
}

// The slot is never lower than it is wide, so a shrinking icon leaves the layout still. With a
// width of 100 and a height of 80, the slot is 100 by 100 and the icon 100 by 80.
void FileCompressionResultStageViewController::setIconHeight(int height) {
  m_iconHeight = height;
  m_iconSlot->setFixedSize(m_iconWidth, std::max(m_iconWidth, height));
  m_icon->setFixedSize(m_iconWidth, height);
}

void FileCompressionResultStageViewController::startIconPulse() {
  // Without animations the icon stands still; one group runs at most.
  if (!widgets::animationsEnabled() || m_pulse->state() == QAbstractAnimation::Running) return;
  m_iconHeightFade.set(m_iconHeight);  // a running height animation gives way to the pulse
  // Set before the start, because the tick handler ignores values while the flag is off.
  m_isInAnimationOfIcon = true;
  m_pulse->start();
}

void FileCompressionResultStageViewController::stopIconPulse() {
  // Read before stop(), which resets the state. Only a real pulse is followed by the settling
  // fade, so calls in other states do not disturb a height fade started by applyIconLayout.
  const bool wasPulsing = m_pulse->state() != QAbstractAnimation::Stopped;
  m_pulse->stop();
  m_isInAnimationOfIcon = false;
  const int full = dimension(m_iconSize);
  if (wasPulsing) fadeIconHeight(full, kPulseSettleMs);
}

// ---- Actions ------------------------------------------------------------------------------

void FileCompressionResultStageViewController::startStopCompressionOfSelectedFile() {
  // Serves both faces of the button by asking the result for its state at the click. A result that
  // has already finished is neither stopped nor started.
  model::CompressedPDFFile* variant = selectedVariant();
  if (!variant) return;
  if (variant->isCompressing())
    variant->stop();
  else if (variant->state() == model::CompressionState::waitingForCompressionToBegin)
    variant->start();
}

void FileCompressionResultStageViewController::performStateRelatedAction() {
  model::CompressedPDFFile* variant = selectedVariant();
  if (!variant) return;
  // The action follows the result's present state, not the style the button happens to show.
  switch (variant->state()) {
    case model::CompressionState::passwordProtected:
    case model::CompressionState::failed: {
      const QUrl help = shell::AppDelegate::helpWebPage();
      if (help.isValid())
        if (shell::AppDelegate* delegate = shell::AppDelegate::shared()) delegate->prompter().openUrl(help);
      break;
    }
    case model::CompressionState::successful: {
      const QString text = variant->shareText();
      // Without a text to share, no menu is opened and one that is already open stays.
      if (text.isEmpty()) return;
      if (m_sharingMenu) m_sharingMenu->close();
      m_sharingMenu = m_sharingDelegate->makeMenu(text, this);
      // While the menu is visible, leaveEvent does not fade the button out, so that fade is made
      // up for here when the menu closes.
      connect(m_sharingMenu, &QMenu::aboutToHide, this, [this] {
        // A pointer that has left the stage meanwhile sends no more leave event.
        if (m_tracksPointer && !rect().contains(mapFromGlobal(QCursor::pos()))) {
          ++m_hoverRequest;
          m_actionButton->fadeTo(0);
        }
      });
      // Below the button, where it hides none of the result's texts.
      m_sharingMenu->popup(m_actionButton->mapToGlobal(QPoint(0, m_actionButton->height())));
      break;
    }
    case model::CompressionState::waitingForCompressionToBegin:
    case model::CompressionState::compressing:
      // The action button is hidden in these two states, so a call here is unexpected and is only
      // logged.
      platform::log(QStringLiteral("WARNING: #38fjKKK - ") + model::debugDescription(variant->state()));
      break;
  }
}

void FileCompressionResultStageViewController::unlockFile() {
  model::OriginalPDFFile* file = selectedOriginalFile();
  // One unlock at a time: pressing Return again while an answer is pending does nothing.
  if (!file || m_unlocking) return;
  m_unlocking = true;
  // The answer may come after the stage or the file is gone, so the callback holds guarded
  // pointers to both and tests them before use.
  QPointer<FileCompressionResultStageViewController> self(this);
  QPointer<model::OriginalPDFFile> unlocked(file);
  model::unlockFile(file, m_password->text(), [self, unlocked](model::UnlockOutcome outcome) {
    if (!self) return;
    // Cleared before the check of the selection. If it came after, an answer for a file that is no
    // longer selected would leave the field blocked for good.
    self->m_unlocking = false;
    // The answer concerns the field only while it still asks for that file.
    if (!unlocked || unlocked != self->selectedOriginalFile()) return;
    QLineEdit* field = self->m_password;
    switch (outcome) {
      case model::UnlockOutcome::wrongPassword:
        // The wrong password stays in the field, so that it can be corrected.
        self->shakePasswordField();
        break;
      case model::UnlockOutcome::userPasswordNeeded:
        field->clear();
        field->setPlaceholderText(QStringLiteral("User Password"));
        break;
      case model::UnlockOutcome::unlocked:
      case model::UnlockOutcome::couldNotOpen:
        field->clear();
        break;
      case model::UnlockOutcome::nothingToUnlock:
        break;
    }
  });
}

void FileCompressionResultStageViewController::shakePasswordField() {
  ++m_shakes;
  // A shake may still be running, and stopping it leaves the field where it was. Putting it back
  // to 0 first makes every shake start from the centre.
  m_shake->stop();
  setPasswordOffset(0);
  if (widgets::animationsEnabled()) m_shake->start();
}

// The two margins always add up to twice kShakeOffset, so the row keeps its width and only the
// field moves. If kShakeOffset were 10, an offset of -10 would give margins of 0 and 20, and the
// field would sit 10 to the left. The offset must stay within kShakeOffset either way, or one
// margin would become negative.
void FileCompressionResultStageViewController::setPasswordOffset(double offset) {
  m_passwordOffset = offset;
  // The field sits centred between two stretches; unequal margins move it sideways.
  const int shift = qRound(offset);
  m_passwordRow->layout()->setContentsMargins(kShakeOffset + shift, 0, kShakeOffset - shift, 0);
}

}  // namespace stages
