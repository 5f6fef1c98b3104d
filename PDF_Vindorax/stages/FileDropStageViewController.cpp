/*
 * Builds a page whose whole area takes file drops and double-clicks, with a picture and a hint
 * text in its middle. The hint fades in through the alpha of its text colour, in two steps:
 * showEvent sets the opacity to 0, and viewDidAppear starts the fade after a delay. The drop
 * delegate is made in the constructor without a file list, which viewDidAppear hands over later
 * together with the split view items.
 */
#include "stages/FileDropStageViewController.h"

#include "shell/AppDelegate.h"
#include "shell/RVDropPDFFileView.h"
#include "stages/OriginalFileViewDelegateController.h"

#include <platform/MainQueue.h>

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace stages {

namespace {
constexpr int kHintImageSize = 128;
}

// Members are initialised in the order the header declares them, so m_dropView exists before
// m_contentView, and m_contentView before the labels that it parents.
FileDropStageViewController::FileDropStageViewController(QWidget* parent)
    : shell::PDFVindoraxViewController(parent),
      m_dropView(new shell::RVDropPDFFileView(this)),
      m_contentView(new QWidget(m_dropView)),
      m_dropFilesHereTextField(new QLabel(m_contentView)),
      m_dropFilesHereImageView(new QLabel(m_contentView)),
      m_hintOpacity(this, 1.0, [this](double opacity) { setHintOpacity(opacity); }) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(m_dropView);
  auto* dropLayout = new QVBoxLayout(m_dropView);
  dropLayout->setContentsMargins(0, 0, 0, 0);
  dropLayout->addWidget(m_contentView);

  m_contentView->setObjectName(QStringLiteral("contentView"));
  m_dropFilesHereImageView->setObjectName(QStringLiteral("dropFilesHereImageView"));
  m_dropFilesHereTextField->setObjectName(QStringLiteral("dropFilesHereTextField"));
  // The picture is no drop target of its own, so drops reach the drop view.
  m_dropFilesHereImageView->setAcceptDrops(false);
  // When the theme has neither icon, the pixmap is null and the label stays blank; the hint text
  // alone then explains the page.
  const QIcon picture = QIcon::fromTheme(QStringLiteral("document-import"),
                                         QIcon::fromTheme(QStringLiteral("application-pdf")));
  m_dropFilesHereImageView->setPixmap(picture.pixmap(kHintImageSize, kHintImageSize));
  m_dropFilesHereImageView->setAlignment(Qt::AlignCenter);
  m_dropFilesHereTextField->setText(tr("Drop PDF files or folders here\nor double-click to choose files"));
  m_dropFilesHereTextField->setAlignment(Qt::AlignCenter);
  m_dropFilesHereTextField->setWordWrap(true);
  m_dropFilesHereTextField->setTextFormat(Qt::PlainText);
  QFont font = m_dropFilesHereTextField->font();
  font.setPointSizeF(font.pointSizeF() + 4);
  m_dropFilesHereTextField->setFont(font);
  // setHintOpacity writes the PlaceholderText role of the label's palette, so the label must draw
  // with that role for the fade to show.
  m_dropFilesHereTextField->setForegroundRole(QPalette::PlaceholderText);

  auto* content = new QVBoxLayout(m_contentView);
  // Equal stretches above and below keep the picture and the text vertically centred at any
  // height.
  content->addStretch(1);
  content->addWidget(m_dropFilesHereImageView);
  content->addSpacing(12);
  content->addWidget(m_dropFilesHereTextField);
  content->addStretch(1);

  // This first call creates the delegate, which takes m_contentView, so the view must exist by
  // now.
  m_dropView->setDelegate(originalPDFFileViewDelegateController());
  connect(m_dropView, &shell::RVDropPDFFileView::doubleClicked, this, [] {
    if (shell::AppDelegate* delegate = shell::AppDelegate::shared()) delegate->openFiles();
  });
}

OriginalFileViewDelegateController* FileDropStageViewController::originalPDFFileViewDelegateController() {
  if (!m_delegate) {
    // The file list and the split items are taken when the stage appears in its window.
    m_delegate = new OriginalFileViewDelegateController(nullptr, m_contentView, this);
    m_delegate->setAnimateTransitionAfterDrop(false);
  }
  return m_delegate;
}

// The colour comes from the stage's palette, not the label's, which already holds a faded one.
// With a theme alpha of 0.5, an opacity of 0.5 gives 0.25 however often it is applied; reading the
// label back would halve it again on each call.
void FileDropStageViewController::setHintOpacity(double opacity) {
  QPalette palette = m_dropFilesHereTextField->palette();
  QColor colour = this->palette().color(QPalette::PlaceholderText);
  colour.setAlphaF(colour.alphaF() * opacity);
  palette.setColor(QPalette::PlaceholderText, colour);
  m_dropFilesHereTextField->setPalette(palette);
}

// The stage's palette stays untouched by setHintOpacity, so the update cannot trigger itself.
// Passing the current value lets a running fade go on from where it is.
void FileDropStageViewController::changeEvent(QEvent* event) {
  shell::PDFVindoraxViewController::changeEvent(event);
  // The hint's own colour is made from the theme's.
  if (event->type() == QEvent::PaletteChange) setHintOpacity(m_hintOpacity.value());
}

void FileDropStageViewController::showEvent(QShowEvent* event) {
  // Before the stage appears the hint is hidden, so that it can fade in (not when the window
  // only comes back from being minimised).
  if (!event->spontaneous()) m_hintOpacity.set(0);
  shell::PDFVindoraxViewController::showEvent(event);
}

void FileDropStageViewController::viewDidAppear() {
  OriginalFileViewDelegateController* delegate = originalPDFFileViewDelegateController();
  delegate->setFilesArrayController(filesArrayController());
  delegate->takeSplitViewItemsAround(this);
  // Numbers this appearance so that a delayed block from an earlier one does nothing. If the stage
  // appears again within 0.33 s, the first block holds 1 while the counter is 2, and only the
  // second block starts the fade.
  const quint64 appearance = ++m_appearance;
  platform::MainQueue::after(
      kHintDelaySeconds,
      [this, appearance] {
        if (appearance == m_appearance) m_hintOpacity.fadeTo(1.0, kHintFadeMs);
      },
      this);
}

}  // namespace stages
