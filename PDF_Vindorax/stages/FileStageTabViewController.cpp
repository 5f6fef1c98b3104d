#include "stages/FileStageTabViewController.h"

#include "inspector/SideInspectorTabViewController.h"
#include "shell/AppDelegate.h"
#include "shell/FilesSidebarViewController.h"
#include "shell/MainWindowController.h"
#include "shell/SplitViewController.h"
#include "stages/FileComparisonStageViewController.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/profiles/CompressionProfile.h>

#include <QHideEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace stages {

namespace {

QLabel* addHint(QWidget* stage, const QString& text, int pointSizeDelta) {
  auto* layout = new QVBoxLayout(stage);
  auto* label = new QLabel(text, stage);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() + pointSizeDelta);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(label);
  return label;
}

}  // namespace

FileStageTabViewController::FileStageTabViewController(QWidget* parent)
    : shell::TabViewController(parent),
      m_dropStage(new shell::RVDropPDFFileView(this)),
      m_resultStage(new shell::RVDropPDFFileView(this)),
      m_comparisonStage(new FileComparisonStageViewController(this)) {
  setObjectName(QStringLiteral("FileStageTabViewController"));
  setMinimumWidth(320);
  m_dropStage->setObjectName(QStringLiteral("FileDropStageViewController"));
  m_resultStage->setObjectName(QStringLiteral("FileCompressionResultStageViewController"));
  addHint(m_dropStage, tr("Drop PDF files or folders here\nor double-click to choose files"), 4);
  m_resultText = addHint(m_resultStage, QString(), 2);
  m_dropStage->setDelegate(this);
  m_resultStage->setDelegate(this);
  addWidget(m_dropStage);
  addWidget(m_resultStage);
  addWidget(m_comparisonStage);
  connect(m_dropStage, &shell::RVDropPDFFileView::doubleClicked, this, [] {
    if (shell::AppDelegate* delegate = shell::AppDelegate::shared()) delegate->openFiles();
  });
  if (shell::AppDelegate* delegate = shell::AppDelegate::shared()) {
    model::FilesArrayController* files = delegate->filesArrayController();
    connect(files, &model::ExtendedArrayController::selectedObjectsChanged, this,
            &FileStageTabViewController::followSelection);
    connect(files, &model::FilesArrayController::selectedCompressedFileStateChanged, this,
            &FileStageTabViewController::followSelection);
    connect(files, &model::FilesArrayController::compressingChanged, this,
            &FileStageTabViewController::followSelection);
  }
  connect(this, &QStackedWidget::currentChanged, this, [this] {
    if (shell::MainWindowController* window = shell::MainWindowController::forWidget(this))
      window->updateZoomAndPreview();
  });
}

void FileStageTabViewController::showEvent(QShowEvent* event) {
  shell::TabViewController::showEvent(event);
  if (shell::MainWindowController* window = shell::MainWindowController::forWidget(this))
    window->setFileStageTabViewController(this);
}

void FileStageTabViewController::hideEvent(QHideEvent* event) {
  shell::TabViewController::hideEvent(event);
  if (event->spontaneous()) return;
  if (shell::MainWindowController* window = shell::MainWindowController::forWidget(this))
    window->setFileStageTabViewController(nullptr);
}

void FileStageTabViewController::pdfFileViewDidDrop(shell::RVDropPDFFileView*, const QList<QUrl>& files) {
  window()->activateWindow();
  if (shell::AppDelegate* delegate = shell::AppDelegate::shared())
    delegate->filesArrayController()->addFiles(files);
}

void FileStageTabViewController::followSelection() {
  shell::AppDelegate* delegate = shell::AppDelegate::shared();
  if (!delegate) return;
  const QList<model::OriginalPDFFile*> selected = delegate->filesArrayController()->selectedFiles();
  if (currentIndex() != comparisonStage) setCurrentIndex(selected.isEmpty() ? dropStage : resultStage);
  if (selected.isEmpty()) return;
  // Until the result stage of its own comes: the shown file's profile, state and sizes.
  const model::OriginalPDFFile* file = selected.first();
  const model::CompressedPDFFile* variant = file->selectedCompressedFile();
  QString text = file->fullTitle();
  if (variant) {
    const QString profile =
        variant->compressionProfile() ? variant->compressionProfile()->title() : QString();
    text += QStringLiteral("\n") + profile + QStringLiteral("\n");
    switch (variant->state()) {
      case model::CompressionState::waitingForCompressionToBegin:
        text += tr("Waiting for compression to begin");
        break;
      case model::CompressionState::compressing:
        text += tr("Compressing…");
        break;
      case model::CompressionState::failed:
        text += tr("The file size could not be reduced with the selected profile.");
        break;
      case model::CompressionState::successful:
        text += variant->procentualReductionString() + QStringLiteral("\n") +
                variant->originalToCompressedSizeString();
        break;
      case model::CompressionState::passwordProtected:
        text += tr("This file is protected by a password.");
        break;
    }
  }
  m_resultText->setText(text);
}

shell::SplitViewItem* FileStageTabViewController::itemOf(const QMetaObject& type) {
  auto* split = qobject_cast<shell::SplitViewController*>(parentWidget());
  Q_ASSERT_X(split, "FileStageTabViewController", "the stage area sits in a split view");
  if (!split) return nullptr;
  for (shell::SplitViewItem* item : split->splitViewItems())
    if (item->viewController() && type.cast(item->viewController())) return item;
  return nullptr;
}

shell::SplitViewItem* FileStageTabViewController::sidebarSplitViewItem() {
  if (!m_sidebarItem) m_sidebarItem = itemOf(shell::FilesSidebarViewController::staticMetaObject);
  return m_sidebarItem;
}

shell::SplitViewItem* FileStageTabViewController::sideInspectorTabViewSplitViewItem() {
  if (!m_inspectorItem) m_inspectorItem = itemOf(inspector::SideInspectorTabViewController::staticMetaObject);
  return m_inspectorItem;
}

inspector::SideInspectorTabViewController* FileStageTabViewController::sideInspectorTabViewController() {
  shell::SplitViewItem* item = sideInspectorTabViewSplitViewItem();
  return item ? qobject_cast<inspector::SideInspectorTabViewController*>(item->viewController()) : nullptr;
}

void FileStageTabViewController::togglePreviewStage() {
  setCurrentIndex(currentIndex() == comparisonStage ? resultStage : comparisonStage);
}

}  // namespace stages
