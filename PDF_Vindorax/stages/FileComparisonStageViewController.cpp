/*
 * Shows two documents side by side, an original and a result or two results, with scrolling and
 * zoom kept in step. Appearing, a new selection, a menu choice and a change of a result's state
 * lead to showFiles, which refills the menus and has loadSide ask the document cache for each
 * side's file. The answer comes back to documentArrived, which puts the document in its view and
 * aligns the two sides. Load numbers mark answers that came too late, and appearance numbers do
 * the same for delayed work of an earlier showing. When the selected result cannot be shown, the
 * stage switches back to the result tab.
 */
#include "stages/FileComparisonStageViewController.h"

#include "shell/MainWindowController.h"
#include "shell/TabViewController.h"
#include "stages/ColoredDividerlessSplitView.h"
#include "stages/PreviewDocumentCache.h"
#include "stages/PreviewPDFView.h"
#include "stages/PreviewSplitView.h"
#include "widgets/ProgressSpinner.h"
#include "widgets/RVSegmentedControl.h"

#include <model/documents/ComparisonSources.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>

#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QAction>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPdfDocument>
#include <QPushButton>
#include <QVBoxLayout>

namespace stages {

namespace {

// Delays and durations of the stage (seconds, milliseconds).
constexpr double kRegistrationDelay = 0.3;
// Used for the fade-out and again for the fade-in, so a change of source takes 660 ms in all.
constexpr int kSourceFadeMs = 330;
constexpr int kPopUpFadeMs = 200;
constexpr int kResultStage = 1;

// Lets showFiles compare files of either kind: an original stands for itself and a result for the
// original it was made from. Null gives null.
model::OriginalPDFFile* originalOf(model::PDFFile* file) {
  if (auto* original = qobject_cast<model::OriginalPDFFile*>(file)) return original;
  if (auto* variant = qobject_cast<model::CompressedPDFFile*>(file)) return variant->originalFile();
  return nullptr;
}

// A side is finished when it shows an original or a result that was made.
bool isFinished(const model::PDFFile* file) {
  // The cast also gives null for a null file, which then counts as finished; loadSide handles a
  // missing file before it asks.
  const auto* variant = qobject_cast<const model::CompressedPDFFile*>(file);
  return !variant || variant->hasBeenSuccessfulyCompressed();
}

// The effect is made once per widget and reused. The widget owns it, so it goes with the widget.
QGraphicsOpacityEffect* opacityOf(QWidget* widget) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1.0);
    // An opaque effect costs nothing: it is switched off while the widget is fully shown.
    effect->setEnabled(false);
    widget->setGraphicsEffect(effect);
  }
  return effect;
}

void setOpacity(QWidget* widget, double opacity) {
  QGraphicsOpacityEffect* effect = opacityOf(widget);
  effect->setOpacity(opacity);
  effect->setEnabled(opacity < 1.0);
}

}  // namespace

