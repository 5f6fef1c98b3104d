/*
 * Hosts the metadata view and keeps the shared model in step with the selected files while the
 * pane can be seen. Show, hide and resize events lead to followVisibility(), which starts or stops
 * observing. While observing, a new selection fetches the properties again, and a change in a
 * file's state does so only if the snapshot in m_shownFiles no longer matches. Files whose working
 * copy is still being made are watched one by one until it is finished.
 */
#include "inspector/InformationInspectorViewController2.h"

#include "inspector/InformationInspectorView.h"
#include "shell/AppDelegate.h"

#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/inspector/InspectorProperties.h>

#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace inspector {

InformationInspectorViewController2::InformationInspectorViewController2(QWidget* parent)
    : QWidget(parent),
      m_contentView(new QWidget(this)),
      m_inspectorProperties(&model::InspectorProperties::shared()) {
  setObjectName(QStringLiteral("InformationInspectorViewController2"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_contentView);
  m_contentView->setObjectName(QStringLiteral("contentView"));
  auto* contentLayout = new QVBoxLayout(m_contentView);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  m_view = new InformationInspectorView(m_inspectorProperties, m_contentView);
  contentLayout->addWidget(m_view);
}

// Falls back to the application's controller on first use, so one set earlier through
// setFilesArrayController() takes precedence.
model::FilesArrayController* InformationInspectorViewController2::filesArrayController() {
  if (!m_filesArrayController) {
    Q_ASSERT_X(shell::AppDelegate::shared(), "InformationInspectorViewController2",
               "there is no application delegate");
    m_filesArrayController = shell::AppDelegate::shared()->filesArrayController();
  }
  return m_filesArrayController;
}

// Observation stops before the swap and starts after it, so that no connection to the former
// controller remains. Passing null while observing makes startObserving() fall back to the
// application's controller.
void InformationInspectorViewController2::setFilesArrayController(model::FilesArrayController* controller) {
  const bool observing = m_observing;
  if (observing) stopObserving();
  m_filesArrayController = controller;
  if (observing) startObserving();
}

void InformationInspectorViewController2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when the window is minimised or
  // restored, and they leave the observation as it is.
  if (!event->spontaneous()) followVisibility();
}

void InformationInspectorViewController2::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) followVisibility();
}

void InformationInspectorViewController2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  followVisibility();
}

void InformationInspectorViewController2::followVisibility() {
  // A pane squeezed to zero width or height counts as hidden, although isVisible() is still true.
  // This is why resizing also comes here.
  if (isVisible() && width() > 0 && height() > 0)
    startObserving();
  else
    stopObserving();
}

void InformationInspectorViewController2::startObserving() {
  // Every resize of a visible pane ends up here, so without this check each would connect the
  // signals again.
  if (m_observing) return;
  model::FilesArrayController* files = filesArrayController();
  if (!files) return;
  m_observing = true;
  // The model keeps the provider even after observing stops. The guarded pointer makes it return
  // an empty list once the controller is gone.
  QPointer<model::FilesArrayController> list(files);
  m_inspectorProperties->setSelectionProvider(
      [list] { return list ? list->targetFiles() : QList<model::OriginalPDFFile*>(); });
  m_observations << connect(files, &model::ExtendedArrayController::selectedObjectsChanged, this,
                            &InformationInspectorViewController2::refresh);
  m_observations << connect(files, &model::FilesArrayController::selectedCompressedFileStateChanged, this,
                            &InformationInspectorViewController2::refreshIfFilesChanged);
  // At once, so the pane never starts from what it showed when it was hidden.
  refresh();
}

void InformationInspectorViewController2::stopObserving() {
  if (!m_observing) return;
  m_observing = false;
  for (const QMetaObject::Connection& connection : m_observations + m_fileObservations)
    disconnect(connection);
  m_observations.clear();
  m_fileObservations.clear();
}

// Takes a snapshot of the target files with the states that matter to the pane. A file is settled
// once its copy has finished or failed.
QList<InformationInspectorViewController2::ShownFile> InformationInspectorViewController2::shownFiles()
    const {
  QList<ShownFile> shown;
  if (!m_filesArrayController) return shown;
  for (model::OriginalPDFFile* file : m_filesArrayController->targetFiles())
    shown.append({file, file->hasFinishedCopyingFileToTempURLInBackground() || file->copyHasFailed(),
                  file->isUserPasswordProtected(), file->isOwnerPasswordProtected()});
  return shown;
}

void InformationInspectorViewController2::refresh() {
  // Connections from the previous selection go first, or files no longer selected would go on
  // causing updates.
  for (const QMetaObject::Connection& connection : m_fileObservations) disconnect(connection);
  m_fileObservations.clear();
  // Stored before the fetch, so that later signals are compared with the state this fetch was made
  // for.
  m_shownFiles = shownFiles();
  for (const ShownFile& shown : m_shownFiles)
    if (!shown.settled)
      m_fileObservations << connect(shown.file, &model::OriginalPDFFile::workingCopyFinished, this,
                                    &InformationInspectorViewController2::refreshIfFilesChanged);
  m_inspectorProperties->fetchProperties();
}

void InformationInspectorViewController2::refreshIfFilesChanged() {
  // When a copy finishes, settled turns from false to true, the lists differ and the properties
  // are fetched again. A further signal with nothing new finds equal lists and does nothing.
  if (m_observing && shownFiles() != m_shownFiles) refresh();
}

}  // namespace inspector
