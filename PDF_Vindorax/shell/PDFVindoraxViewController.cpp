/*
 * Gives a pane its shared objects on demand and turns Qt's show and hide events into paired appear
 * and disappear calls. Each getter looks its object up while its guarded pointer is empty and then
 * keeps it, so an object destroyed meanwhile is looked up again on the next read. The file list
 * and the profile store come from the application delegate, which must exist by then; the tab view
 * and window controllers are found through the widget tree, so the pane must already be in place.
 */
#include "shell/PDFVindoraxViewController.h"

#include "shell/AppDelegate.h"
#include "shell/MainWindowController.h"
#include "shell/TabViewController.h"

#include <model/filelist/FilesArrayController.h>
#include <model/profiles/ProfileStoreContext.h>

#include <QHideEvent>
#include <QShowEvent>

namespace shell {

PDFVindoraxViewController::PDFVindoraxViewController(QWidget* parent) : QWidget(parent) {}

PDFVindoraxViewController::~PDFVindoraxViewController() = default;

model::FilesArrayController* PDFVindoraxViewController::filesArrayController() {
  if (!m_filesArrayController) {
    Q_ASSERT_X(AppDelegate::shared(), "PDFVindoraxViewController", "there is no application delegate");
    m_filesArrayController = AppDelegate::shared()->filesArrayController();
  }
  return static_cast<model::FilesArrayController*>(m_filesArrayController.data());
}

void PDFVindoraxViewController::setFilesArrayController(model::FilesArrayController* controller) {
  m_filesArrayController = controller;
}

TabViewController* PDFVindoraxViewController::tabViewController() {
  // The walk starts above the pane and stops at the first match. A failed search leaves the
  // pointer empty, so the next call tries again.
  for (QWidget* w = parentWidget(); w && !m_tabViewController; w = w->parentWidget())
    m_tabViewController = qobject_cast<TabViewController*>(w);
  return static_cast<TabViewController*>(m_tabViewController.data());
}

void PDFVindoraxViewController::setTabViewController(TabViewController* controller) {
  m_tabViewController = controller;
}

MainWindowController* PDFVindoraxViewController::mainWindowController() {
  if (!m_mainWindowController) m_mainWindowController = MainWindowController::forWidget(this);
  return static_cast<MainWindowController*>(m_mainWindowController.data());
}

void PDFVindoraxViewController::setMainWindowController(MainWindowController* controller) {
  m_mainWindowController = controller;
}

model::ProfileStoreContext* PDFVindoraxViewController::managedObjectContext() {
  if (!m_managedObjectContext) {
    Q_ASSERT_X(AppDelegate::shared(), "PDFVindoraxViewController", "there is no application delegate");
    m_managedObjectContext = AppDelegate::shared()->managedObjectContext();
  }
  return static_cast<model::ProfileStoreContext*>(m_managedObjectContext.data());
}

void PDFVindoraxViewController::setManagedObjectContext(model::ProfileStoreContext* context) {
  m_managedObjectContext = context;
}

model::OriginalPDFFile* PDFVindoraxViewController::selectedOriginalFile() {
  model::FilesArrayController* files = filesArrayController();
  if (!files) return nullptr;
  const QList<model::OriginalPDFFile*> targets = files->targetFiles();
  // The list can be empty, and first() must not be called on an empty list.
  return targets.isEmpty() ? nullptr : targets.first();
}

void PDFVindoraxViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as minimising, and do not count. The flag
  // is set before the hook runs, so a show event raised inside viewDidAppear cannot call it twice.
  if (event->spontaneous() || m_visible) return;
  m_visible = true;
  viewDidAppear();
}

void PDFVindoraxViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous() || !m_visible) return;
  m_visible = false;
  viewDidDisappear();
}

}  // namespace shell