FileComparisonStageViewController::FileComparisonStageViewController(QWidget* parent)
    : shell::PDFVindoraxViewController(parent), m_splitView(new PreviewSplitView(this)) {
  setObjectName(QStringLiteral("FileComparisonStageViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_splitView);
  m_splitView->setObjectName(QStringLiteral("splitView"));
  // Left comes first: the panes are appended to the split view, and fadePopUps takes size 0 as the
  // left one.
  buildSide(Side::left);
  buildSide(Side::right);
  // Made after the views, so that it (and its documents) goes after them.
  m_documents = new PreviewDocumentCache(this);

  // The two sides in step: the scroll origin and the scale, each way.
  connect(m_right.view, &PreviewPDFView::boundsChanged, this, [this] { boundsChanged(Side::right); });
  connect(m_left.view, &PreviewPDFView::boundsChanged, this, [this] { boundsChanged(Side::left); });
  connect(m_right.view, &QPdfView::zoomFactorChanged, this, [this] { scaleChanged(Side::right); });
  connect(m_left.view, &QPdfView::zoomFactorChanged, this, [this] { scaleChanged(Side::left); });
}

// The views let go of their documents while the views and the cache still exist; the child objects
// are destroyed only after this body.
FileComparisonStageViewController::~FileComparisonStageViewController() {
  for (SideView* s : {&m_left, &m_right}) {
    disconnect(s->stateObservation);
    s->view->setDocument(nullptr);
  }
}

void FileComparisonStageViewController::buildSide(Side which) {
  SideView& s = side(which);
  const QString name = which == Side::left ? QStringLiteral("left") : QStringLiteral("right");
  s.pane = new ColoredDividerlessSplitView(Qt::Vertical, m_splitView);
  s.pane->setObjectName(name + QStringLiteral("Pane"));

  auto* header = new QWidget(s.pane);
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(0, 4, 0, 4);
  // The pop-up has a container of its own, which fadePopUps measures and fades without touching
  // the rest of the header.
  s.container = new QWidget(header);
  auto* containerLayout = new QHBoxLayout(s.container);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  // A pop-up button: its menu opens on a click, its arrow beside the shown entry.
  s.popUp = new QPushButton(s.container);
  s.popUp->setObjectName(which == Side::left ? QStringLiteral("selectedLeftPreviewSourcePopUpButton")
                                             : QStringLiteral("selectedRightPreviewSourcePopUpButton"));
  s.popUp->setAccessibleName(which == Side::left ? tr("Left document") : tr("Right document"));
  s.menu = new QMenu(s.popUp);
  s.popUp->setMenu(s.menu);
  containerLayout->addWidget(s.popUp);
  headerLayout->addStretch(1);
  headerLayout->addWidget(s.container);
  headerLayout->addStretch(1);
  // The header's wish for width is ignored, so a pane can become narrower than its pop-up;
  // fadePopUps then hides the pop-up.
  header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  s.containerAlpha = std::make_unique<widgets::FadingValue>(
      s.container, 1.0, [container = s.container](double alpha) { setOpacity(container, alpha); });
  // Refilled on each opening, so the entries match the state of the files at that moment.
  connect(s.menu, &QMenu::aboutToShow, this, [this, which] {
    if (side(which).file) fillPopUp(which);
  });

  auto* body = new QWidget(s.pane);
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  s.view = new PreviewPDFView(body);
  s.view->setObjectName(which == Side::left ? QStringLiteral("leftPDFView") : QStringLiteral("rightPDFView"));
  s.view->setFrameShape(QFrame::NoFrame);
  s.spinner = new widgets::ProgressSpinner(body);
  s.spinner->setObjectName(which == Side::left ? QStringLiteral("leftProgressIndocator")
                                               : QStringLiteral("rightProgressIndicator"));
  s.spinner->hide();
  s.failure = new QLabel(body);
  s.failure->setWordWrap(true);
  s.failure->setAlignment(Qt::AlignCenter);
  // Plain text keeps an error message or a file name in it from being read as markup.
  s.failure->setTextFormat(Qt::PlainText);
  s.failure->setForegroundRole(QPalette::PlaceholderText);
  s.failure->setMargin(24);
  s.failure->hide();
  // The three widgets share one grid cell, and showing or hiding them decides which is seen.
  grid->addWidget(s.view, 0, 0);
  grid->addWidget(s.spinner, 0, 0, Qt::AlignCenter);
  grid->addWidget(s.failure, 0, 0);
  // Only the viewport fades, so the scroll bars, which lie outside it, stay as they are.
  s.clipAlpha = std::make_unique<widgets::FadingValue>(
      s.view->viewport(), 1.0,
      [viewport = s.view->viewport()](double alpha) { setOpacity(viewport, alpha); });

  s.pane->addWidget(header);
  s.pane->addWidget(body);
  // The split view's delegate: each change of a pane's width may fade its pop-up.
  s.pane->installEventFilter(this);
  // The body, at index 1, takes the extra height and the header keeps its own.
  s.pane->setStretchFactor(1, 1);
  m_splitView->addWidget(s.pane);
}

// Zoom ---------------------------------------------------------------------------------------------

void FileComparisonStageViewController::zoomIn() {
  // Only the left view is zoomed, here and in the next two methods; its zoomFactorChanged signal
  // carries the scale to the right through scaleChanged.
  m_left.view->zoomIn();
}

void FileComparisonStageViewController::zoomOut() {
  m_left.view->zoomOut();
}

void FileComparisonStageViewController::zoomToFitSize() {
  m_left.view->zoomToFitSize();
}

// Showing files ------------------------------------------------------------------------------------

void FileComparisonStageViewController::showFiles(model::PDFFile* left, model::PDFFile* right) {
  // Compared before the new files are stored. It is false when the left side had no file yet;
  // documentArrived then recognises a first document by the empty view.
  const bool originalChanged = m_left.file && left && originalOf(m_left.file) != originalOf(left);
  // Both files are set before the menus and the loads, which read them from the sides.
  m_left.file = left;
  m_right.file = right;
  fillPopUp(Side::right);
  fillPopUp(Side::left);
  loadSide(Side::left, originalChanged);
  loadSide(Side::right, originalChanged);
  trimDocuments();
}

// Brings one side in line with its file: no file empties the view, an unfinished result shows the
// spinner, and a finished file is requested from the cache unless it is already shown. The state
// of a result is observed in each case, so sideStateChanged can call for another load later.
void FileComparisonStageViewController::loadSide(Side which, bool originalChanged) {
  SideView& s = side(which);
  disconnect(s.stateObservation);
  model::PDFFile* file = s.file;
  if (auto* variant = qobject_cast<model::CompressedPDFFile*>(file))
    s.stateObservation = connect(variant, &model::CompressedPDFFile::stateChanged, this,
                                 [this, which] { sideStateChanged(which); });
  if (!file) {
    // A new load number makes an answer still on its way stale, so it cannot fill the emptied
    // side.
    ++s.load;
    s.spinner->stopAnimation();
    s.spinner->hide();
    s.failure->hide();
    s.view->setDocument(nullptr);
    s.shownPath.clear();
    s.view->show();
    return;
  }
  if (!isFinished(file)) {
    // An answer for the earlier file must not arrive under the spinner, so its number is made
    // stale here too.
    ++s.load;
    showWaiting(which);
    return;
  }
  s.spinner->stopAnimation();
  s.spinner->hide();
  s.view->show();
  const QString path = file->tmpFilePath();
  if (s.view->document() && s.shownPath == path && s.view->document() == m_documents->document(path)) return;
  // A result opens with the original's passwords, as the original does: an encrypted original
  // may give an encrypted result.
  model::OriginalPDFFile* original = originalOf(file);
  const QString password = original ? original->openPassword() : QString();
  // The request carries its number along. If request 5 is still open when request 6 is made, the
  // answer to 5 finds 6 in the side and is dropped.
  const quint64 load = ++s.load;
  QPointer<FileComparisonStageViewController> self(this);
  m_documents->request(
      path, password,
      [self, which, load, path, originalChanged](QPdfDocument* document, const QString& error) {
        if (!self || self->side(which).load != load) return;  // superseded
        self->documentArrived(which, path, document, error, originalChanged);
      });
}

void FileComparisonStageViewController::documentArrived(Side which, const QString& path,
                                                        QPdfDocument* document, const QString& error,
                                                        bool originalChanged) {
  SideView& s = side(which);
  SideView& o = other(which);
  if (!document) {
    showFailure(which, error);
    return;
  }
  s.failure->hide();
  // The view is asked before the new document goes in, since afterwards it would no longer be
  // empty.
  const bool fresh = originalChanged || !s.view->document();
  // Loading a document never moves the other side through the synchronisation; the sides are
  // aligned here.
  m_left.shouldScroll = m_right.shouldScroll = false;
  s.view->setDocument(document);
  s.shownPath = path;
  // isHidden tells whether the view itself was hidden, as showWaiting does, and not whether the
  // whole stage is on screen. A waiting side therefore takes no part in the alignment.
  const bool otherShows = o.view->document() && !o.view->isHidden();
  if (which == Side::left && fresh) {
    // A new document on the left is fitted to its pane; the scale sync carries it to the right.
    s.view->zoomToFitSize();
    s.view->scrollToOrigin(QPoint(0, 0));
    if (otherShows) {
      o.view->setScaleFactor(s.view->scaleFactor());
      o.view->scrollToOrigin(QPoint(0, 0));
    }
  } else if (otherShows) {
    // Reached by the right side, or by the left when it changes within the same original: the
    // arriving side takes over the scale the other one has. With the other side at scale 0.8 and
    // scrolled to y 300, a new result opens at 0.8 and y 300.
    s.view->setScaleFactor(o.view->scaleFactor());
    // Another result of the same original keeps the reading position.
    s.view->scrollToOrigin(originalChanged ? QPoint(0, 0) : o.view->boundsOrigin());
    if (originalChanged) o.view->scrollToOrigin(QPoint(0, 0));
  } else if (fresh) {
    s.view->scrollToOrigin(QPoint(0, 0));
  }
  m_left.shouldScroll = m_right.shouldScroll = true;
  // Called once shownPath names the new file, so the document it replaced can be released.
  trimDocuments();
}

void FileComparisonStageViewController::showWaiting(Side which) {
  SideView& s = side(which);
  s.failure->hide();
  // The view is only hidden: its document and shownPath stay, so trimDocuments still keeps that
  // document.
  s.view->hide();
  s.spinner->show();
  s.spinner->startAnimation();
}

void FileComparisonStageViewController::showFailure(Side which, const QString& error) {
  SideView& s = side(which);
  // The document shown before goes, so no side ever shows another file than its pop-up names.
  s.view->setDocument(nullptr);
  // Cleared before trimDocuments runs below, or the path would still count as shown.
  s.shownPath.clear();
  s.spinner->stopAnimation();
  s.spinner->hide();
  s.failure->setText(tr("This document could not be shown.") + QStringLiteral("\n") + error);
  s.failure->show();
  platform::log(QStringLiteral("WARNING: #cmpOpn - ") + error + QStringLiteral(" ") +
                (s.file ? s.file->tmpFilePath() : QString()));
  trimDocuments();
}

void FileComparisonStageViewController::trimDocuments() {
  // Keeps what the sides show now, so shownPath must be up to date before the call.
  QStringList kept;
  for (const SideView* s : {&m_left, &m_right})
    if (!s->shownPath.isEmpty()) kept << s->shownPath;
  m_documents->keepOnly(kept);
}

QString FileComparisonStageViewController::failureText(Side which) const {
  const SideView& s = side(which);
  return s.failure->isHidden() ? QString() : s.failure->text();
}

// True while an unfinished result is awaited. Reading a finished file does not count, because
// loadSide stops the spinner before its request; isLoading tells about that.
bool FileComparisonStageViewController::isWaiting(Side which) const {
  return side(which).spinner->isAnimating();
}

bool FileComparisonStageViewController::isLoading() const {
  return m_documents->isLoading();
}

void FileComparisonStageViewController::sideStateChanged(Side which) {
  SideView& s = side(which);
  auto* variant = qobject_cast<model::CompressedPDFFile*>(s.file.data());
  // Changes are ignored while the stage is not shown; viewDidAppear looks at the selected result
  // afresh.
  if (!variant || !m_isShown) return;
  if (variant->hasBeenSuccessfulyCompressed()) {
    // Made (again): shown from the file it was written to.
    if (isWaiting(which) || s.shownPath != variant->tmpFilePath()) showFiles(m_left.file, m_right.file);
    return;
  }
  if (variant->isCompressing()) {
    // The result is being made again, so loadSide replaces the old document with the spinner. A
    // side that already waits is left alone, as further state changes need no new load.
    if (!isWaiting(which)) showFiles(m_left.file, m_right.file);
    return;
  }
  // Failed, stopped or protected: nothing will come to show.
  backToResultStage();
}

void FileComparisonStageViewController::backToResultStage() {
  if (shell::TabViewController* tabs = tabViewController()) tabs->setSelectedTabViewItemIndex(kResultStage);
}

// Source menus -------------------------------------------------------------------------------------

void FileComparisonStageViewController::fillPopUp(Side which) {
  SideView& s = side(which);
  // Clearing deletes the old actions, and their connections go with them.
  s.menu->clear();
  QString shownTitle;
  // The entries always come from the selected original.
  for (const model::ComparisonSource& entry : model::comparisonSources(selectedOriginalFile(), s.file)) {
    if (entry.isSeparator()) {
      s.menu->addSeparator();
      continue;
    }
    QAction* item = s.menu->addAction(entry.title);
    // Stored as a QObject pointer, the type that changeSelectedOriginalFile reads back before it
    // casts to a file.
    item->setData(QVariant::fromValue<QObject*>(entry.file));
    item->setCheckable(true);
    item->setChecked(entry.selected);
    item->setEnabled(entry.enabled);
    if (entry.choosable)
      connect(item, &QAction::triggered, this, [this, item] { changeSelectedOriginalFile(item); });
    if (entry.selected) shownTitle = entry.title;
  }
  // The new title may change the width the pop-up needs, so fadePopUps has to follow it.
  s.popUp->setText(shownTitle);
  s.popUp->setEnabled(!s.menu->isEmpty());
  fadePopUps();
}

void FileComparisonStageViewController::changeSelectedOriginalFile(QAction* item) {
  auto* chosen = qobject_cast<model::PDFFile*>(item ? item->data().value<QObject*>() : nullptr);
  if (!chosen) return;
  const QMenu* menu = qobject_cast<QMenu*>(item->parent());
  // The menu that owns the action tells the side. An action without a menu as its parent counts as
  // one of the left side.
  const Side which = (!menu || menu == m_left.menu) ? Side::left : Side::right;
  SideView& s = side(which);
  // The file can be destroyed during the fade, so it is held by a guarded pointer and tested when
  // the fade ends.
  QPointer<model::PDFFile> file(chosen);
  QPointer<FileComparisonStageViewController> self(this);
  // The side fades out, changes its document and fades in again.
  widgets::animateValue(
      s.view->viewport(), s.clipAlpha->value(), 0.0, kSourceFadeMs,
      [&s](double alpha) { s.clipAlpha->set(alpha); }, QEasingCurve::OutQuad,
      [self, which, file] {
        if (!self || !file) return;
        // The other side's file is read now and not when the fade began, so a change made in
        // between is kept.
        if (which == Side::left)
          self->showFiles(file, self->m_right.file);
        else
          self->showFiles(self->m_left.file, file);
        SideView& side = self->side(which);
        widgets::animateValue(
            side.view->viewport(), 0.0, 1.0, kSourceFadeMs,
            [&side](double alpha) { side.clipAlpha->set(alpha); }, QEasingCurve::InQuad);
      });
}

// Hides a pop-up that no longer fits its pane and shows it again when there is room. A fade starts
// only from exactly 1 or 0, so resizing during a fade does not start another, and equal widths
// change nothing. A pane that does not exist yet counts as 0 wide.
void FileComparisonStageViewController::fadePopUps() {
  const QList<int> sizes = m_splitView->sizes();
  for (const Side which : {Side::left, Side::right}) {
    SideView& s = side(which);
    const double available = (sizes.value(which == Side::left ? 0 : 1)) - labelOffset;
    const double needed = s.container->sizeHint().width();
    const double alpha = s.containerAlpha->value();
    if (needed > available && alpha == 1.0)
      s.containerAlpha->fadeTo(0.0, kPopUpFadeMs);
    else if (needed < available && alpha == 0.0)
      s.containerAlpha->fadeTo(1.0, kPopUpFadeMs);
  }
}

// Keeping the sides in step ----------------------------------------------------------------------

void FileComparisonStageViewController::boundsChanged(Side changed) {
  SideView& source = side(changed);
  SideView& target = other(changed);
  if (!target.shouldScroll) return;
  // Moved by the synchronisation itself: no echo.
  if (source.isScrolling) return;
  // The flag must be up while the target scrolls. When the right side moves to y 300, the left is
  // flagged and moved there; the signal this causes comes back with the left as source and ends at
  // the test above.
  target.isScrolling = true;
  if (target.view->boundsOrigin() != source.view->boundsOrigin())
    target.view->scrollToOrigin(source.view->boundsOrigin());
  target.isScrolling = false;
}

void FileComparisonStageViewController::scaleChanged(Side changed) {
  // Setting an equal scale ends the exchange.
  other(changed).view->setScaleFactor(side(changed).view->scaleFactor());
}

// Appearance ---------------------------------------------------------------------------------------

void FileComparisonStageViewController::viewDidAppear() {
  m_isShown = true;
  // Delayed work remembers this number and runs only if it is still current. Disappearing raises
  // it too.
  const quint64 appearance = ++m_appearance;
  model::OriginalPDFFile* original = selectedOriginalFile();
  model::CompressedPDFFile* variant = original ? original->selectedCompressedFile() : nullptr;
  // The original goes to the left and its selected result to the right.
  if (variant) showFiles(original, variant);
  m_left.view->zoomToFitSize();
  if (model::FilesArrayController* files = filesArrayController())
    m_selectedFileObserver = connect(files, &model::ExtendedArrayController::selectedObjectsChanged, this,
                                     &FileComparisonStageViewController::selectionChanged);
  if (m_left.file) fillPopUp(Side::left);
  if (m_right.file) fillPopUp(Side::right);
  // A result that is neither made nor being made would leave the side waiting for ever.
  if (!variant || (!variant->hasBeenSuccessfulyCompressed() && !variant->isCompressing()))
    platform::MainQueue::async(
        [this, appearance] {
          // Runs after viewDidAppear has returned, so the tab does not change in the middle of
          // appearing. It is dropped if the stage has gone or appeared again meanwhile.
          if (m_isShown && appearance == m_appearance) backToResultStage();
        },
        this);

  // Registers the stage with the window only if the same showing lasts through the delay. If
  // showing 1 ends after 0.1 seconds and the stage reappears, the number is 3, so the first timer
  // does nothing and the second registers.
  platform::MainQueue::after(
      kRegistrationDelay,
      [this, appearance] {
        if (!m_isShown || appearance != m_appearance) return;
        if (shell::MainWindowController* window = mainWindowController())
          window->setComparisonStageViewController(this);
      },
      this);
  // The window is watched so that eventFilter can fit the left page again when it is resized. It
  // is remembered for viewDidDisappear to remove the filter from the same window.
  if (QWidget* top = window()) {
    top->installEventFilter(this);
    m_observedWindow = top;
  }
  m_left.view->zoomToFitSize();
  m_left.view->setFocus(Qt::OtherFocusReason);
}

void FileComparisonStageViewController::viewDidDisappear() {
  // Done first, so the queued work of this showing finds that it is out of date.
  m_isShown = false;
  ++m_appearance;
  shell::MainWindowController* window = mainWindowController();
  if (window && !window->zoomLeevelSegmentedControl()) platform::log(QStringLiteral("WARNING #wizb5KSD"));
  disconnect(m_selectedFileObserver);
  // The sides keep their files; showFiles connects the observations again through loadSide.
  for (SideView* s : {&m_left, &m_right}) disconnect(s->stateObservation);
  if (m_observedWindow) m_observedWindow->removeEventFilter(this);
  m_observedWindow = nullptr;
  // Only its own registration is withdrawn: another stage may be registered by now, or the delay
  // may not have run out.
  if (window && window->comparisonStageViewController() == this)
    window->setComparisonStageViewController(nullptr);
}

bool FileComparisonStageViewController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    // Fitting the left side is enough, as its new scale is carried to the right. Without a
    // document there is nothing to fit.
    if (watched == m_observedWindow && m_left.view->document()) m_left.view->zoomToFitSize();
    if (watched == m_left.pane || watched == m_right.pane) fadePopUps();
  }
  return shell::PDFVindoraxViewController::eventFilter(watched, event);
}

void FileComparisonStageViewController::selectionChanged() {
  model::OriginalPDFFile* original = selectedOriginalFile();
  model::CompressedPDFFile* variant = original ? original->selectedCompressedFile() : nullptr;
  // A result still being made is accepted as well, because its side can wait for it with the
  // spinner; any other state leads back to the result tab.
  if (variant && (variant->hasBeenSuccessfulyCompressed() || variant->isCompressing()))
    showFiles(original, variant);
  else
    backToResultStage();
}

}  // namespace stages
